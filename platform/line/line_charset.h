/* The character set of the caller's terminal, on the line's path.
 *
 * The program speaks CP437, as the PC did: its texts, the local screen,
 * the poll file and the drop files all hold CP437 codes. A caller's
 * terminal of today shows UTF-8 instead, so with LINE_UTF8 every byte
 * that goes out is turned into the character its CP437 code shows, and
 * what the caller types is turned back:
 *   out  0x80-0xFF and the CP437 pictures of 0x01-0x1F and 0x7F become
 *        their characters in UTF-8; the bytes terminals act on (NUL, BEL,
 *        BS, TAB, LF, FF, CR, ESC) and escape sequences (ESC x, ESC [
 *        ... final) go as they are (the kit follows a screen clear's form
 *        feed with the ANSI clear itself, in either set).
 *   in   a character CP437 has at 0x80-0xFF becomes that code; ASCII
 *        stays; other characters and the control pictures are dropped;
 *        bytes that are no UTF-8 (a CP437 terminal's letters, a
 *        character cut short, overlong forms, surrogates) are kept as
 *        the CP437 codes they are, so a caller whose terminal is not set
 *        to UTF-8 loses nothing; a character whose bytes are split
 *        between reads is kept until it is whole.
 * LINE_CP437, the default, passes every byte unchanged both ways.
 *
 * "auto" starts as LINE_CP437 and leaves the choice to the kit, which
 * asks the caller's terminal at start-up and sets what it found.
 *
 * The line's core (line.cpp) runs every byte through here exactly once:
 * output as it is queued, input as it is read from the driver (after the
 * telnet filter).
 */
#ifndef PLATFORM_LINE_CHARSET_H
#define PLATFORM_LINE_CHARSET_H

#include <stddef.h>

enum line_charset { LINE_CP437, LINE_UTF8 };

/* Bytes of a character begun in one read that the next may give back,
 * beyond its own (see lcs_receive). */
enum { LCS_HELD_MAX = 3 };

/* Chooses by name ("cp437", "utf8" or "auto"); 0 when known, -1 when not. */
int line_choose_charset(const char *name);
enum line_charset line_charset(void);
/* 1 when "auto" was chosen: the set is for the kit to find. */
int line_charset_is_auto(void);
/* The set found: from now on bytes go and come in it. */
void line_set_charset(enum line_charset set);
/* Decodes n bytes typed in the set in force, as the line does with what
 * it reads (for bytes read before the set was found), in place in buf of
 * room n + LCS_HELD_MAX; returns how many CP437 codes they gave. */
size_t line_charset_decode(unsigned char *buf, size_t n);

/* ---- for the line's core ---- */

/* Where translated output goes, a piece at a time. */
typedef void (*lcs_sink)(const unsigned char *bytes, size_t n);
/* Sends n bytes through the character set to sink (at once, unchanged,
 * with LINE_CP437). */
void lcs_send(const unsigned char *bytes, size_t n, lcs_sink sink);
/* Decodes the n bytes just read at buf in place; returns how many CP437
 * codes they gave. buf has room for n + LCS_HELD_MAX: the bytes of a
 * character left unfinished by the last read come back in front when
 * they turn out to be no character, so a call may give up to
 * LCS_HELD_MAX more codes than it was given bytes, never more than all
 * the bytes given so far. */
size_t lcs_receive(unsigned char *buf, size_t n);
/* Forgets the start of a character not yet whole (input purged). */
void lcs_forget_input(void);
/* Back to LINE_CP437 with no state (a fresh program). */
void lcs_reset(void);

#endif
