/* od_door: the door console. Output to both screens, the input buffer and
 * key input, line input, colour and cursor codes, and text file display. */
#include "kit/od_io.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kit/od_emu.h"
#include "kit/od_keyseq.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/line/line.h"
#include "platform/files/safefile.h"
#include "platform/console/screen.h"
#include "platform/program/wait.h"

static const char clearit[] = "\x0c";
static const char backstr[] = "\b \b";

/* ===== State ===== */

struct door_state od_kit_internal::io;

void od_kit_internal::od_door_reset(void)
{
    io = door_state{};
}

/* ===== Input buffer ===== */

/* One slot always stays free, so the buffer holds at most 63 characters:
 * head == tail can then only mean empty. */

/* A full buffer holds the caller's input on the line (line_hold_input):
 * the supervisor takes no more from it, and a wait does not wake for
 * bytes nobody can take. The first character read lets it go again. */
static void hold_line_input(int hold)
{
    if (od_control.baud != 0)
        line_hold_input(hold);
}

int od_kit_internal::input_room(void)
{
    return 63 - (io.b_head - io.b_tail + 64) % 64;
}

void od_kit_internal::add_to_buffer(char c)
{
    int next = (io.b_head + 1) % 64;
    if (next == io.b_tail)
        return;
    io.input_buffer[io.b_head] = (unsigned char)c;
    io.b_head = next;
    if ((io.b_head + 1) % 64 == io.b_tail)
        hold_line_input(1);
}

/* The next character, 0-255; 0 also when the buffer is empty. */
int od_kit_internal::get_char(void)
{
    if (io.b_head == io.b_tail)
        return 0;
    int was_full = (io.b_head + 1) % 64 == io.b_tail;
    int c = io.input_buffer[io.b_tail];
    io.b_tail = (io.b_tail + 1) % 64;
    if (was_full)
        hold_line_input(0);
    return c;
}

/* ===== Output ===== */

/* Raw bytes to the caller, and to the local screen when local_echo is set.
 * The supervisor runs before and after the whole buffer, never between
 * its bytes. */
void od_disp(const char *buffer, int size, char local_echo)
{
    if (!sys.inited)
        od_init();
    kernal_pass();
    if (size > 0) {
        if (local_echo)
            scr_write(buffer, size);
        if (od_control.baud != 0)
            line_tx_buf(od_control.port, buffer, (size_t)size);
    }
    kernal_pass();
}

void od_disp_str(const char *string)
{
    od_disp(string, (int)strlen(string), 1);
}

/* Formats into a 255-byte buffer of the call's own (the output rule in
 * od_io.h): a longer result is cut to 254 characters. */
void od_printf(const char *format, ...)
{
    char out[255];
    va_list ap;
    va_start(ap, format);
    vsnprintf(out, sizeof out, format, ap);
    va_end(ap);
    od_disp_str(out);
}

/* Clears both screens, when the caller accepts screen clearing. */
void od_clr_scr(void)
{
    if (!sys.inited)
        od_init();
    if (!(od_control.user_attribute & 0x02))
        return;
    if (od_control.caller_ansi) {
        char clear[sizeof ANSI_CLEAR_AFTER_FF + 1] = "\x0c";
        strcat(clear, ANSI_CLEAR_AFTER_FF);
        od_disp(clear, (int)strlen(clear), 0);
    } else {
        od_disp(clearit, 1, 0);
    }
    scr_clear_window();
    /* An AVATAR terminal resets its colour on the form feed. */
    if (od_control.od_avatar)
        od_set_attrib(io.cur_attrib);
}

/* ===== Input ===== */

/* The next input character; with wait set, waits for one. Each turn of
 * the wait is one supervisor pass and one buffer check; between turns the
 * program sleeps until input arrives or until the supervisor next has
 * something to do on time alone (a warning, a minute, the status line a
 * sysop can see): a door waiting with nobody watching wakes about once a
 * minute, yet every timed event still lands on its tick. */
