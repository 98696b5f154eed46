/*
 * Turns control characters into '?' so that outside text cannot steer a terminal or break a log
 * line. CP437 text is translated code by code into a second buffer, where the codes 0x80-0x9F are
 * letters and need no filter. System text is rewritten in place, and there a decoder first decides
 * whether a high byte belongs to a UTF-8 character or stands alone.
 */
#include "platform/printable.h"

#include <stdint.h>

#include "platform/cp437.h"

static int is_c0_or_del(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

size_t pr_cp437_to_utf8(char *out, size_t room, const char *text)
{
    size_t at = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char ch[CP437_UTF8_MAX];
        size_t n = is_c0_or_del(*p) ? cp437_put_utf8(ch, '?') : cp437_to_utf8(*p, ch);
        // The >= keeps one byte for the NUL: with 4 bytes written and a 3-byte character next,
        // room 7 stops here and room 8 goes on.
        if (at + n >= room)
            break;
        for (size_t i = 0; i < n; i++)
            out[at++] = ch[i];
    }
    out[at] = '\0';
    return at;
}

/* The length of the well-formed UTF-8 character at p (RFC 3629: no
 * overlong forms, no surrogates, nothing past U+10FFFF) and its code
 * point; 0 when the bytes there are not one. */
static size_t utf8_char(const unsigned char *p, uint32_t *cp)
{
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF; /* the second byte's range */
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        lo = p[0] == 0xE0 ? 0xA0 : 0x80;
        hi = p[0] == 0xED ? 0x9F : 0xBF;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        lo = p[0] == 0xF0 ? 0x90 : 0x80;
        hi = p[0] == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A NUL is outside each of these ranges, so a character cut off by the end of the string is
    // rejected before anything past it is read.
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Keeps the payload bits of the lead byte: 5 for two bytes, 4 for three, 3 for four.
    uint32_t v = p[0] & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; i++)
        v = v << 6 | (p[i] & 0x3F);
    *cp = v;
    return n;
}

void pr_system_text(char *text)
{
    unsigned char *in = (unsigned char *)text, *out = in;
    while (*in) {
        uint32_t cp = 0;
        size_t n = *in >= 0x80 ? utf8_char(in, &cp) : 0;
        if (n > 0 && !(cp >= 0x80 && cp <= 0x9F)) {
            for (size_t i = 0; i < n; i++)
                *out++ = *in++;
            continue;
        }
        if (n > 0 || is_c0_or_del(*in) || (*in >= 0x80 && *in <= 0x9F))
            *out++ = '?';
        else
            *out++ = *in;
        in += n > 0 ? n : 1;
    }
    *out = '\0';
}
