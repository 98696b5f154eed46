/* od_sys: the door kit's core. The control block and the kit-wide state,
 * the door information files, start-up, shut-down, the supervisor, the
 * local status line, and the sysop's page and chat, in the order a call
 * meets them. */
#include "kit/od_internal.h"

/* ===== Control block and kit-wide state ===== */

/* ===== Door information files ===== */

/* ===== Start-up ===== */

/* ===== Shut-down ===== */

/* ===== Supervisor ===== */

#include <stdio.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"
#include "platform/wait.h"

enum {
    TICKS_SECOND = 18,
    TICKS_MINUTE = 1092,
    TICKS_WARNING = 90,   /* the inactivity warning: the last 5 seconds */
    TICKS_STATUS = 100,   /* refresh of the status line's changing fields */
};

signed char kernal_active;
signed char warned;
signed char last_status;
signed char in_chat;
signed char help_line;
/* The whole local screen, kept across the sysop's shell. */
static struct scr_cell screen_buffer[SCR_COLS * SCR_ROWS];

/* 1 when now is later than mark + offset. The clock does not restart at
 * midnight, and the sum is taken wide so that it cannot wrap. */
static int later(uint32_t now, uint32_t mark, int64_t offset)
{
    return (int64_t)now > (int64_t)mark + offset;
}

/* Runs the command interpreter with the door's screen put aside, and
 * brings the door back exactly as it was. Whatever the caller typed
 * meanwhile is thrown away. */
static void dos_shell(void)
{
    static char old_dir[4096];

    if (od_control.od_cbefore_shell)
        od_control.od_cbefore_shell();
    if (od_control.od_before_shell)
        od_disp_str(od_control.od_before_shell);
    store_cursor();
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_save_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    scr_set_attr(0x07);
    scr_clear_window();
    dos_getcwd(old_dir, sizeof old_dir);
    dos_run_shell();
    scr_restore_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    restore_cursor();
    od_clear_keybuffer();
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
    kernal_active = 0;
    in_chat = 1;
    chat();
    kernal_active = 1;
}

enum { KEY_NOT_TAKEN, KEY_TAKEN, KEY_TAKEN_REFRESH };

/* Compares a local keystroke with the sysop's commands in their order and
 * carries out the first that applies. A command whose condition fails
 * counts as no match. */
