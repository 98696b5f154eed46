/* od_emu: the local terminal emulator. Draws ANSI and AVATAR codes of a
 * displayed file on the local screen, passes the bytes on to the caller,
 * and expands the substitution codes.
 *
 * A byte flows from this file to the ANSI parser (od_emu_ansi.cpp) or the
 * AVATAR decoder (od_emu_avatar.cpp), which keep only their own part of
 * the emulator's state and draw on the local screen (the substitution
 * codes reach it through the console). The emulator keeps no buffer of
 * the caller's bytes: each one is handed to the line as soon as its local
 * effect is drawn. */
#include "kit/od_emu.h"
#include "kit/od_emu_parse.h"
#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"

enum { ESC = 0x1B };

struct emu_state od_kit_internal::emu;

void od_kit_internal::od_emu_reset(void)
{
    emu = emu_state{};
}

void od_kit_internal::od_emu_start_file(void)
{
    emu.ansi = emu_ansi{};
    emu.avt = emu_avatar{};
}

/* One byte through the ANSI parser or the AVATAR decoder; 1 when it goes
 * on to the caller. */
static int emulate_byte(unsigned char b)
{
    if (emu.ansi.wait != ANSI_GROUND) {
        emu_ansi_byte(b);
        return 1;
    }
    if (b == ESC && emu.avt.wait == AVT_GROUND) {
        emu.ansi.wait = ANSI_BRACKET;
        return 1;
    }
    return emu_avatar_byte(b);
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
    return emu.ansi.wait == ANSI_GROUND && emu.avt.wait == AVT_GROUND && !emu.avt.insert;
}

/* A form feed outside any sequence is the AVATAR decoder's screen clear. */
static int is_screen_clear(unsigned char b)
{
    return b == 0x0C && emu.ansi.wait == ANSI_GROUND && emu.avt.wait == AVT_GROUND;
}

/* After a screen clear went on: what an ANSI caller's terminal clears on,
 * as every clear the kit sends gives it. */
static void clear_after_ff(void)
{
    if (od_control.baud != 0 && od_control.caller_ansi)
        line_tx_buf(od_control.port, ANSI_CLEAR_AFTER_FF, sizeof ANSI_CLEAR_AFTER_FF - 1);
}

void od_kit_internal::od_emulate(char in_char)
{
    unsigned char b = (unsigned char)in_char;
    int clear = is_screen_clear(b);
    int pass_on;
    if (plain_byte(b) && drawing_text()) {
        scr_putc(b); /* what the AVATAR decoder does with it, without the detour */
        pass_on = 1;
    } else if (emu.ansi.wait == ANSI_PARAMS && emu_ansi_param(b)) {
        pass_on = 1; /* what the ANSI parser does with it, without the detour */
    } else {
        pass_on = emulate_byte(b);
    }
    if (pass_on && od_control.baud != 0)
        line_tx(od_control.port, b);
    if (clear)
        clear_after_ff();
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
            int drawn = scr_write_text(buf + i, n - i);
            i += drawn;
            if (drawn > 0)
                continue;
            if (i < n && plain_byte(p[i])) {
                scr_putc(p[i++]);
                continue;
            }
        }
        /* ESC [ opens a sequence in one step, as the parser would in two. */
        if (p[i] == ESC && i + 1 < n && p[i + 1] == '[' && emu.ansi.wait == ANSI_GROUND &&
            emu.avt.wait == AVT_GROUND) {
            emu.ansi.wait = ANSI_BRACKET;
            emu_ansi_byte('[');
            i += 2;
            continue;
        }
        /* The parameters of an ANSI sequence, taken in one go (each goes
         * on to the caller, so the run goes on too). */
        if (emu.ansi.wait == ANSI_PARAMS && emu_ansi_param(p[i])) {
            i++;
            while (i < n && emu_ansi_param(p[i]))
                i++;
            continue;
        }
        /* A byte kept from the caller ends a run; so the introducer of a
         * substitution code hands over what came before, ahead of the
         * text the code itself sends. */
        int clear = is_screen_clear(p[i]);
        if (!emulate_byte(p[i])) {
            pass_run(p, &from, i);
            from = i + 1;
        }
        i++;
        if (clear) {
            pass_run(p, &from, i);
            clear_after_ff();
        }
    }
    pass_run(p, &from, n);
}
