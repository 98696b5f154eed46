/* od_door: the sequences a caller's terminal sends for a key, recognised
 * byte by byte after their ESC so that the line editor can drop them whole.
 *
 * What terminals send (xterm, VTE, urxvt, the Linux console, PuTTY,
 * SyncTERM):
 *   CSI   ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
 *         a final byte 0x40-0x7E (ECMA-48): ESC[A, ESC[1;5C, ESC[15~,
 *         SyncTERM's ESC[@ and ESC[V; and urxvt's shifted keys, which
 *         end in '$' after their digits (ESC[3$), where ECMA-48 would
 *         have an intermediate byte: no terminal sends a key or a report
 *         that goes on after digits and a '$' alone.
 *   SS3   ESC O, optional parameter bytes (a modifier: ESC O2P), a final
 *         byte: ESC OA, ESC OP.
 *   the Linux console's F1-F5: ESC [ [ and a letter A-E.
 *   meta  ESC and a character (Alt+x: ESC x, Alt+Backspace: ESC DEL or
 *         ESC BS), and
 *         ESC before a whole sequence (urxvt's and PuTTY's Alt+Up:
 *         ESC ESC [ A).
 * A byte that fits none of these is no part of the sequence: it is a key
 * of its own, and what came before it is dropped (or, right after the
 * ESC, was the Esc key alone). Nothing is stored, so a sequence of any
 * length costs nothing. */
#include "kit/od_keyseq.h"

enum { ESC = 0x1B };

void od_kit_internal::keyseq_start(struct key_seq *k)
{
    *k = key_seq{};
}

static int is_param(unsigned char b)
{
    return b >= 0x30 && b <= 0x3F;
}

static int is_intermediate(unsigned char b)
{
    return b >= 0x20 && b <= 0x2F;
}

static int is_final(unsigned char b)
{
    return b >= 0x40 && b <= 0x7E;
}

/* After ESC, or after ESC ESC (meta set): what the next byte begins. */
static enum keyseq_step after_esc(struct key_seq *k, unsigned char b)
{
    if (b == '[') {
        k->wait = KS_CSI_FIRST;
        return KS_MORE;
    }
    if (b == 'O') {
        k->wait = KS_SS3;
        return KS_MORE;
    }
    if (k->meta)
        return KS_CUT; /* ESC ESC was Alt+Esc; b is a key of its own */
    if (b == ESC) {
        k->meta = 1; /* a meta prefix before a sequence, or Alt+Esc */
        return KS_MORE;
    }
    /* Alt with a character, or with Backspace (whose DEL the supervisor
     * has made BS by now). */
    if ((b >= 0x20 && b <= 0x7F) || b == '\b')
        return KS_WHOLE;
    return KS_ESC_ALONE;
}

/* Parameters and intermediates of a CSI, then its final byte. */
static enum keyseq_step in_csi(struct key_seq *k, unsigned char b)
{
    if (k->wait != KS_CSI_INTERMEDIATES && is_param(b)) {
        k->wait = KS_CSI_PARAMS;
        if (b >= '0' && b <= '9')
            k->digits = 1;
        else
            k->not_digits = 1;
        return KS_MORE;
    }
    if (is_intermediate(b)) {
        /* urxvt's shifted keys: ESC [ digits $ */
        if (b == '$' && k->wait == KS_CSI_PARAMS && k->digits && !k->not_digits)
            return KS_WHOLE;
        k->wait = KS_CSI_INTERMEDIATES;
        return KS_MORE;
    }
    return is_final(b) ? KS_WHOLE : KS_CUT;
}

enum keyseq_step od_kit_internal::keyseq_byte(struct key_seq *k, unsigned char b)
{
    switch (k->wait) {
    case KS_AFTER_ESC:
        return after_esc(k, b);
    case KS_CSI_FIRST:
        if (b == '[') { /* the Linux console's F1-F5 */
            k->wait = KS_LINUX_FKEY;
            return KS_MORE;
        }
        return in_csi(k, b);
    case KS_CSI_PARAMS:
    case KS_CSI_INTERMEDIATES:
        return in_csi(k, b);
    case KS_LINUX_FKEY:
        return is_final(b) ? KS_WHOLE : KS_CUT;
    case KS_SS3:
        if (is_param(b))
            return KS_MORE;
        return is_final(b) ? KS_WHOLE : KS_CUT;
    default:
        return KS_CUT;
    }
}

int od_kit_internal::keyseq_lone_esc(const struct key_seq *k)
{
    return k->wait == KS_AFTER_ESC && !k->meta;
}
