/* The descriptor line that the stdio, fd, telnet, connect and serial
 * drivers share: the caller's input and output descriptors, reading and
 * sending on them, terminals in raw mode, and the one way an inherited
 * descriptor is attached. Only platform/line/line*.cpp include this.
 *
 * Inherited descriptors keep their file status flags: O_NONBLOCK would
 * leak to the board and the shell that share them. Reading without
 * waiting is a poll() with no timeout before each read instead; writing
 * without waiting is send() with MSG_DONTWAIT on a socket, and on a
 * terminal or a pipe a write through a description of the door's own,
 * opened non-blocking (only where that cannot be had is O_NONBLOCK set
 * on the shared one, for the moment of each write).
 *
 * A TCP connection gets keep-alive with short intervals, so that a dead
 * line is a lost carrier within two minutes, and a bound on the bytes it
 * holds unsent, so that a caller who stops reading meets the stall limit
 * as on every other line (an inherited socket's own bound is given back
 * at close).
 */
#ifndef PLATFORM_LINE_FDIO_H
#define PLATFORM_LINE_FDIO_H

#include <stddef.h>

#include "platform/line/line_driver.h"

/* Parses a descriptor number ("0" to "65535", digits only); -1 when bad. */
int line_fdio_parse(const char *arg);
/* 1 when fd is an open descriptor. */
int line_fdio_valid(int fd);

/* Makes in and out the caller's descriptors; owned ones are closed at
 * close. A socket gets its echoes answered at once (no Nagle delay), a
 * TCP one keep-alive as well. */
void line_fdio_attach(int in, int out, int owned);
/* Attaches the inherited descriptor the argument names, for both
 * directions, and puts it in raw mode when it is a terminal; 0 when it
 * is open, -1 when not. */
int line_fdio_attach_inherited(const char *arg);
/* Puts a terminal descriptor in raw mode, remembering its modes; a
 * descriptor that is not a terminal is left alone. */
void line_fdio_make_raw(int fd);
/* The input descriptor, -1 when closed. */
int line_fdio_in(void);

/* The driver operations on the attached descriptors. */
long line_fdio_read(unsigned char *buf, size_t room);
/* The wait's poll() found the input descriptor readable (1) or not (0):
 * the next read after a 1 goes straight to read(). */
void line_fdio_input_polled(int ready);
long line_fdio_write(const unsigned char *buf, size_t n);
int line_fdio_poll_fd(void);
/* The descriptor to poll for room to send. */
int line_fdio_poll_out_fd(void);
/* Gives every terminal made raw its modes back and closes what is owned. */
void line_fdio_close(void);
/* The descriptors' state as at program load (after line_fdio_close): none
 * attached, the keep-alive as by default. */
void line_fdio_reset(void);
/* Shuts a socket down in both directions (the peer sees the end at once,
 * even when the board still holds a copy); a terminal gets its modes
 * back. Returns 1: the connection is closed for good. */
int line_fdio_hangup(void);

/* The record of a driver that is the descriptor line but for its mode,
 * its argument and its open (stdio, fd:N, connect:): every other
 * operation is the one here. */
constexpr struct line_driver line_fdio_driver(const char *prefix,
                                              int (*valid_arg)(const char *arg),
                                              int (*open)(const char *arg),
                                              int (*bare_line_ends)(void))
{
    return {
        .prefix = prefix,
        .valid_arg = valid_arg,
        .open = open,
        .close = line_fdio_close,
        .reset = line_fdio_reset,
        .read = line_fdio_read,
        .write = line_fdio_write,
        .hangup = line_fdio_hangup,
        .poll_fd = line_fdio_poll_fd,
        .input_polled = line_fdio_input_polled,
        .poll_out_fd = line_fdio_poll_out_fd,
        .bare_line_ends = bare_line_ends,
    };
}

#endif
