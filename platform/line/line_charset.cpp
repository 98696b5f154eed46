/* The caller's character set: CP437 out as UTF-8, UTF-8 in as CP437. The
 * table of glyphs and the UTF-8 encoder are cp437.h's: one table for the whole
 * program, so the caller and the sysop see the same character. */
#include "platform/line/line_charset.h"

#include <stdint.h>
#include <string.h>

#include "platform/cp437.h"

/* Where output stands in an escape sequence: its bytes go as they are. */
enum out_state { OUT_TEXT, OUT_AFTER_ESC, OUT_IN_CSI };

struct charset_state {
    enum line_charset set;
    int auto_pick; /* "auto": the kit finds the set */
    enum out_state out;
    /* Input: the character being put together from its UTF-8 bytes. */
    uint32_t code;
    int missing;     /* continuation bytes still to come; 0 between characters */
    uint32_t least;  /* smallest code point of this length (longer forms are malformed) */
    unsigned char held[4]; /* its bytes so far: at most a 4-byte form whole */
    size_t held_len;
};

static struct charset_state cs;

int line_choose_charset(const char *name)
{
    if (name && strcmp(name, "cp437") == 0)
        cs.set = LINE_CP437;
    else if (name && strcmp(name, "utf8") == 0)
        cs.set = LINE_UTF8;
    else if (name && strcmp(name, "auto") == 0)
        cs.set = LINE_CP437;
    else
        return -1;
    cs.auto_pick = strcmp(name, "auto") == 0;
    return 0;
}

int line_charset_is_auto(void)
{
    return cs.auto_pick;
}

void line_set_charset(enum line_charset set)
{
    cs.set = set;
    cs.missing = 0;
    cs.held_len = 0;
}

size_t line_charset_decode(unsigned char *buf, size_t n)
{
    return lcs_receive(buf, n);
}

enum line_charset line_charset(void)
{
    return cs.set;
}

void lcs_reset(void)
{
    cs = charset_state{};
}

void lcs_forget_input(void)
{
    cs.missing = 0;
    cs.held_len = 0;
}

/* ---- output ---- */

/* The bytes a terminal acts on, which keep their meaning; every other
 * code below 0x20 is drawn as its CP437 picture. */
static int is_control(unsigned char b)
{
    switch (b) {
    case 0x00: /* NUL: ignored */
    case 0x07: /* BEL */
    case 0x08: /* BS */
    case 0x09: /* HT */
    case 0x0A: /* LF */
    case 0x0C: /* FF */
    case 0x0D: /* CR */
    case 0x1B: /* ESC */
        return 1;
    default:
        return 0;
    }
}

/* One byte of output into out (room for 3); returns how many bytes. */
static size_t translate(unsigned char b, unsigned char *out)
{
    /* Inside an escape sequence the printable ASCII bytes go as they are;
     * anything else ends the sequence and is taken as text again. */
    if (cs.out == OUT_AFTER_ESC && b >= 0x20 && b <= 0x7E) {
        cs.out = b == '[' ? OUT_IN_CSI : OUT_TEXT;
        out[0] = b;
        return 1;
    }
    if (cs.out == OUT_IN_CSI && b >= 0x20 && b <= 0x7E) {
        if (b >= 0x40)
            cs.out = OUT_TEXT; /* the final byte */
        out[0] = b;
        return 1;
    }
    cs.out = OUT_TEXT;
    if (b == 0x1B) {
        cs.out = OUT_AFTER_ESC;
        out[0] = b;
        return 1;
    }
    if ((b >= 0x20 && b < 0x7F) || is_control(b)) {
        out[0] = b;
        return 1;
    }
    return cp437_to_utf8(b, (char *)out);
}

void lcs_send(const unsigned char *bytes, size_t n, lcs_sink sink)
{
    if (cs.set == LINE_CP437) {
        sink(bytes, n);
        return;
    }
    unsigned char piece[512];
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        if (len > sizeof piece - 3) {
            sink(piece, len);
            len = 0;
        }
        len += translate(bytes[i], piece + len);
    }
    if (len > 0)
        sink(piece, len);
}

/* ---- input ---- */

/* The CP437 code a finished character is typed as; -1 for none. Only
 * codes from 0x80 up stand for non-ASCII characters: the pictures of the
 * control codes (and of DEL) would reach the program as controls. */
static int typed_code(uint32_t cp)
{
    if (cp < 0x80)
        return (int)cp;
    int c = cp437_from_unicode(cp);
    return c >= 0x80 ? c : -1;
}

/* The bytes of a character cut short, or of one no character has
 * (overlong, a surrogate, past U+10FFFF), are kept as the CP437 codes
 * they are: a CP437 terminal's letters on a line set to UTF-8. */
static size_t keep_as_cp437(unsigned char *out)
{
    memcpy(out, cs.held, cs.held_len);
    size_t n = cs.held_len;
    cs.held_len = 0;
    cs.missing = 0;
    return n;
}

size_t lcs_receive(unsigned char *buf, size_t n)
{
    if (cs.set == LINE_CP437)
        return n;
    /* A character begun in the last read goes in front, to be read again
     * with what follows it. */
    if (cs.held_len > 0) {
        memmove(buf + cs.held_len, buf, n);
        memcpy(buf, cs.held, cs.held_len);
        n += cs.held_len;
        cs.held_len = 0;
        cs.missing = 0;
    }
    size_t out = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = buf[i];
        if (cs.missing > 0) {
            if ((b & 0xC0) == 0x80) {
                cs.held[cs.held_len++] = b;
                cs.code = (cs.code << 6) | (b & 0x3F);
                if (--cs.missing > 0)
                    continue;
                if (cs.code >= cs.least && cs.code <= 0x10FFFF &&
                    !(cs.code >= 0xD800 && cs.code <= 0xDFFF)) {
                    int c = typed_code(cs.code);
                    if (c >= 0)
                        buf[out++] = (unsigned char)c;
                    cs.held_len = 0; /* else a character CP437 lacks: dropped */
                } else {
                    out += keep_as_cp437(buf + out);
                }
                continue;
            }
            out += keep_as_cp437(buf + out); /* cut short; b starts afresh */
        }
        if (b >= 0xC2 && b <= 0xF4) {
            cs.held[0] = b;
            cs.held_len = 1;
            cs.missing = b <= 0xDF ? 1 : b <= 0xEF ? 2 : 3;
            cs.code = b & (b <= 0xDF ? 0x1F : b <= 0xEF ? 0x0F : 0x07);
            cs.least = b <= 0xDF ? 0x80 : b <= 0xEF ? 0x800 : 0x10000;
        } else {
            buf[out++] = b; /* ASCII, or a byte that begins no character */
        }
    }
    return out; /* a character not yet whole waits in held */
}
