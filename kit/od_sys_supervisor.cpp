/* od_sys: the supervisor (od_kernal), the housekeeping pass run inside
 * every input and output call, with the sysop's keys and shell, and the
 * tick until which a waiting loop may sleep. */
#include "kit/od_supervisor.h"

#include <stdio.h>

#include <algorithm>

#include "kit/od_chat.h"
#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "kit/od_node.h"
#include "kit/od_state.h"
#include "kit/od_status.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "attach/node_socket.h"
#include "platform/console/screen.h"
#include "platform/program/dos_program.h"
#include "platform/signals.h"
#include "platform/program/wait.h"

enum {
    TICKS_WARNING = 90,   /* the inactivity warning: the last 5 seconds */
    TICKS_STATUS = 100,   /* refresh of the status line's changing fields */
    /* Bytes taken from the line in one pass while the caller's keyboard
     * is off (otherwise the input buffer's room is the bound): what was
     * waiting, not what a caller who never stops sending keeps adding
     * (the pass would never end). The line driver holds 4 KiB; the
     * kernel keeps the rest. */
    INTAKE_PER_PASS = 4096,
};

/* The whole local screen, kept across the sysop's shell. */
static struct scr_cell screen_buffer[SCR_COLS * SCR_ROWS];

int od_kit_internal::ticks_later(uint32_t now, uint32_t mark, int64_t offset)
{
    return (int64_t)now > (int64_t)mark + offset;
}

/* Runs the command interpreter with the door's screen put aside, and
 * brings the door back exactly as it was. The caller is told to wait
 * before the shell starts (the line is flushed, not left to the next
 * wait, which comes only after the shell), and what was typed before it
 * is thrown away; what the caller types while it runs stays for after. */
static void dos_shell(void)
{
    static char old_dir[4096];

    if (od_control.od_cbefore_shell)
        od_control.od_cbefore_shell();
    if (od_control.od_before_shell)
        od_disp_str(od_control.od_before_shell);
    od_clear_keybuffer();
    if (od_control.baud != 0)
        line_flush();
    store_cursor();
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_save_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    scr_set_attr(0x07);
    scr_clear_window();
    old_dir[0] = '\0';
    dos_getcwd(old_dir, sizeof old_dir);
    dos_run_shell();
    scr_restore_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    restore_cursor();
    if (od_control.od_after_shell)
        od_disp_str(od_control.od_after_shell);
    if (old_dir[0])
        dos_chdir(old_dir);
    if (od_control.od_cafter_shell)
        od_control.od_cafter_shell();
}

/* Runs a chat inside this pass, with the guard open so that the chat's own
 * input and output make full passes (and can end the chat). */
static void start_chat(void)
{
    sys.kernal_active = 0;
    sys.in_chat = 1;
    chat();
    sys.kernal_active = 1;
}

/* The sysop hangs up: a caller who has stopped reading does not hold the
 * hang-up for the rest of the stall with what waits to go out to them. */
static void hang_up(void)
{
    if (od_control.baud != 0)
        line_drop_if_stalled();
    od_exit(2, 1);
}

/* KEY_NOT_HERE: a command that sends to the caller or runs the door's
 * loops, met inside a wait in the middle of an output (keys_in_wait). */
enum { KEY_NOT_TAKEN, KEY_TAKEN, KEY_TAKEN_REFRESH, KEY_NOT_HERE };

/* Compares a local keystroke with the sysop's commands in their order and
 * carries out the first that applies. A command whose condition fails
 * counts as no match. Inside a wait (in_wait) the shell and the start of
 * a chat are not carried out. */
static int sysop_command(uint16_t key, int in_wait)
{
    struct od_control_block *c = &od_control;

    if (key == c->key_hangup)
        hang_up();
    if (key == c->key_drop2bbs)
        od_exit(5, 0);
    if (key == c->key_dosshell) {
        if (in_wait)
            return KEY_NOT_HERE;
        dos_shell();
        return KEY_TAKEN;
    }
    if (key == c->key_chat) {
        if (sys.in_chat)
            sys.in_chat = 0;
        else if (in_wait)
            return KEY_NOT_HERE;
        else
            start_chat();
        return KEY_TAKEN;
    }
    if (key == c->key_sysopnext) {
        c->ra_sysop_next = c->ra_sysop_next ? 0 : 1;
        return KEY_TAKEN_REFRESH;
    }
    if ((key & 0xFF) == 0x1B && sys.in_chat) {
        sys.in_chat = 0;
        return KEY_TAKEN;
    }
    if (key == c->key_lockout) {
        c->user_security = 0;
        hang_up();
    }
    if (key == c->key_help && c->od_status_on) {
        c->od_status_on = 0;
        sys.help_line = 1;
        status_help();
        return KEY_TAKEN;
    }
    if (key == c->key_nohelp && sys.help_line) {
        c->od_status_on = 1;
        sys.help_line = 0;
        return KEY_TAKEN;
    }
    if (key == c->key_keyboardoff) {
        c->od_user_keyboard_on = c->od_user_keyboard_on ? 0 : 1;
        return KEY_TAKEN_REFRESH;
    }
    if (key == c->key_moretime && c->caller_timelimit < 1440) {
        c->caller_timelimit++;
        return KEY_TAKEN_REFRESH;
    }
    if (key == c->key_lesstime && c->caller_timelimit > 0) {
        c->caller_timelimit--;
        return KEY_TAKEN_REFRESH;
    }
    return KEY_NOT_TAKEN;
}

