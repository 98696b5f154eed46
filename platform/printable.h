/* Text from outside (a caller's name, a path, a message that carries
 * them) made fit to print on a terminal or in a log line: no control
 * character of any kind reaches either raw. The controls are C0
 * (0x00-0x1F), DEL, and C1 (0x80-0x9F): an xterm in an 8-bit locale
 * takes 0x9B for CSI and 0x9D for OSC (which sets its title), and one in
 * a UTF-8 locale takes the characters U+0080-U+009F the same way. Every
 * control becomes '?', as one.
 *
 * Two kinds of text: CP437 (what callers type and drop files hold),
 * which comes out as UTF-8, each code as the character the PC showed;
 * and text in the system's own encoding (paths, the log's messages),
 * which keeps its bytes but for the controls. */
#ifndef PLATFORM_PRINTABLE_H
#define PLATFORM_PRINTABLE_H

#include <stddef.h>

/* CP437 text as UTF-8 into out (room bytes, room > 0; CP437_UTF8_MAX
 * bytes a code at the most): the control codes
 * C0 and DEL as '?', every other code as the PC's character. Never cuts
 * a character: what does not fit whole is left off. Returns the length
 * written (a NUL follows it). */
size_t pr_cp437_to_utf8(char *out, size_t room, const char *text);

/* Text in the system's encoding made printable in place: C0 and DEL as
 * '?'; a UTF-8 character as it is, unless it is a C1 control, which
 * becomes one '?'; a byte of 0x80-0x9F that is not part of a UTF-8
 * character as '?'; any other byte as it is (a Latin-1 name still shows
 * on a Latin-1 terminal). The text never grows. */
void pr_system_text(char *text);

#endif
