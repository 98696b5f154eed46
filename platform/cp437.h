/* CP437, the PC's character set, and the Unicode characters that show
 * it: one table and one UTF-8 encoder for all that turns CP437 into
 * something else (the sysop's console, a caller's line in UTF-8, the
 * poll's outputs, the log). */
#ifndef PLATFORM_CP437_H
#define PLATFORM_CP437_H

#include <stddef.h>
#include <stdint.h>

/* The longest UTF-8 of one CP437 code: every glyph lies below U+10000. */
#define CP437_UTF8_MAX 3

/* The Unicode code point that shows CP437 code c (control codes as their
 * CP437 pictures: 0x01 is U+263A, 0x0D is U+266A ...). */
uint32_t cp437_to_unicode(unsigned char c);
/* The CP437 code whose glyph is code point cp (ASCII as itself); -1 when
 * CP437 has none. */
int cp437_from_unicode(uint32_t cp);
/* Code point cp (below U+10000, as every CP437 glyph and ASCII are) as
 * UTF-8 into out, which has room for CP437_UTF8_MAX bytes; the length. */
size_t cp437_put_utf8(char *out, uint32_t cp);
/* CP437 code c as the UTF-8 of its glyph; the length. */
size_t cp437_to_utf8(unsigned char c, char *out);
/* For a terminal without Unicode: the nearest ASCII character of code c,
 * and the VT100 line-drawing letter of its glyph (ncurses' ACS_ index),
 * 0 when it has none. */
char cp437_ascii(unsigned char c);
char cp437_acs(unsigned char c);

#endif
