/* od_emu: the local terminal emulator. Draws ANSI and AVATAR codes of a
 * displayed file on the local screen, passes the bytes on to the caller,
 * and expands the substitution codes.
 *
 * A byte flows down this file: od_emulate picks the ANSI parser or the
 * AVATAR decoder, which keep only their own state and call the drawing
 * section at the end; the drawing section is the only one that calls the
 * local screen (the substitution codes reach it through the console). The emulator keeps no buffer of the caller's
 * bytes: each one is handed to the line as soon as its local effect is
 * drawn. */
#include <stdio.h>
#include <string.h>

#include "kit/od_internal.h"
#include "platform/line.h"
#include "platform/screen.h"

/* ===== State ===== */

/* What the ANSI parser waits for. */
enum ansi_state {
    ANSI_NONE = 0,    /* no sequence: bytes go to the AVATAR decoder */
    ANSI_BRACKET = 1, /* ESC received, waiting for "[" */
    ANSI_PARAMS = 2,  /* inside ESC [: digits, ";" or the final byte */
};

/* What the AVATAR decoder waits for. The numbers are those of the states
 * of the AVATAR command set as the decoder was first written. */
enum avt_state {
    AVT_IDLE = 0,          /* text or a command introducer */
    AVT_REPEAT_CHAR = 1,   /* Ctrl-Y: the character to repeat */
    AVT_REPEAT_COUNT = 2,  /* ... its count */
    AVT_COMMAND = 3,       /* Ctrl-V: the command byte */
    AVT_ATTR = 4,          /* set attribute: the attribute */
    AVT_LOCATE_ROW = 5,    /* locate: the row */
    AVT_LOCATE_COL = 6,    /* ... the column */
    AVT_SCROLL_LINES = 7,  /* scroll area: the line count */
    AVT_SCROLL_TOP = 8,    /* ... the upper row */
    AVT_SCROLL_LEFT = 9,   /* ... the left column */
    AVT_SCROLL_BOTTOM = 10,/* ... the lower row */
    AVT_SCROLL_RIGHT = 11, /* ... the right column */
    AVT_CLEAR_ATTR = 14,   /* clear area: the attribute */
    AVT_FILL_ATTR = 15,    /* fill area: the attribute */
    AVT_FILL_CHAR = 16,    /* ... the fill character */
    AVT_AREA_LINES = 17,   /* clear or fill area: the line count */
    AVT_AREA_COLS = 18,    /* ... the column count */
    AVT_PATTERN_LEN = 19,  /* repeat pattern: the pattern length */
    AVT_PATTERN = 20,      /* ... the pattern bytes, then the count */
    AVT_USER_CODE = 21,    /* Ctrl-F: the user substitution code */
    AVT_SYSTEM_CODE = 22,  /* Ctrl-K: the system substitution code */
};

enum {
    ESC = 0x1B,
    MAX_DIGITS = 3,
    MAX_PARAMS = 10,
    NO_PARAM = 255,      /* an empty parameter */
    MAX_PATTERN = 127,
};