static int sysop_command(uint16_t key)
{
    struct od_control_block *c = &od_control;

    if (key == c->key_hangup)
        od_exit(2, 1);
    if (key == c->key_drop2bbs)
        od_exit(5, 0);
    if (key == c->key_dosshell) {
        dos_shell();
        return KEY_TAKEN;
    }
    if (key == c->key_chat) {
        if (in_chat)
            in_chat = 0;
        else
            start_chat();
        return KEY_TAKEN;
    }
    if (key == c->key_sysopnext) {
        c->ra_sysop_next = c->ra_sysop_next ? 0 : 1;
        return KEY_TAKEN_REFRESH;
    }
    if ((key & 0xFF) == 0x1B && in_chat) {
        in_chat = 0;
        return KEY_TAKEN;
    }
    if (key == c->key_lockout) {
        c->user_security = 0;
        od_exit(2, 1);
    }
    if (key == c->key_help && c->od_status_on) {
        c->od_status_on = 0;
        help_line = 1;
        status_help();
        return KEY_TAKEN;
    }
    if (key == c->key_nohelp && help_line) {
        c->od_status_on = 1;
        help_line = 0;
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
    int taken = sysop_command(key);
    if (taken != KEY_NOT_TAKEN)
        return taken;
    int n = od_control.od_num_keys;
    if (n > 16)
        n = 16;
    for (int i = 0; i < n; i++) {
        if ((uint16_t)od_control.od_hot_key[i] == key) {
            od_control.od_last_hot = (int16_t)key;
            return KEY_TAKEN;
        }
    }
    add_to_buffer((char)(key & 0xFF));
    sysop_key = 1;
    return KEY_TAKEN;
}

/* The housekeeping pass run inside every input and output call: carrier,
 * inactivity, the minute count, one local keystroke, the status line, the
 * caller's bytes and the time limit. */
void od_kernal(void)
{
    struct od_control_block *c = &od_control;

    if (kernal_active)
        return;
    kernal_active = 1;

    if (c->baud != 0 && !(c->od_disable & OD_DISABLE_CARRIER)) {
        if (!(line_status(c->port) & LINE_ST_CARRIER))
            od_exit(1, 0);
    }

    int64_t limit = (int64_t)c->od_inactivity * TICKS_SECOND;
    if (later(clk_ticks(), last_activity, limit)) {
        if (c->od_inactivity != 0) {
            od_disp_str("User sleeping at keyboard, inactivity timeout...\n\r\n\r");
            od_exit(4, 1);
        }
    } else if (c->od_inactivity != 0 &&
               later(clk_ticks(), last_activity, limit - TICKS_WARNING)) {
        if (!warned) {
            od_disp_str("Inactivity timeout in 5 seconds...\n\r\n\r");
            warned = 1;
        }
    } else {
        warned = 0;
    }

    if (later(clk_ticks(), last_minute, TICKS_MINUTE)) {
        last_minute = clk_ticks();
        c->caller_timelimit--;
        if (c->caller_timelimit <= 3 && !(c->od_disable & OD_DISABLE_TIME)) {
            char text[80];
            snprintf(text, sizeof text, "Warning, only %d minute(s) remaining today...\n\r\n\r",
                     c->caller_timelimit);
            od_disp_str(text);
        }
    }

    int refresh_now = 0;
    if (kbd_hit()) {
        uint16_t key = kbd_get();
        last_activity = clk_ticks();
        refresh_now = local_key(key) == KEY_TAKEN_REFRESH;
    }

    if (!refresh_now) {
        if (last_status != c->od_status_on)
            status_create();
        last_status = c->od_status_on;
    }

    if (refresh_now || later(clk_ticks(), last_statup, TICKS_STATUS)) {
        last_statup = clk_ticks();
        if (c->od_status_on)
            status_refresh();
    }

    if (c->baud != 0) {
        while (line_status(c->port) & LINE_ST_DATA_READY) {
            last_activity = clk_ticks();
            unsigned char b = line_rx(c->port);
            if (c->od_user_keyboard_on)
                add_to_buffer((char)b);
            sysop_key = 0;
        }
    }

    if (c->caller_timelimit < 1 && !(c->od_disable & OD_DISABLE_TIME)) {
        od_disp_str("Sorry, you have used up your time for today...\n\r\n\r");
        od_exit(3, 0);
    }

    kernal_active = 0;
}

/* ===== Status line ===== */

/* The door's text state, put aside while the status line or the shell
 * uses the whole screen. The cursor is relative to the window. */
struct text_state {
    int left, top, right, bottom;
    unsigned char attr;
    int x, y;
};
static struct text_state user_text;
/* The bottom-right cell, written directly: writing it through the cursor
 * would scroll the screen. */
static const struct scr_cell block = {0x20, 0x70};
/* Scrolling as the door had it, while a drawing routine holds it off. */
static int user_scrolling;

void store_cursor(void)
{
    scr_get_window(&user_text.left, &user_text.top, &user_text.right, &user_text.bottom);
    user_text.attr = scr_attr();
    user_text.x = scr_where_x();
    user_text.y = scr_where_y();
}

void restore_cursor(void)
{
    scr_set_window(user_text.left, user_text.top, user_text.right, user_text.bottom);
    scr_set_attr(user_text.attr);
    scr_goto(user_text.x, user_text.y);
}

/* The door's text state aside, the whole screen as window, attribute
 * 0x70 and no scrolling, whatever is written. */
static void status_begin(void)
{
    store_cursor();
    user_scrolling = scr_scrolling();
    scr_set_scrolling(0);
    scr_set_attr(0x70);
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
}

static void status_end(void)
{
    scr_set_scrolling(user_scrolling);
    restore_cursor();
}

/* Writes text at column x of row y in the current attribute; what would
 * run past the end of the row is cut. */
static void status_put(int x, int y, const char *text)
{
    int n = (int)strlen(text);
    if (n > SCR_COLS + 1 - x)
        n = SCR_COLS + 1 - x;
    scr_goto(x, y);
    scr_write(text, n);
}

/* Draws the whole status line in rows 24 and 25. */
void status_create(void)
{
    struct od_control_block *c = &od_control;
    char text[120];

    if (!c->od_status_on)
        return;
    status_begin();
    status_put(1, 24, "                                                                     [Line: 1]  ");
    snprintf(text, sizeof text, "%.35s of %.25s at %u baud", c->user_name, c->user_location,
             (unsigned)c->baud);
    status_put(1, 24, text);
    status_put(1, 25, "Security:        Time:                                               [F9]=Help ");
    scr_put_cell(SCR_COLS, SCR_ROWS, block.ch, block.attr);
    snprintf(text, sizeof text, "%u", (unsigned)c->user_security);
    status_put(11, 25, text);
    snprintf(text, sizeof text, "%d mins", c->caller_timelimit);
    status_put(24, 25, text);
    if (c->caller_ansi)
        status_put(40, 25, "[ANSI]");
    if (c->od_avatar)
        status_put(47, 25, "[AVT]");
    if (c->ra_sysop_next)
        status_put(35, 25, "[SN]");
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    }
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    }
    status_end();
}

/* Redraws the fields of the status line that change during a call. */
void status_refresh(void)
{
    struct od_control_block *c = &od_control;
    char text[40];

    status_begin();
    snprintf(text, sizeof text, "%d mins   ", c->caller_timelimit);
    status_put(24, 25, text);
    snprintf(text, sizeof text, "%s%s%s", c->ra_sysop_next ? "[SN] " : "     ",
             c->caller_ansi ? "[ANSI] " : "       ", c->od_avatar ? "[AVT] " : "      ");
    status_put(35, 25, text);
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    } else {
        status_put(58, 24, "          ");
    }
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    } else {
        scr_set_attr(0x70);
        status_put(57, 25, "           ");
    }
    status_end();
}

