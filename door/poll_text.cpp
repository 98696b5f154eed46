/*
 * Appends a NUL-terminated CP437 text to the caller's string one byte at a time, leaving what the
 * string already holds. The UTF-8, JSON and HTML writers turn each byte into a code point, choose
 * any escape by that code point and share one encoder. The ASCII and CP437 writers stay at one
 * byte in, one byte out.
 */
#include "door/poll_text.h"

#include <stdint.h>

#include "platform/cp437.h"

static void put_utf8(std::string *out, uint32_t cp)
{
    char bytes[CP437_UTF8_MAX];
    out->append(bytes, cp437_put_utf8(bytes, cp));
}

void text_utf8(std::string *out, const char *text)
{
    // Read as unsigned: where char is signed, a byte such as 0xDB would otherwise reach the lookup
    // as a negative number.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        put_utf8(out, cp437_to_unicode(*p));
}

void text_json(std::string *out, const char *text)
{
    out->push_back('"');
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        uint32_t cp = cp437_to_unicode(*p);
        // Only these two need a backslash, since control bytes have already become picture
        // characters.
        if (cp == '"' || cp == '\\')
            out->push_back('\\');
        put_utf8(out, cp);
    }
    out->push_back('"');
}

void text_html(std::string *out, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        uint32_t cp = cp437_to_unicode(*p);
        switch (cp) {
        case '&':
            out->append("&amp;");
            break;
        case '<':
            out->append("&lt;");
            break;
        case '>':
            out->append("&gt;");
            break;
        case '"':
            out->append("&quot;");
            break;
        case '\'':
            out->append("&#39;");
            break;
        default:
            put_utf8(out, cp);
        }
    }
}

void text_ascii(std::string *out, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        out->push_back(*p >= 0x20 && *p < 0x7F ? (char)*p : '?');
}

void text_cp437(std::string *out, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        out->push_back(*p >= 0x20 && *p != 0x7F ? (char)*p : '?');
}