/* ANSI parser */
static unsigned char seq_level;                 /* enum ansi_state */
static unsigned char param_str_len;            /* digits of the parameter being read */
static unsigned param_digits;                   /* ... and their value */
static unsigned char param[MAX_PARAMS];
static unsigned char num_params;
static unsigned char saved_x = 1, saved_y = 1;
/* ANSI colour number to PC colour number */
static const unsigned char ansi_color[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/* AVATAR decoder */
static unsigned char avt_seq;                   /* enum avt_state */
static unsigned char avt_insert;
static unsigned char def_attr = 0x07;
static unsigned char prev_param;
static unsigned char scroll_x1, scroll_y1, scroll_x2, scroll_y2;
/* Scroll direction and count (up positive); the area commands keep their
 * attribute here and the pattern repeat its length. */
static int16_t scroll_lines;
static char repeat_str[MAX_PATTERN + 2];
static unsigned char repeat_count;

static int ansi_byte(unsigned char b);
static int param_byte(unsigned char b);
static int avt_byte(unsigned char b);
static void user_code(unsigned char code);
static void system_code(unsigned char code);
static int cur_x(void);
static int cur_y(void);
static unsigned char cur_attr(void);
static void set_attr(unsigned char attr);
static void cursor_to(int x, int y);
static void put_char(unsigned char c);
static void put_text(const char *s, int n);
static int put_text_run(const char *s, int n);
static void clear_window(void);
static void clear_eol(void);
static void insert_cell(void);
static void delete_cell(void);
static void scroll_area(int n, int x1, int y1, int x2, int y2);
static void clear_area(unsigned char attr, unsigned char ch, int lines, int cols);

/* ===== Entry ===== */

void od_kit_internal::od_emu_reset(void)
{
    seq_level = ANSI_NONE;
    avt_seq = AVT_IDLE;
    avt_insert = 0;
    def_attr = 0x07;
}

/* One byte through the ANSI parser or the AVATAR decoder; 1 when it goes
 * on to the caller. */
static int emulate_byte(unsigned char b)
{
    if (seq_level != ANSI_NONE)
        return ansi_byte(b);
    if (b == ESC && avt_seq == AVT_IDLE) {
        seq_level = ANSI_BRACKET;
        return 1;
    }
    return avt_byte(b);
}

/* A byte that, outside any sequence and insert mode, is simply drawn: all
 * but ESC, the AVATAR introducers, the form feed and the substitution
 * codes. */
static int plain_byte(unsigned char b)
{
    return b >= 0x20 || (b != ESC && b != 0x06 && b != 0x0B && b != 0x0C && b != 0x16 &&
                         b != 0x19);
}

/* 1 when a plain byte now is text to draw (no sequence under way). */
static int drawing_text(void)
{
    return seq_level == ANSI_NONE && avt_seq == AVT_IDLE && !avt_insert;
}

void od_kit_internal::od_emulate(char in_char)
{
    unsigned char b = (unsigned char)in_char;
    int pass_on;
    if (plain_byte(b) && drawing_text()) {
        put_char(b); /* what avt_idle does with it, without the detour */
        pass_on = 1;
    } else if (seq_level == ANSI_PARAMS && param_byte(b)) {
        pass_on = 1; /* what ansi_byte does with it, without the detour */
    } else {
        pass_on = emulate_byte(b);
    }
    if (pass_on && od_control.baud != 0)
        line_tx(od_control.port, b);
}

/* The bytes from *from up to end go to the caller in one piece. */
static void pass_run(const unsigned char *p, int *from, int end)
{
    if (end > *from && od_control.baud != 0)
        line_tx_buf(od_control.port, p + *from, (size_t)(end - *from));
    *from = end;
}

/* The same as od_emulate for each byte in turn, at a fraction of the cost:
 * a run of plain text is drawn in one piece, and the bytes that go on to
 * the caller are handed to the line in runs. */
void od_kit_internal::od_emulate_buf(const char *buf, int n)
{
    const unsigned char *p = (const unsigned char *)buf;
    int from = 0;
    int i = 0;
    while (i < n) {
        if (drawing_text()) {
            /* Text up to the next byte below 0x20 that is not BEL, BS, LF
             * or CR; the other control bytes come this way one by one. */
            int drawn = put_text_run(buf + i, n - i);
            i += drawn;
            if (drawn > 0)
                continue;
            if (i < n && plain_byte(p[i])) {
                put_char(p[i++]);
                continue;
            }
        }
        /* ESC [ opens a sequence in one step, as the parser would in two. */
        if (p[i] == ESC && i + 1 < n && p[i + 1] == '[' && seq_level == ANSI_NONE &&
            avt_seq == AVT_IDLE) {
            seq_level = ANSI_BRACKET;
            ansi_byte('[');
            i += 2;
            continue;
        }
        /* The parameters of an ANSI sequence, taken in one go (each goes
         * on to the caller, so the run goes on too). */
        if (seq_level == ANSI_PARAMS && param_byte(p[i])) {
            i++;
            while (i < n && param_byte(p[i]))
                i++;
            continue;
        }
        /* A byte kept from the caller ends a run; so the introducer of a
         * substitution code hands over what came before, ahead of the
         * text the code itself sends. */
        if (!emulate_byte(p[i])) {
            pass_run(p, &from, i);
            from = i + 1;
        }
        i++;
    }
    pass_run(p, &from, n);
}

/* ===== ANSI parser ===== */

/* The parameter being read, as its low 8 bits, or NO_PARAM when empty. */
static unsigned char digits_value(void)
{
    if (param_str_len == 0)
        return NO_PARAM;
    return (unsigned char)(param_digits & 0xFF);
}

static void store_param(void)
{
    param[num_params++] = digits_value();
    param_str_len = 0;
    param_digits = 0;
}

/* The count of a cursor move: the first parameter, 1 when there is none. */
static int move_count(void)
{
    return num_params > 0 ? param[0] : 1;
}

static int limit(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Applies one SGR parameter to attribute a; -1 when it is not one we know. */
static int sgr(unsigned char p, unsigned char a)
{
    switch (p) {
    case 0: return 0x07;
    case 1: return a | 0x08;                      /* bold: bright */
    case 2: return a & ~0x08;                     /* faint: not bright */
    case 4: return (a & 0xF8) + 1;                /* underline: blue */
    case 5: return a | 0x80;                      /* blink */
    case 7: return ((a << 4) | (a >> 4)) & 0xFF;  /* negative image */
    case 8: return 0x00;                          /* concealed */
    default: break;
    }
    if (p >= 30 && p <= 37)
        return (a & 0xF8) + ansi_color[p - 30];
    if (p >= 40 && p <= 47)
        return (a & 0x8F) + (ansi_color[p - 40] << 4);
    return -1;
}

/* Acts on the final byte of ESC [ ... (ECMA-48 control functions). */
static void ansi_final(unsigned char b)
{
    switch (b) {
    case 'A': /* CUU, cursor up */
        cursor_to(cur_x(), limit(cur_y() - move_count(), 1, SCR_ROWS));
        break;
    case 'B': /* CUD, cursor down */
        cursor_to(cur_x(), limit(cur_y() + move_count(), 1, SCR_ROWS));
        break;
    case 'C': /* CUF, cursor forward */
        cursor_to(limit(cur_x() + move_count(), 1, SCR_COLS), cur_y());
        break;
    case 'D': /* CUB, cursor back */
        cursor_to(limit(cur_x() - move_count(), 1, SCR_COLS), cur_y());
        break;
    case 'H': /* CUP, cursor position */
    case 'f': /* HVP */
        if (num_params >= 2)
            cursor_to(param[1], param[0] == NO_PARAM ? 1 : param[0]);
        else if (num_params == 1)
            cursor_to(1, param[0]);
        else
            cursor_to(1, 1);
        break;
    case 'J': /* ED, only the whole-screen form */
        if (num_params >= 1 && param[0] == 2)
            clear_window();
        break;
    case 'K': /* EL, always to the end of the line */
        clear_eol();
        break;
    case 'm': { /* SGR */
        if (num_params == 0) {
            set_attr(0x07);
            break;
        }
        /* Each parameter works on what the one before made of the
         * attribute; nothing is drawn between them, so it is set once. */
        unsigned char a = cur_attr(), first = a;
        for (int i = 0; i < num_params; i++) {
            int n = sgr(param[i], a);
            if (n >= 0)
                a = (unsigned char)n;
        }
        if (a != first)
            set_attr(a);
        break;
    }
    case 's': /* save cursor */
        saved_x = (unsigned char)cur_x();
        saved_y = (unsigned char)cur_y();
        break;
    case 'u': /* restore cursor */
        cursor_to(saved_x, saved_y);
        break;
    default: /* unknown: the sequence is over, nothing drawn */
        break;
    }
}

/* A digit or separator inside ESC [ that the parameters have room for:
 * taken, 1; anything else 0. */
static int param_byte(unsigned char b)
{
    if (b >= '0' && b <= '9' && param_str_len < MAX_DIGITS) {
        param_str_len++;
        param_digits = param_digits * 10 + (unsigned)(b - '0');
        return 1;
    }
    if (b == ';' && num_params < MAX_PARAMS) {
        store_param();
        return 1;
    }
    return 0;
}

/* One byte of an ANSI sequence; returns 1 when it goes on to the caller
 * (always). */
static int ansi_byte(unsigned char b)
{
    switch (seq_level) {
    case ANSI_BRACKET:
        if (b == '[') {
            seq_level = ANSI_PARAMS;
            param_str_len = 0;
            param_digits = 0;
            num_params = 0;
        } else {
            /* Not a sequence after all: ESC and the byte are text. */
            seq_level = ANSI_NONE;
            put_char(ESC);
            put_char(b);
        }
        break;
    case ANSI_PARAMS:
        if (param_byte(b)) {
            /* a digit or a separator taken */
        } else if (b >= '0' && b <= '9') {
            seq_level = ANSI_NONE; /* a fourth digit: abandoned */
        } else if (b == ';') {
            seq_level = ANSI_NONE; /* an eleventh parameter: abandoned */
        } else {
            seq_level = ANSI_NONE;
            if (param_str_len > 0 && num_params < MAX_PARAMS)
                store_param();
            ansi_final(b);
        }
        break;
    default:
        seq_level = ANSI_NONE;
        break;
    }
    return 1;
}

/* ===== AVATAR decoder ===== */

/* A byte in the idle state; returns 1 when it goes on to the caller. */
static int avt_idle(unsigned char b)
{
    switch (b) {
    case 0x06: /* Ctrl-F: user substitution code */
        avt_seq = AVT_USER_CODE;
        return 0;
    case 0x0B: /* Ctrl-K: system substitution code */
        avt_seq = AVT_SYSTEM_CODE;
        return 0;
    case 0x0C: /* Ctrl-L: clear screen */
        avt_insert = 0;
        set_attr(def_attr);
        clear_window();
        return 1;
    case 0x16: /* Ctrl-V: command */
        avt_seq = AVT_COMMAND;
        return 1;
    case 0x19: /* Ctrl-Y: repeat character */
        avt_insert = 0;
        avt_seq = AVT_REPEAT_CHAR;
        return 1;
    default:
        if (avt_insert)
            insert_cell();
        put_char(b);
        return 1;
    }
}

/* The command byte after Ctrl-V. */
static void avt_command(unsigned char b)
{
    int x = cur_x();
    int y = cur_y();

    if (b >= 0x01 && b <= 0x08)
        avt_insert = 0;
    avt_seq = AVT_IDLE;
    switch (b) {
    case 0x01: /* set attribute */
        avt_seq = AVT_ATTR;
        break;
    case 0x02: /* blink on */
        set_attr(cur_attr() | 0x80);
        break;
    case 0x03: /* cursor up */
        if (y > 1)
            cursor_to(x, y - 1);
        break;
    case 0x04: /* cursor down */
        if (y < SCR_ROWS)
            cursor_to(x, y + 1);
        break;
    case 0x05: /* cursor left */
        if (x > 1)
            cursor_to(x - 1, y);
        break;
    case 0x06: /* cursor right */
        if (x < SCR_COLS)
            cursor_to(x + 1, y);
        break;
    case 0x07: /* clear to end of line */
        clear_eol();
        break;
    case 0x08: /* locate: row, column */
        avt_seq = AVT_LOCATE_ROW;
        break;
    case 0x09: /* insert mode on */
        avt_insert = 1;
        break;
    case 0x0A: /* scroll area up */
        scroll_lines = 1;
        avt_seq = AVT_SCROLL_LINES;
        break;
    case 0x0B: /* scroll area down */
        scroll_lines = -1;
        avt_seq = AVT_SCROLL_LINES;
        break;
    case 0x0C: /* clear area: attribute, lines, columns */
        avt_seq = AVT_CLEAR_ATTR;
        break;
    case 0x0D: /* fill area: attribute, character, lines, columns */
        avt_seq = AVT_FILL_ATTR;
        break;
    case 0x0E: /* delete character */
        delete_cell();
        break;
    case 0x19: /* repeat pattern: length, pattern, count */
        avt_seq = AVT_PATTERN_LEN;
        break;
    default: /* unknown command: ignored */
        break;
    }
}

/* One byte for the AVATAR decoder; returns 1 when it goes on to the
 * caller. */
static int avt_byte(unsigned char b)
{
    switch (avt_seq) {
    case AVT_IDLE:
        return avt_idle(b);
    case AVT_REPEAT_CHAR:
        prev_param = b;
        avt_seq = AVT_REPEAT_COUNT;
        break;
    case AVT_REPEAT_COUNT:
        for (int i = 0; i < b; i++)
            put_char(prev_param);
        avt_seq = AVT_IDLE;
        break;
    case AVT_COMMAND:
        avt_command(b);
        break;
    case AVT_ATTR:
        set_attr(b);
        avt_seq = AVT_IDLE;
        break;
    case AVT_LOCATE_ROW:
        prev_param = b;
        avt_seq = AVT_LOCATE_COL;
        break;
    case AVT_LOCATE_COL:
        cursor_to(b, prev_param);
        avt_seq = AVT_IDLE;
        break;
    case AVT_SCROLL_LINES:
        scroll_lines = (int16_t)(scroll_lines * b);
        avt_seq = AVT_SCROLL_TOP;
        break;
    case AVT_SCROLL_TOP:
        scroll_y1 = b;
        avt_seq = AVT_SCROLL_LEFT;
        break;
    case AVT_SCROLL_LEFT:
        scroll_x1 = b;
        avt_seq = AVT_SCROLL_BOTTOM;
        break;
    case AVT_SCROLL_BOTTOM:
        scroll_y2 = b;
        avt_seq = AVT_SCROLL_RIGHT;
        break;
    case AVT_SCROLL_RIGHT:
        scroll_x2 = b;
        scroll_area(scroll_lines, scroll_x1, scroll_y1, scroll_x2, scroll_y2);
        avt_seq = AVT_IDLE;
        break;
    case AVT_CLEAR_ATTR:
        scroll_lines = b & 0x7F;
        scroll_x2 = ' ';
        avt_seq = AVT_AREA_LINES;
        break;
    case AVT_FILL_ATTR:
        scroll_lines = b & 0x7F;
        avt_seq = AVT_FILL_CHAR;
        break;
    case AVT_FILL_CHAR:
        scroll_x2 = b;
        avt_seq = AVT_AREA_LINES;
        break;
    case AVT_AREA_LINES:
        scroll_y1 = b;
        avt_seq = AVT_AREA_COLS;
        break;
    case AVT_AREA_COLS:
        clear_area((unsigned char)scroll_lines, scroll_x2, scroll_y1, b);
        avt_seq = AVT_IDLE;
        break;
    case AVT_PATTERN_LEN:
        scroll_lines = b & 0x7F;
        repeat_count = 0;
        repeat_str[0] = '\0';
        avt_seq = AVT_PATTERN;
        break;
    case AVT_PATTERN:
        if (repeat_count < scroll_lines && repeat_count < MAX_PATTERN) {
            repeat_str[repeat_count++] = (char)b;
            repeat_str[repeat_count] = '\0';
        } else {
            /* The count: the pattern up to its first zero byte, b times. */
            int len = (int)strlen(repeat_str);
            for (int i = 0; i < b; i++)
                put_text(repeat_str, len);
            avt_seq = AVT_IDLE;
        }
        break;
    case AVT_USER_CODE:
        avt_seq = AVT_IDLE;
        user_code(b);
        return 0;
    case AVT_SYSTEM_CODE:
        avt_seq = AVT_IDLE;
        system_code(b);
        return 0;
    default:
        avt_seq = AVT_IDLE;
        break;
    }
    return 1;
}

/* ===== Substitution codes ===== */

/* A text field of the control block to both screens, never reading past
 * its array even when it lacks its terminating zero. */
static void send_field(const char *field, size_t room)
{
    od_disp(field, (int)strnlen(field, room), 1);
}
#define SEND_FIELD(f) send_field((f), sizeof(f))

static void send_on_off(int on)
{
    snprintf(repeat_str, sizeof repeat_str, "%s", on ? "ON" : "OFF");
    od_disp_str(repeat_str);
}

/* The 8 flags of one byte of user_flags, bit 0 first. */
static void send_flags(unsigned char flags)
{
    for (int i = 0; i < 8; i++)
        repeat_str[i] = (flags >> i) & 1 ? 'X' : '-';
    repeat_str[8] = '\0';
    od_disp_str(repeat_str);
}

/* The caller's name up to its first space. */
static void send_first_name(void)
{
    size_t n = strnlen(od_control.user_name, sizeof od_control.user_name);
    size_t i = 0;
    while (i < n && od_control.user_name[i] != ' ')
        i++;
    memcpy(repeat_str, od_control.user_name, i);
    repeat_str[i] = '\0';
    od_disp_str(repeat_str);
}

/* Ctrl-F code: the caller's details. */
static void user_code(unsigned char code)
{
    struct od_control_block *c = &od_control;

    switch (code) {
    case '0': send_on_off(c->user_attribute & 0x40); break;
    case '1': send_on_off(c->user_attribute & 0x80); break;
    case '2': send_on_off(c->user_attrib2 & 0x01); break;
    case '3': SEND_FIELD(c->ra_userhandle); break;
    case '4': SEND_FIELD(c->ra_firstcall); break;
    case '5': SEND_FIELD(c->ra_birthday); break;
    case '6': SEND_FIELD(c->ra_subdate); break;
    case '8': send_on_off(c->user_attrib2 & 0x02); break;
    case '9': od_printf("%u:%u", c->user_uploads, c->user_downloads); break;
    case ':': od_printf("%u:%u", c->user_upk, c->user_downk); break;
    case ';': send_on_off(c->user_attrib2 & 0x04); break;
    case 'A': SEND_FIELD(c->user_name); break;
    case 'B': SEND_FIELD(c->user_location); break;
    case 'C': SEND_FIELD(c->user_password); break;
    case 'D': SEND_FIELD(c->user_dataphone); break;
    case 'E': SEND_FIELD(c->user_homephone); break;
    case 'F': SEND_FIELD(c->user_lastdate); break;
    case 'G': SEND_FIELD(c->user_lasttime); break;
    case 'H': send_flags(c->user_flags[0]); break;
    case 'I': send_flags(c->user_flags[1]); break;
    case 'J': send_flags(c->user_flags[2]); break;
    case 'K': send_flags(c->user_flags[3]); break;
    /* The 16-bit unsigned fields shown with %d print as their unsigned
     * value: a count above 32767 is not shown negative. */
    case 'L': od_printf("%d", (int)c->user_credit); break;
    case 'M': od_printf("%u", c->user_messages); break;
    case 'N': od_printf("%u", c->user_lastread); break;
    case 'O': od_printf("%u", c->user_security); break;
    case 'P': od_printf("%u", c->user_numcalls); break;
    case 'Q': od_printf("%u", c->user_uploads); break;
    case 'R': od_printf("%u", c->user_upk); break;
    case 'S': od_printf("%u", c->user_downloads); break;
    case 'T': od_printf("%u", c->user_downk); break;
    case 'U': od_printf("%d", (int)c->user_time_used); break;
    case 'V': od_printf("%u", c->user_screen_length); break;
    case 'W': send_first_name(); break;
    case 'X': send_on_off(c->caller_ansi); break;
    case 'Y': send_on_off(c->user_attribute & 0x04); break;
    case 'Z': send_on_off(c->user_attribute & 0x02); break;
    default: /* "7", 0x3C to 0x40 and everything outside "0" to "Z" */
        break;
    }
}

/* Ctrl-K code: the board's details and the sysop's end-of-call code. */
static void system_code(unsigned char code)
{
    struct od_control_block *c = &od_control;
    char num[16];

    switch (code) {
    case 'A': /* local screen only */
        snprintf(num, sizeof num, "%lu", (unsigned long)(uint32_t)c->system_calls);
        put_text(num, (int)strlen(num));
        break;
    case 'B': /* local screen only */
        put_text(c->system_last_caller,
                 (int)strnlen(c->system_last_caller, sizeof c->system_last_caller));
        break;
    case 'M': od_printf("%d", (int)c->user_time_used); break;
    case 'N': od_disp_str("00"); break;
    case 'Q': od_printf("%d", c->caller_timelimit); break;
    case 'R': od_printf("%u", c->baud); break;
    case 'V': SEND_FIELD(c->event_starttime); break;
    case 'X': od_exit(2, 1);
    default:
        break;
    }
}

/* ===== Drawing =====
 *
 * Everything the emulator does to the local screen. The cursor's rows and
 * columns are those of the text window, whose top-left corner is the
 * screen's; the rectangles of the area commands are in screen coordinates.
 *
 * Areas are cut to the text window. The clear-area and fill-area commands
 * add their counts to the cursor position, and a scroll area comes as four
 * free bytes, so an area may reach past column 80, past the window's last
 * row (into the status line) or past the screen. The part of it outside
 * the window is simply not drawn: the far corner is worked out in full
 * (no wrap in one byte), then every edge is brought inside the window
 * before anything is copied or written. A scroll is carried out on the
 * area that is left after the cut, so the status line below the window
 * never moves. fill_area's row buffer is as wide as the screen, and a cut
 * row is never wider than the window. */

/* The cursor's column and row in the window. */
static int cur_x(void)
{
    return scr_where_x();
}

static int cur_y(void)
{
    return scr_where_y();
}

static unsigned char cur_attr(void)
{
    return scr_attr();
}

static void set_attr(unsigned char attr)
{
    scr_set_attr(attr);
}

/* Moves the cursor; a place outside the window leaves it where it is. */
static void cursor_to(int x, int y)
{
    scr_goto(x, y);
}

static void put_char(unsigned char c)
{
    scr_putc(c);
}

static void put_text(const char *s, int n)
{
    scr_write(s, n);
}

/* Draws text up to the first control byte that is not BEL, BS, LF or CR;
 * returns how many bytes that was. */
static int put_text_run(const char *s, int n)
{
    return scr_write_text(s, n);
}

/* The window in the current attribute, cursor to 1,1. */
static void clear_window(void)
{
    scr_clear_window();
}

/* From the cursor to the window's right edge; the cursor stays. */
static void clear_eol(void)
{
    scr_clear_eol();
}

/* The window's size in columns and rows. */
static void window_size(int *cols, int *rows)
{
    int left, top, right, bottom;
    scr_get_window(&left, &top, &right, &bottom);
    *cols = right - left + 1;
    *rows = bottom - top + 1;
}

/* Insert mode: the cells from the cursor to column 79 move one right, the
 * cell in column 80 is lost. */
static void insert_cell(void)
{
    int x, y;
    scr_cursor_abs(&x, &y);
    if (x < SCR_COLS)
        scr_copy_rect(x, y, SCR_COLS - 1, y, x + 1, y);
}

/* The cells right of the cursor move one left; column 80 becomes a space.
 * The cursor stays. */
static void delete_cell(void)
{
    int x, y;
    scr_cursor_abs(&x, &y);
    if (x < SCR_COLS)
        scr_copy_rect(x + 1, y, SCR_COLS, y, x, y);
    scr_put_cell(SCR_COLS, y, ' ', scr_attr());
}

void od_kit_internal::fill_area(char x1, char y1, char x2, char y2, char ch)
{
    /* The arguments are bytes 0 to 255. */
    int left = (unsigned char)x1, top = (unsigned char)y1;
    int right = (unsigned char)x2, bottom = (unsigned char)y2;
    int cols, rows;
    char row[SCR_COLS];
    int x = scr_where_x();
    int y = scr_where_y();

    window_size(&cols, &rows);
    if (left < 1)
        left = 1;
    if (top < 1)
        top = 1;
    if (right > cols)
        right = cols;
    if (bottom > rows)
        bottom = rows;
    if (right < left || bottom < top)
        return;

    int width = right - left + 1;
    memset(row, ch, (size_t)width);
    scr_set_scrolling(0);
    for (int r = top; r <= bottom; r++) {
        scr_goto(left, r);
        scr_write(row, width);
    }
    scr_goto(x, y);
    scr_set_scrolling(1);
}

/* Fills a rectangle given in screen coordinates, however large, with ch in
 * the current attribute. */
static void fill_rect(int x1, int y1, int x2, int y2, unsigned char ch)
{
    int left, top, right, bottom;
    scr_get_window(&left, &top, &right, &bottom);
    /* To window coordinates, each kept within one step of the screen so
     * that it fits fill_area's byte arguments; fill_area cuts the rest. */
    x1 = limit(x1 - left + 1, 0, SCR_COLS + 1);
    x2 = limit(x2 - left + 1, 0, SCR_COLS + 1);
    y1 = limit(y1 - top + 1, 0, SCR_ROWS + 1);
    y2 = limit(y2 - top + 1, 0, SCR_ROWS + 1);
    if (x2 < x1 || y2 < y1)
        return;
    fill_area((char)x1, (char)y1, (char)x2, (char)y2, (char)ch);
}

/* Scrolls the area (screen coordinates) up by n rows, down when n is
 * negative; spaces in the current attribute fill the rows left behind. */
static void scroll_area(int n, int x1, int y1, int x2, int y2)
{
    int left, top, right, bottom;
    scr_get_window(&left, &top, &right, &bottom);
    x1 = x1 < left ? left : x1;
    y1 = y1 < top ? top : y1;
    x2 = x2 > right ? right : x2;
    y2 = y2 > bottom ? bottom : y2;
    if (x2 < x1 || y2 < y1)
        return;

    int count = n < 0 ? -n : n;
    if (count == 0 || count > y2 - y1) {
        fill_rect(x1, y1, x2, y2, ' ');
    } else if (n > 0) {
        scr_copy_rect(x1, y1 + count, x2, y2, x1, y1);
        fill_rect(x1, y2 - count + 1, x2, y2, ' ');
    } else {
        scr_copy_rect(x1, y1, x2, y2 - count, x1, y1 + count);
        fill_rect(x1, y1, x2, y1 + count - 1, ' ');
    }
}

/* Clear area and fill area: attr becomes the current attribute, and the
 * cells from the cursor to lines rows down and cols columns right, both
 * ends included, get ch. */
static void clear_area(unsigned char attr, unsigned char ch, int lines, int cols)
{
    int x, y;
    scr_set_attr(attr);
    scr_cursor_abs(&x, &y);
    fill_rect(x, y, x + cols, y + lines, ch);
}