char od_get_key(int wait)
{
    if (!sys.inited)
        od_init();
    for (;;) {
        kernal_pass();
        int c = get_char();
        if (c != 0)
            return (char)c;
        if (!wait) {
            /* The door stops producing here, for all the kit knows. */
            line_flush();
            con_refresh();
            return 0;
        }
        /* A NUL from the line reads as no key; what came after it is
         * already here, and no wait would wake for it. */
        if (io.b_head != io.b_tail)
            continue;
        wt_wait(kernal_next_due());
    }
}

/* Throws away all pending input, local and remote. */
void od_clear_keybuffer(void)
{
    io.b_head = 0;
    io.b_tail = 0;
    if (!sys.inited)
        od_init();
    hold_line_input(0);
    if (od_control.baud != 0)
        line_purge_input(od_control.port);
    kernal_pass();
}

/* A cursor or function key sends ESC and the rest of its sequence at
 * once; an ESC whose next byte is not here within this many ticks was the
 * Esc key alone. */
enum { ESC_TICKS = 5 };
enum { NO_KEY = -1 };

/* The next input character, or NO_KEY when none has come once the tick
 * count is later than deadline. */
static int key_until(uint32_t deadline)
{
    for (;;) {
        kernal_pass();
        int c = get_char();
        if (c != 0)
            return c;
        uint32_t now = clk_ticks();
        if (ticks_later(now, deadline, 0))
            return NO_KEY;
        if (io.b_head != io.b_tail)
            continue;
        uint32_t due = kernal_next_due();
        wt_wait((int32_t)(due - (deadline + 1)) < 0 ? due : deadline + 1);
    }
}

/* Called after an ESC: takes the rest of the key's sequence
 * (od_door_keyseq.cpp), each byte within ESC_TICKS of the one before.
 * *alone is set to 1 when the ESC began no sequence (the Esc key).
 * Returns the first key that belongs to no sequence, NO_KEY when there is
 * none. */
static int skip_key_sequence(int *alone)
{
    struct key_seq k;
    keyseq_start(&k);
    *alone = 0;
    for (;;) {
        int c = key_until(clk_ticks() + ESC_TICKS);
        if (c == NO_KEY) {
            *alone = keyseq_lone_esc(&k);
            return NO_KEY;
        }
        switch (keyseq_byte(&k, (unsigned char)c)) {
        case KS_MORE:
            continue;
        case KS_WHOLE:
            return NO_KEY;
        case KS_ESC_ALONE:
            *alone = 1;
            return c;
        case KS_CUT:
            return c;
        }
    }
}

/* Reads one line with echo: at most max_len characters whose codes lie in
 * minchar..maxchar; backspace erases, Enter ends. DEL is never stored, and
 * every sequence a terminal sends for a key (od_door_keyseq.cpp) is
 * dropped whole. string must hold max_len + 1 bytes. */
void od_input_str(char *string, int max_len, unsigned char minchar, unsigned char maxchar)
{
    int count = 0;
    int pending = NO_KEY; /* a key read while looking for a sequence */
    if (!sys.inited)
        od_init();
    for (;;) {
        unsigned char key = pending != NO_KEY ? (unsigned char)pending : (unsigned char)od_get_key(1);
        pending = NO_KEY;
        if (key == 0x1B) {
            int alone;
            pending = skip_key_sequence(&alone);
            if (!alone)
                continue;
        }
        if (key == '\r') {
            string[count] = '\0';
            od_disp_str("\n\r");
            return;
        }
        if (key == '\b' && count > 0) {
            od_disp_str(backstr);
            count--;
            continue;
        }
        if (key < minchar || key > maxchar || key == 0x7F || count >= max_len)
            continue;
        char echo[2] = {(char)key, '\0'};
        od_disp_str(echo);
        string[count++] = (char)key;
    }
}

/* ===== Colour and cursor ===== */

/* Appends one attribute number to the ANSI sequence being built in
 * buffer: "ESC[n" for the first (*begun still 0), ";n" after it. */
static void add_to_sequence(char *buffer, int *begun, signed char value)
{
    if (!*begun) {
        *begun = 1;
        snprintf(buffer, 8, "x[%d", value);
        buffer[0] = 0x1b;
    } else {
        char part[6];
        snprintf(part, sizeof part, ";%d", value);
        strcat(buffer, part);
    }
}