/* One local keystroke: a sysop command, a door hot key, or input. */
static int local_key(uint16_t key)
{
    int taken = sysop_command(key, 0);
    if (taken != KEY_NOT_TAKEN)
        return taken;
    int n = od_control.od_num_keys;
    if (n > 16)
        n = 16;
    for (int i = 0; i < n; i++) {
        if ((uint16_t)od_control.od_hot_key[i] == key) {
            od_control.od_last_hot = (int16_t)key;
            sys.hot_key_count++;
            if (od_control.od_hot_key_hook)
                od_control.od_hot_key_hook();
            return KEY_TAKEN;
        }
    }
    add_to_buffer((char)(key & 0xFF));
    io.sysop_key = 1;
    return KEY_TAKEN;
}

/* The line's status for a pass. Asking it costs a poll() when the line
 * has nothing buffered, and a key at a line input runs half a dozen
 * passes: the line is asked only when something could have changed what
 * it said: a wait has begun since (input, a hang-up and a signal all end
 * a wait, which sleeps on the line), the input it last had is taken
 * (the kernel may hold more), or a tick has gone by in a loop that does
 * not wait. Otherwise the carrier stands as last asked and the input is
 * what the line already holds. */
static unsigned line_status_now(int port)
{
    uint32_t waits = wt_waits(), tick = clk_ticks();
    int holds = line_has_buffered_input();
    if (sys.line_asked && waits == sys.line_waits && tick == sys.line_tick &&
        (holds || !(sys.line_st & LINE_ST_DATA_READY)))
        return (sys.line_st & ~(unsigned)LINE_ST_DATA_READY) | (holds ? LINE_ST_DATA_READY : 0);
    sys.line_st = line_status(port);
    sys.line_asked = 1;
    sys.line_waits = waits;
    sys.line_tick = tick;
    return sys.line_st;
}

/* The housekeeping pass run inside every input and output call: carrier,
 * inactivity, the minute count, one local keystroke, the status line, the
 * caller's bytes and the time limit. */
void od_kit_internal::kernal_pass(void)
{
    struct od_control_block *c = &od_control;

    if (sys.kernal_active)
        return;
    sys.kernal_active = 1;

    /* A hang-up or termination signal is taken as the carrier's loss,
     * whatever the line: the program must end. */
    if (sig_pending())
        od_exit(1, 0);
    if (c->baud != 0 && !(c->od_disable & OD_DISABLE_CARRIER)) {
        if (!(line_status_now(c->port) & LINE_ST_CARRIER))
            od_exit(1, 0);
    }

    /* One reading of the clock serves the timed steps of the pass. */
    uint32_t now = clk_ticks();
    int64_t limit = (int64_t)c->od_inactivity * CLK_TICKS_SECOND;
    if (ticks_later(now, sys.last_activity, limit)) {
        if (c->od_inactivity != 0) {
            od_disp_str("User sleeping at keyboard, inactivity timeout...\n\r\n\r");
            od_exit(4, 1);
        }
    } else if (c->od_inactivity != 0 &&
               ticks_later(now, sys.last_activity, limit - TICKS_WARNING)) {
        if (!sys.warned) {
            od_disp_str("Inactivity timeout in 5 seconds...\n\r\n\r");
            sys.warned = 1;
        }
    } else {
        sys.warned = 0;
    }

    if (ticks_later(now, sys.last_minute, CLK_TICKS_MINUTE)) {
        sys.last_minute = now;
        c->caller_timelimit--;
        if (c->caller_timelimit <= 3 && !(c->od_disable & OD_DISABLE_TIME)) {
            char text[80];
            snprintf(text, sizeof text, "Warning, only %d minute(s) remaining today...\n\r\n\r",
                     c->caller_timelimit);
            od_disp_str(text);
        }
    }

    node_socket_pass();

    int refresh_now = 0;
    if (kbd_hit()) {
        uint16_t key = kbd_get();
        sys.last_activity = clk_ticks();
        refresh_now = local_key(key) == KEY_TAKEN_REFRESH;
        now = clk_ticks(); /* a chat or the shell may have taken long */
    }

    if (!refresh_now) {
        if (sys.last_status != c->od_status_on)
            status_create();
        sys.last_status = c->od_status_on;
    }

    if (refresh_now || ticks_later(now, sys.last_statup, TICKS_STATUS)) {
        sys.last_statup = now;
        if (c->od_status_on)
            status_refresh();
    }

    if (c->baud != 0) {
        /* Only what the input buffer has room for is taken: the rest of a
         * paste waits on the line for the next pass instead of being
         * dropped. Bytes thrown away (the caller's keyboard off) need no
         * room. After the first byte, what the line holds is taken: the
         * kernel was asked a moment ago. */
        for (int taken = 0; taken < INTAKE_PER_PASS && (!c->od_user_keyboard_on || input_room() > 0) &&
                            (taken == 0 ? (line_status_now(c->port) & LINE_ST_DATA_READY) != 0
                                        : line_has_buffered_input() != 0);
             taken++) {
            sys.last_activity = clk_ticks();
            sys.last_caller_key = sys.last_activity;
            unsigned char b = line_rx(c->port);
            /* Today's terminals send DEL for the Backspace key. */
            if (b == 0x7F)
                b = '\b';
            if (c->od_user_keyboard_on)
                add_to_buffer((char)b);
            io.sysop_key = 0;
        }
        if (!line_has_buffered_input())
            sys.line_st &= ~(unsigned)LINE_ST_DATA_READY;
    }

    if (c->caller_timelimit < 1 && !(c->od_disable & OD_DISABLE_TIME)) {
        od_disp_str("Sorry, you have used up your time for today...\n\r\n\r");
        od_exit(3, 0);
    }

    sys.kernal_active = 0;
}

