/* od_emu: the AVATAR decoder. A command comes as an introducer (Ctrl-F,
 * Ctrl-K, Ctrl-L, Ctrl-V and a command byte, Ctrl-Y) and a fixed number of
 * argument bytes, which may be any byte at all (ESC too); only the
 * repeated pattern says its own length in its first argument. The decoder
 * collects a command's arguments and carries the command out once, when
 * the last has come. An unknown Ctrl-V command is dropped. */
#include "kit/od_emu_parse.h"

#include <string.h>

#include "kit/od_emu_codes.h"
#include "kit/od_emu_draw.h"
#include "platform/console/screen.h"

/* The commands that take arguments. */
enum avt_command {
    CMD_REPEAT_CHAR,  /* Ctrl-Y: character, count */
    CMD_USER_CODE,    /* Ctrl-F: user substitution code */
    CMD_SYSTEM_CODE,  /* Ctrl-K: system substitution code */
    CMD_SET_ATTR,     /* Ctrl-V 01: attribute */
    CMD_LOCATE,       /* Ctrl-V 08: row, column */
    CMD_SCROLL_UP,    /* Ctrl-V 0A: lines, top, left, bottom, right */
    CMD_SCROLL_DOWN,  /* Ctrl-V 0B: the same */
    CMD_CLEAR_AREA,   /* Ctrl-V 0C: attribute, lines, columns */
    CMD_FILL_AREA,    /* Ctrl-V 0D: attribute, character, lines, columns */
    CMD_PATTERN,      /* Ctrl-V 19: length, the pattern's bytes, count */
};

static_assert(sizeof emu.avt.arg >= 1 + 0x7F + 1, "the longest pattern command fits");

/* The screen's attribute after Ctrl-L. */
enum { DEFAULT_ATTR = 0x07 };

/* Starts collecting the n arguments of cmd. */
static void collect(enum avt_command cmd, int n)
{
    struct emu_avatar *a = &emu.avt;
    a->wait = AVT_ARGS;
    a->cmd = (unsigned char)cmd;
    a->want = (unsigned char)n;
    a->got = 0;
}

/* 1 when the bytes of a command go on to the caller: all but those of a
 * substitution code, whose text goes instead. */
static int passed_on(unsigned char cmd)
{
    return cmd != CMD_USER_CODE && cmd != CMD_SYSTEM_CODE;
}

/* The command with all its arguments. */
static void run_command(void)
{
    struct emu_avatar *a = &emu.avt;
    const unsigned char *arg = a->arg;

    switch (a->cmd) {
    case CMD_REPEAT_CHAR:
        for (int i = 0; i < arg[1]; i++)
            scr_putc(arg[0]);
        break;
    case CMD_USER_CODE:
        emu_user_code(arg[0]);
        break;
    case CMD_SYSTEM_CODE:
        emu_system_code(arg[0]);
        break;
    case CMD_SET_ATTR:
        scr_set_attr(arg[0]);
        break;
    case CMD_LOCATE:
        scr_goto(arg[1], arg[0]);
        break;
    case CMD_SCROLL_UP:
    case CMD_SCROLL_DOWN: {
        int n = a->cmd == CMD_SCROLL_UP ? arg[0] : -arg[0];
        emu_scroll_area(n, arg[2], arg[1], arg[4], arg[3]);
        break;
    }
    case CMD_CLEAR_AREA:
        emu_clear_area(arg[0] & 0x7F, ' ', arg[1], arg[2]);
        break;
    case CMD_FILL_AREA:
        emu_clear_area(arg[0] & 0x7F, arg[1], arg[2], arg[3]);
        break;
    case CMD_PATTERN: {
        /* The pattern up to its first zero byte, count times. */
        int len = (int)strnlen((const char *)arg + 1, (size_t)(a->got - 2));
        for (int i = 0; i < arg[a->got - 1]; i++)
            scr_write(arg + 1, len);
        break;
    }
    default:
        break;
    }
}

/* The command byte after Ctrl-V: carried out at once, or its arguments
 * awaited. The cursor moves, the attribute and the locate end insert
 * mode. */
static void ctrl_v_command(unsigned char b)
{
    int x = scr_where_x();
    int y = scr_where_y();

    if (b >= 0x01 && b <= 0x08)
        emu.avt.insert = 0;
    emu.avt.wait = AVT_GROUND;
    switch (b) {
    case 0x01: collect(CMD_SET_ATTR, 1); break;
    case 0x02: /* blink on */
        scr_set_attr(scr_attr() | 0x80);
        break;
    case 0x03: /* cursor up */
        if (y > 1)
            scr_goto(x, y - 1);
        break;
    case 0x04: /* cursor down */
        if (y < SCR_ROWS)
            scr_goto(x, y + 1);
        break;
    case 0x05: /* cursor left */
        if (x > 1)
            scr_goto(x - 1, y);
        break;
    case 0x06: /* cursor right */
        if (x < SCR_COLS)
            scr_goto(x + 1, y);
        break;
    case 0x07: /* clear to end of line */
        scr_clear_eol();
        break;
    case 0x08: collect(CMD_LOCATE, 2); break;
    case 0x09: /* insert mode on */
        emu.avt.insert = 1;
        break;
    case 0x0A: collect(CMD_SCROLL_UP, 5); break;
    case 0x0B: collect(CMD_SCROLL_DOWN, 5); break;
    case 0x0C: collect(CMD_CLEAR_AREA, 3); break;
    case 0x0D: collect(CMD_FILL_AREA, 4); break;
    case 0x0E: /* delete character */
        emu_delete_cell();
        break;
    case 0x19: collect(CMD_PATTERN, 1); break; /* the length, for now */
    default: /* unknown command: ignored */
        break;
    }
}

/* A byte outside any command. */
static int ground_byte(unsigned char b)
{
    switch (b) {
    case 0x06: /* Ctrl-F */
        collect(CMD_USER_CODE, 1);
        return 0;
    case 0x0B: /* Ctrl-K */
        collect(CMD_SYSTEM_CODE, 1);
        return 0;
    case 0x0C: /* Ctrl-L: clear screen */
        emu.avt.insert = 0;
        scr_set_attr(DEFAULT_ATTR);
        scr_clear_window();
        return 1;
    case 0x16: /* Ctrl-V: a command byte follows */
        emu.avt.wait = AVT_COMMAND;
        return 1;
    case 0x19: /* Ctrl-Y */
        emu.avt.insert = 0;
        collect(CMD_REPEAT_CHAR, 2);
        return 1;
    default:
        if (emu.avt.insert)
            emu_insert_cell();
        scr_putc(b);
        return 1;
    }
}

int od_kit_internal::emu_avatar_byte(unsigned char b)
{
    struct emu_avatar *a = &emu.avt;
    switch (a->wait) {
    case AVT_COMMAND:
        ctrl_v_command(b);
        return 1;
    case AVT_ARGS: {
        a->arg[a->got++] = b;
        /* A pattern's length, 0 to 127, tells how many bytes follow it
         * before the count; arg has room for the longest. */
        if (a->cmd == CMD_PATTERN && a->got == 1)
            a->want = (unsigned char)(1 + (b & 0x7F) + 1);
        if (a->got < a->want)
            return passed_on(a->cmd);
        /* Back to the ground before the command runs: a substitution
         * code's text comes through the console, which may run the
         * supervisor. */
        a->wait = AVT_GROUND;
        int pass = passed_on(a->cmd);
        run_command();
        return pass;
    }
    default:
        return ground_byte(b);
    }
}