/* Shows the help text in place of the first status row. */
void status_help(void)
{
    status_begin();
    if (od_control.od_help_text)
        status_put(1, 24, od_control.od_help_text);
    status_end();
}

/* ===== Page and chat ===== */

/* Set by every chat; a page that is ringing stops when it sees it. */
static signed char chatted;
/* Whose colour is in effect in the chat: 1 the sysop's, 0 the caller's. */
static signed char sysop_color;

/* The caller asks the sysop to chat: a reason, then the bell once a
 * second. The sysop answers with the chat key at any time. */
void od_page(void)
{
    static char reason[78];
    struct od_control_block *c = &od_control;

    if (!inited)
        od_init();
    od_clr_scr();
    od_set_attrib(c->od_chat_color1);
    if (!c->od_okaytopage) {
        od_disp_str("\n\rI'm afraid the sysop is not available at this time.\n\r");
        od_disp_str("Press any key to continue...\n\r\n\r");
        od_get_key(1);
        return;
    }
    od_disp_str("                          Why would you like to chat?\n\r");
    if (c->caller_ansi) {
        char frame[83];
        od_set_attrib(c->od_chat_color2);
        frame[0] = '[';
        memset(frame + 1, 0xC4, 77);
        memcpy(frame + 78, "]\n\r ", 5);
        od_disp_str(frame);
    } else {
        od_disp_str("[-----------------------------------------------------------------------------]\n\r ");
    }
    od_input_str(reason, 77, 0x20, 0x7F);
    if (reason[0] == '\0')
        return;

    od_set_attrib(c->od_chat_color1);
    od_disp_str("\n\rPaging Sysop for Chat.");
    c->caller_wantchat = 1;
    chatted = 0;
    for (int ring = 0; ring < c->od_page_len; ring++) {
        uint32_t deadline = clk_ticks() + TICKS_SECOND;
        od_disp_str("\a.");
        if (chatted)
            return;
        /* A second between rings, asleep: the sysop's key is seen during
         * the next ring's output. */
        while (!later(clk_ticks(), deadline, 0))
            wt_wait(deadline + 1);
    }
    od_disp_str(" No response.\n\r\n\r");
}

/* Shows text at the end of the chat line; keeps the column and the word
 * being typed so that a word cut by the end of the line moves whole to the
 * next one. */
static void chat_char(unsigned char ch, char *word, int *word_len, int *column)
{
    static char erase[160];

    erase[0] = (char)ch;
    erase[1] = '\0';
    od_disp_str(erase);
    if (ch == ' ') {
        *word_len = 0;
    } else if (*word_len < 70) {
        word[(*word_len)++] = (char)ch;
    }
    word[*word_len] = '\0';
    if (*column < 75) {
        (*column)++;
        return;
    }
    if (*word_len >= 1 && *word_len <= 69) {
        memset(erase, '\b', (size_t)*word_len);
        memset(erase + *word_len, ' ', (size_t)*word_len);
        erase[2 * *word_len] = '\0';
        od_disp_str(erase);
        od_disp_str("\n\r");
        od_disp_str(word);
        *column = *word_len;
    } else {
        od_disp_str("\n\r");
        *column = 0;
    }
    *word_len = 0;
    word[0] = '\0';
}

/* The sysop's chat with the caller, run by the supervisor on the chat key;
 * ends when in_chat is cleared (the chat key again, or Esc). */
void chat(void)
{
    static char word[71];
    int word_len = 0;
    int column = 0;
    struct od_control_block *c = &od_control;

    word[0] = '\0';
    chatted = 1;
    c->caller_wantchat = 0;
    if (c->od_cbefore_chat)
        c->od_cbefore_chat();
    od_set_attrib(c->od_chat_color1);
    if (c->od_before_chat)
        od_disp_str(c->od_before_chat);
    sysop_color = 1;

    while (in_chat) {
        /* The caller's time stands still while the chat lasts. */
        last_minute = clk_ticks();
        unsigned char ch = (unsigned char)od_get_key(0);
        if (sysop_key != sysop_color) {
            od_set_attrib(sysop_key == 1 ? c->od_chat_color1 : c->od_chat_color2);
            sysop_color = sysop_key;
        }
        if (ch >= 0x20 && ch <= 0x7F) {
            chat_char(ch, word, &word_len, &column);
        } else if (ch == '\b') {
            od_disp_str("\b \b");
            if (word_len > 0)
                word[--word_len] = '\0';
            if (column > 0)
                column--;
        } else if (ch == '\r') {
            od_disp_str("\n\r");
            word_len = 0;
            word[0] = '\0';
            column = 0;
        } else if (ch == 0 && in_chat && b_head == b_tail) {
            /* Nothing typed: sleep until a key or the next tick. */
            wt_wait(clk_ticks() + 1);
        }
    }

    od_set_attrib(c->od_chat_color1);
    if (c->od_after_chat)
        od_disp_str(c->od_after_chat);
    if (c->od_cafter_chat)
        c->od_cafter_chat();
}