/* The door's own call of the supervisor comes in a long computation, the
 * door producing nothing for a while: what it printed goes out now. */
void od_kernal(void)
{
    kernal_pass();
    line_flush();
    con_refresh();
}

/* The sysop's keys that came while output waits for room on the line or
 * a save waits for a lock: a caller who has stopped reading, or a node
 * holding the lock, must not keep the sysop from ending the call. The
 * keys that end it act at once, wherever they are in the queue (the keys
 * ahead of them no longer matter). Ahead of those, in their order, act
 * the commands that send nothing to the caller: the end of a chat, the
 * status line's keys. The first key that would send or run the door's
 * loops (the start of a chat, the shell, a hot key, typed input) cannot
 * run in the middle of an output: it and every key behind it wait, in
 * their order, for the next pass. */
void od_kit_internal::keys_in_wait(void)
{
    struct od_control_block *c = &od_control;
    if (!sys.inited || sys.exiting || sys.keys_in_wait)
        return;
    sys.keys_in_wait = 1;
    uint16_t later[KBD_QUEUE];
    int n_later = 0, taken_any = 0, refresh = 0;
    while (kbd_hit() && n_later < KBD_QUEUE) {
        uint16_t key = kbd_get();
        int ends = key == c->key_hangup || key == c->key_drop2bbs || key == c->key_lockout;
        if (n_later > 0 && !ends) {
            later[n_later++] = key;
            continue;
        }
        sys.last_activity = clk_ticks();
        int taken = sysop_command(key, 1);
        if (taken == KEY_NOT_TAKEN || taken == KEY_NOT_HERE) {
            later[n_later++] = key;
            continue;
        }
        taken_any = 1;
        refresh |= taken == KEY_TAKEN_REFRESH;
    }
    for (int i = 0; i < n_later; i++)
        kbd_push(later[i]);
    if (taken_any && sys.last_status != c->od_status_on)
        status_create();
    if (taken_any)
        sys.last_status = c->od_status_on;
    if (refresh && c->od_status_on) {
        sys.last_statup = clk_ticks();
        status_refresh();
    }
    sys.keys_in_wait = 0;
}

/* A status line that nobody sees need not be kept fresh while the call
 * waits: what it shows changes only at the minute or through a sysop's
 * key, and the first pass after a sysop attaches finds it due. */
static int status_seen(void)
{
    return od_control.od_status_on && (con_watched() || ns_sysops() > 0);
}

/* Whether a waiting call must look about once a second even with nothing
 * due: a carrier whose loss wakes no wait (a serial port's DCD), or a
 * client on the node socket whose stall or silence only a pass notices. */
static int must_look_often(void)
{
    return (od_control.baud != 0 && line_carrier_loss_is_silent()) || ns_clients() > 0;
}

/* The tick a waiting loop may sleep until: the first at which a pass has
 * something to do on time alone (the inactivity warning or end, the next
 * minute, the status refresh while a sysop can see it), and at most a
 * second ahead when something can change unseen by the wait. Input,
 * hang-ups, a sysop connecting and signals wake the wait before then. An
 * idle call with nobody watching so wakes about once a minute. */
uint32_t od_kit_internal::kernal_next_due(void)
{
    uint32_t now = clk_ticks();
    int64_t due = (int64_t)sys.last_minute + CLK_TICKS_MINUTE + 1;
    int64_t limit = (int64_t)od_control.od_inactivity * CLK_TICKS_SECOND;
    if (od_control.od_inactivity != 0) {
        if (!sys.warned)
            due = std::min(due, (int64_t)sys.last_activity + limit - TICKS_WARNING + 1);
        due = std::min(due, (int64_t)sys.last_activity + limit + 1);
    }
    if (status_seen())
        due = std::min(due, (int64_t)sys.last_statup + TICKS_STATUS + 1);
    if (must_look_often())
        due = std::min(due, (int64_t)now + CLK_TICKS_SECOND);
    if (due <= (int64_t)now)
        due = (int64_t)now + 1;
    return (uint32_t)due;
}
