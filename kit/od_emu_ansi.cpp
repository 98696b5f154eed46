/* od_emu: the ANSI parser. ESC [, up to ten parameters of up to three
 * digits, and a final byte that picks the control function (ECMA-48): the
 * cursor moves, the screen and line erasures, SGR, and saving and
 * restoring the cursor. A sequence that breaks those bounds is abandoned;
 * an unknown final byte ends the sequence with nothing drawn. */
#include "kit/od_emu_parse.h"

#include <algorithm>

#include "kit/od_io.h"
#include "platform/console/screen.h"

enum { ESC = 0x1B };

/* The parameter read: its low 8 bits, or EMU_NO_PARAM when it has no
 * digits. */
void od_kit_internal::emu_ansi_end_param(void)
{
    struct emu_ansi *a = &emu.ansi;
    a->param[a->nparams++] = a->ndigits == 0 ? (unsigned char)EMU_NO_PARAM : (unsigned char)(a->value & 0xFF);
    a->ndigits = 0;
    a->value = 0;
}

/* The count of a cursor move: the first parameter, 1 when there is none. */
static int move_count(void)
{
    return emu.ansi.nparams > 0 ? emu.ansi.param[0] : 1;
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
        return (a & 0xF8) + pc_ansi_colour(p - 30);
    if (p >= 40 && p <= 47)
        return (a & 0x8F) + (pc_ansi_colour(p - 40) << 4);
    return -1;
}

/* Acts on the final byte of ESC [ ... (ECMA-48 control functions). A
 * cursor place outside the window leaves the cursor where it is. */
static void ansi_final(unsigned char b)
{
    const unsigned char *param = emu.ansi.param;
    int nparams = emu.ansi.nparams;
    int x = scr_where_x(), y = scr_where_y();

    switch (b) {
    case 'A': /* CUU, cursor up */
        scr_goto(x, std::clamp(y - move_count(), 1, (int)SCR_ROWS));
        break;
    case 'B': /* CUD, cursor down */
        scr_goto(x, std::clamp(y + move_count(), 1, (int)SCR_ROWS));
        break;
    case 'C': /* CUF, cursor forward */
        scr_goto(std::clamp(x + move_count(), 1, (int)SCR_COLS), y);
        break;
    case 'D': /* CUB, cursor back */
        scr_goto(std::clamp(x - move_count(), 1, (int)SCR_COLS), y);
        break;
    case 'H': /* CUP, cursor position */
    case 'f': /* HVP */
        if (nparams >= 2)
            scr_goto(param[1], param[0] == EMU_NO_PARAM ? 1 : param[0]);
        else if (nparams == 1)
            scr_goto(1, param[0]);
        else
            scr_goto(1, 1);
        break;
    case 'J': /* ED, only the whole-screen form */
        if (nparams >= 1 && param[0] == 2)
            scr_clear_window();
        break;
    case 'K': /* EL, always to the end of the line */
        scr_clear_eol();
        break;
    case 'm': { /* SGR */
        if (nparams == 0) {
            scr_set_attr(0x07);
            break;
        }
        /* Each parameter works on what the one before made of the
         * attribute; nothing is drawn between them, so it is set once. */
        unsigned char a = scr_attr(), first = a;
        for (int i = 0; i < nparams; i++) {
            int n = sgr(param[i], a);
            if (n >= 0)
                a = (unsigned char)n;
        }
        if (a != first)
            scr_set_attr(a);
        break;
    }
    case 's': /* save cursor */
        emu.saved_x = (unsigned char)x;
        emu.saved_y = (unsigned char)y;
        break;
    case 'u': /* restore cursor */
        scr_goto(emu.saved_x, emu.saved_y);
        break;
    default: /* unknown: the sequence is over, nothing drawn */
        break;
    }
}

void od_kit_internal::emu_ansi_byte(unsigned char b)
{
    struct emu_ansi *a = &emu.ansi;
    switch (a->wait) {
    case ANSI_BRACKET:
        if (b == '[') {
            a->wait = ANSI_PARAMS;
            a->ndigits = 0;
            a->value = 0;
            a->nparams = 0;
        } else {
            /* Not a sequence after all: ESC and the byte are text. */
            a->wait = ANSI_GROUND;
            scr_putc(ESC);
            scr_putc(b);
        }
        break;
    case ANSI_PARAMS:
        if (emu_ansi_param(b)) {
            /* a digit or a separator taken */
        } else if (b >= '0' && b <= '9') {
            a->wait = ANSI_GROUND; /* a fourth digit: abandoned */
        } else if (b == ';') {
            a->wait = ANSI_GROUND; /* an eleventh parameter: abandoned */
        } else {
            a->wait = ANSI_GROUND;
            if (a->ndigits > 0 && a->nparams < EMU_MAX_PARAMS)
                emu_ansi_end_param();
            ansi_final(b);
        }
        break;
    default:
        a->wait = ANSI_GROUND;
        break;
    }
}