/* Sets the colour on both screens in the caller's terminal's codes, built
 * in a buffer of the call's own (the output rule in od_io.h). */
void od_set_attrib(int color)
{
    char sequence[40];
    unsigned char n = (unsigned char)color;

    if (od_control.od_avatar && n != io.cur_attrib) {
        io.cur_attrib = n;
        scr_set_attr(n);
        sequence[0] = 0x16;
        sequence[1] = 0x01;
        sequence[2] = (char)n;
        od_disp(sequence, 3, 0);
        /* A chat in that pass set colours of its own before this code
         * went out: the colour in force is still this one. */
        io.cur_attrib = n;
        scr_set_attr(n);
    }
    if (!od_control.caller_ansi)
        return;

    int begun = 0;
    int p = io.cur_attrib;
    int reset = p == 0xFF || ((p & 0x08) && !(n & 0x08)) || ((p & 0x80) && !(n & 0x80));
    if (reset) {
        add_to_sequence(sequence, &begun, 0);
        if (n & 0x08)
            add_to_sequence(sequence, &begun, 1);
        if (n & 0x80)
            add_to_sequence(sequence, &begun, 5);
        add_to_sequence(sequence, &begun, (signed char)(30 + pc_ansi_colour(n)));
        add_to_sequence(sequence, &begun, (signed char)(40 + pc_ansi_colour(n >> 4)));
    } else {
        if ((n & 0x08) && !(p & 0x08))
            add_to_sequence(sequence, &begun, 1);
        if ((n & 0x80) && !(p & 0x80))
            add_to_sequence(sequence, &begun, 5);
        if ((n & 0x07) != (p & 0x07))
            add_to_sequence(sequence, &begun, (signed char)(30 + pc_ansi_colour(n)));
        if ((n & 0x70) != (p & 0x70))
            add_to_sequence(sequence, &begun, (signed char)(40 + pc_ansi_colour(n >> 4)));
    }
    if (begun) {
        strcat(sequence, "m");
        od_disp(sequence, (int)strlen(sequence), 0);
    }
    io.cur_attrib = n;
    scr_set_attr(n);
}

/* Moves the cursor on both screens; row and column count from 1. */
void od_set_cursor(int row, int col)
{
    char cursor[40];
    if (od_control.od_avatar) {
        scr_goto(col, row);
        cursor[0] = 0x16;
        cursor[1] = 0x08;
        cursor[2] = (char)row;
        cursor[3] = (char)col;
        od_disp(cursor, 4, 0);
    }
    if (od_control.caller_ansi) {
        snprintf(cursor, sizeof cursor, "x[%d;%dH", row, col);
        cursor[0] = 0x1b;
        od_disp(cursor, (int)strlen(cursor), 0);
        scr_goto(col, row);
    }
}

/* Clears from the cursor to column 79 on both screens; column 80 is never
 * cleared. A plain terminal gets spaces and backspaces. */
void od_clr_line(void)
{
    static const char ansi_clear[] = "\x1b[K";
    static const char avatar_clear[] = "\x16\x07";
    char line[161];
    int k = 80 - scr_where_x();
    if (k < 0)
        k = 0;
    if (k > 79)
        k = 79;
    memset(line, ' ', (size_t)k);
    memset(line + k, '\b', (size_t)k);
    line[2 * k] = '\0';
    scr_write(line, 2 * k);
    if (od_control.od_avatar)
        od_disp(avatar_clear, 2, 0);
    else if (od_control.caller_ansi)
        od_disp(ansi_clear, 3, 0);
    else
        od_disp(line, 2 * k, 0);
}

/* Writes value times times on both screens (one AVATAR command when the
 * caller's terminal takes it). */
void od_repeat(unsigned char value, unsigned char times)
{
    char repeat[257];
    memset(repeat, (char)value, times);
    repeat[times] = '\0';
    /* The run is drawn as a string: a run of zero bytes draws nothing. */
    scr_write(repeat, (int)strlen(repeat));
    if (od_control.od_avatar) {
        char avt[3] = {0x19, (char)value, (char)times};
        od_disp(avt, 3, 0);
    } else {
        od_disp(repeat, times, 0);
    }
}

