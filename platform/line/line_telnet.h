/* The telnet filter of the telnet:N line, on its own for tests and fuzzing.
 *
 * In: IAC IAC is one 0xFF; other commands, option negotiations and
 * sub-negotiations are removed, whatever the read boundaries; CR NUL and
 * CR LF become CR. Sub-negotiations are skipped, never stored, so an
 * endless one costs no memory. Out: 0xFF is doubled.
 *
 * Negotiation: the door offers WILL ECHO and WILL SUPPRESS-GO-AHEAD (the
 * caller's terminal stops echoing locally and sends each key at once),
 * agrees to ECHO, SUPPRESS-GO-AHEAD and BINARY on its side and to
 * SUPPRESS-GO-AHEAD and BINARY on the peer's, and refuses everything
 * else. Only requests that change an option's state are answered, so no
 * two ends can loop.
 */
#ifndef PLATFORM_LINE_TELNET_H
#define PLATFORM_LINE_TELNET_H

#include <stddef.h>

enum { LINE_TN_REPLY_MAX = 512 };

/* Starts a new session: ground state, all options off, no replies queued. */
void line_tn_reset(void);
/* Makes the session passive (after reset): requests are removed but never
 * answered, and until the peer sends a telnet command (IAC and a byte of
 * 236 or more) its line ends pass unchanged, a byte after 0xFF that is no
 * command is kept as data, and 0xFF is not doubled out. */
void line_tn_set_passive(void);
/* 1 once the peer has sent a telnet command. */
int line_tn_peer_speaks_telnet(void);
/* 1 when 0xFF must be doubled out: always, or on a passive session once
 * the peer speaks telnet. */
int line_tn_doubles_iac(void);
/* Queues the door's opening offer (IAC WILL ECHO, IAC WILL SGA). */
void line_tn_offer(void);
/* Filters n received bytes into out, which has room for n (the filter
 * never adds bytes); returns the count written. Answers to the peer's
 * requests are queued (dropped when LINE_TN_REPLY_MAX bytes wait). */
size_t line_tn_input(const unsigned char *in, size_t n, unsigned char *out);
/* 1 while answers wait to be sent. */
int line_tn_replies_waiting(void);
/* Moves queued answers into out (at most room bytes); returns the count. */
size_t line_tn_take_replies(unsigned char *out, size_t room);
/* Copies n bytes into out (room for 2n) with 0xFF doubled; returns the count. */
size_t line_tn_escape(const unsigned char *in, size_t n, unsigned char *out);

#endif