/* ===== Text file display ===== */

static const char page_prompt[] = "Continue? [Y/n/=]";

/* Opens the first of filename with each extension appended that is
 * there; the directory is read once for them all. dir (room PATH_MAX) is
 * scratch. Names too long for a path are not tried. */
static FILE *open_first_ext(char *dir, const char *filename, const char *const *ext)
{
    const char *slash = strrchr(filename, '/');
    const char *base = slash ? slash + 1 : filename;
    size_t dir_len = (size_t)(base - filename), base_len = strlen(base);
    char names[3][NAME_MAX + 1];
    const char *listed[3];
    int count = 0;
    for (; *ext && count < 3; ext++) {
        size_t ext_len = strlen(*ext);
        if (dir_len + base_len + ext_len >= PATH_MAX || base_len + ext_len > NAME_MAX)
            continue;
        memcpy(names[count], base, base_len);
        strcpy(names[count] + base_len, *ext);
        listed[count] = names[count];
        count++;
    }
    if (count == 0)
        return NULL;
    memcpy(dir, filename, dir_len);
    dir[dir_len] = '\0';
    struct sf_listing listing;
    sf_list(&listing, dir, listed, count);
    FILE *fp = NULL;
    for (int i = 0; i < count && !fp; i++)
        fp = sf_open_listed(&listing, i, NULL);
    sf_list_close(&listing);
    return fp;
}

/* The page prompt. Returns 0 when the caller stops the display, 1 to go
 * on; clears *paging when the caller wants no more prompts. */
static int page_pause(int *paging)
{
    od_disp_str(page_prompt);
    for (;;) {
        char key = od_get_key(1);
        if (key == 'Y' || key == 'y' || key == '\r')
            break;
        if (key == '=') {
            *paging = 0;
            break;
        }
        if (key == 'N' || key == 'n' || key == 'S' || key == 's')
            return 0;
    }
    for (size_t i = 0; i < sizeof page_prompt - 1; i++)
        od_disp_str(backstr);
    return 1;
}

/* Shows a text file through the terminal emulator, pausing after each
 * screenful. Without an extension the richest file the caller's terminal
 * shows is chosen (.AVT, .ANS, .ASC). Returns 1 when a file was opened. */
int od_send_file(const char *filename)
{
    /* The call's own (the output rule in od_io.h). */
    char line[257];
    char name[PATH_MAX];
    FILE *fp = NULL;

    if (!sys.inited)
        od_init();

    if (strchr(filename, '.')) {
        fp = sf_open_read(filename, NULL);
    } else {
        static const char *const avatar_exts[] = {".AVT", ".ANS", ".ASC", NULL};
        static const char *const ansi_exts[] = {".ANS", ".ASC", NULL};
        static const char *const plain_exts[] = {".ASC", NULL};
        const char *const *ext = od_control.od_avatar   ? avatar_exts
                                 : od_control.caller_ansi ? ansi_exts
                                                          : plain_exts;
        fp = open_first_ext(name, filename, ext);
    }
    if (!fp)
        return 0;

    od_emu_start_file();

    /* The counter of the old kit was one byte: it never got past 128. */
    int screen_length = od_control.user_screen_length;
    if (screen_length > 128)
        screen_length = 128;
    int line_count = 1;
    int paging = !(od_control.od_extended_info && !(od_control.user_attribute & 0x04));

    while (!feof(fp)) {
        kernal_pass();
        /* At most 255 bytes at a time: a longer line comes in pieces. */
        if (!fgets(line, 256, fp))
            break;
        line_count++;
        if (line_count >= screen_length && paging) {
            if (!page_pause(&paging)) {
                fclose(fp);
                return 1;
            }
            line_count = 1;
        }
        /* The line up to its first zero byte. */
        od_emulate_buf(line, (int)strlen(line));
    }
    fclose(fp);
    return 1;
}
