/* The caller's line, offered to the kit as the FOSSIL serial driver was:
 * initialise (answering 0x1954), line parameters, transmit, receive,
 * status, DTR, purge, de-initialise.
 *
 * One driver serves the call, chosen at start by a mode string:
 *   stdio               caller on fd 0 (in) and fd 1 (out); a terminal is put
 *                       in raw mode for the call and restored at exit
 *   fd:N                caller on inherited descriptor N, bytes unchanged
 *                       (but for line ends, below)
 *   telnet:N            as fd:N, speaking telnet (IAC doubled out; commands,
 *                       options and sub-negotiations removed in; CR NUL and
 *                       CR LF in become CR)
 *   telnet-passive:N    as telnet:N, but for a connection on which the board
 *                       may do the telnet itself (DOOR32.SYS comm type 2):
 *                       no negotiation of its own, commands that arrive
 *                       removed, IAC doubled and CR NUL / CR LF folded only
 *                       once the peer has sent a telnet command
 *   connect:HOST:PORT   the door connects to a TCP port the board listens on
 *   connect:PATH        ... or to a Unix socket (PATH contains a '/')
 *   serial:DEVICE       a serial port through termios (carrier from DCD)
 *   rlogin, rlogin:N    a door server's caller on an RLogin connection
 *                       (standard I/O, or inherited descriptor N): the
 *                       handshake says who calls (line_read_caller); then
 *                       bytes unchanged but for the window-size messages
 *                       taken out of the caller's stream
 *
 * On the lines that do not speak telnet (fd:N, connect:, serial:, and
 * telnet-passive:N until the peer sends a telnet command), Enter is one
 * CR however the caller's client ends its lines: a LF right after a CR is
 * dropped, and a lone LF is taken as CR.
 *
 * Carrier is present while the peer is connected; end of file, hang-up, a
 * write to a closed peer, a TCP connection found dead by keep-alive, or a
 * caller who takes no byte for a minute while bytes wait, mean it is gone.
 * Transmitted bytes are gathered and written in large writes: when the
 * buffer fills, on line_flush() (which the wait calls before it sleeps)
 * and at de-initialise/exit. No write blocks: what the line does not take
 * waits in the 16 KiB transmit buffer, and the wait polls for room as it
 * polls for input. Only a transmit into a full buffer waits for room, and
 * gives up (the carrier taken as lost) when a signal asks the program to
 * end. SIGPIPE never ends the program.
 *
 * The port argument of the FOSSIL calls is accepted and ignored: there is
 * one line.
 */
#ifndef PLATFORM_LINE_H
#define PLATFORM_LINE_H

#include <stddef.h>
#include <stdint.h>

enum {
    LINE_FOSSIL_OK = 0x1954,      /* answer of a successful initialise */
    LINE_ST_CARRIER = 0x0080,     /* status: carrier detect (AL bit 7) */
    LINE_ST_DATA_READY = 0x0100,  /* status: a received byte waits (AH bit 0) */
};

/* Chooses the driver by mode string; 0 when the mode is known, -1 when
 * not. Nothing is opened yet. Without a call the mode is "stdio". */
int line_choose(const char *mode);
/* 1 when a mode was chosen explicitly with line_choose (the command line's
 * --line), 0 when the default stands. */
int line_mode_chosen(void);
const char *line_mode(void);
/* What a line's connection tells of its caller before the call (RLogin's
 * handshake); the texts live as long as the program. */
struct line_caller {
    const char *client_user;  /* the client's user: a password, or the caller */
    const char *server_user;  /* the server's user: the caller, often "[TAG]name" */
    const char *terminal;     /* terminal type and speed, "ansi-bbs/38400" */
    const char *peer;         /* where it came from: "127.0.0.1", "::1", "local"; "" unknown */
};
/* 1 when the chosen line says who calls, so the call has no drop file. */
int line_tells_caller(void);
/* Reads what the chosen line says of its caller, waiting at most
 * timeout_ms (0: the line's own limit), and answers it as the protocol
 * wants: 0 and *out filled, or -1 and *why (a short phrase for the log)
 * when the connection said nothing usable. Nothing more is read than the
 * handshake's bound. */
int line_read_caller(int timeout_ms, struct line_caller *out, const char **why);
/* 1 when descriptor fd is an open socket. */
int line_fd_is_socket(int fd);
/* 1 when descriptor fd is a terminal (a board's pseudo-terminal). */
int line_fd_is_terminal(int fd);
/* The line-parameter code (for line_set_params) of a speed in bits per
 * second; 0 for a speed that has none. */
unsigned char line_speed_code(unsigned long baud);

/* FOSSIL 0x04: opens the chosen driver. Returns LINE_FOSSIL_OK when the
 * line is usable, anything else when it is not (errno then says why, 0
 * when nothing more is known). */
int line_init(int port);
/* FOSSIL 0x00: line parameters from the speed code (only the serial
 * driver acts on it). */
void line_set_params(int port, unsigned char code);
/* FOSSIL 0x01: queue one byte for sending. */
void line_tx(int port, unsigned char b);
/* Queues many bytes; the same as line_tx for each. */
void line_tx_buf(int port, const void *bytes, size_t n);
/* FOSSIL 0x02: takes one received byte (call after status says data
 * ready); 0 when none. */
unsigned char line_rx(int port);
/* FOSSIL 0x03: LINE_ST_CARRIER and LINE_ST_DATA_READY bits. Never blocks;
 * reads what the peer has sent without waiting. (While sent bytes wait in
 * the transmit buffer, a descriptor found empty is asked again only after
 * a millisecond or so, so that a door pouring out a file does not spend
 * its time asking; a flush, as every wait does, ends that.) */
unsigned line_status(int port);
/* FOSSIL 0x06: 0 lowers DTR (hangs up: on a serial port DTR drops, on the
 * other drivers the connection is closed), 1 raises it. Queued bytes are
 * flushed first. A socket is shut down in both directions; on stdio a
 * terminal gets its modes back and nothing more is sent (descriptors 0
 * and 1 stay open); either way the carrier is gone from then on. */
void line_dtr(int port, int up);
/* FOSSIL 0x0A: throws away received bytes not yet taken. */
void line_purge_input(int port);
/* FOSSIL 0x05: flushes and releases the line (a terminal gets its modes
 * back). Safe to call when not initialised. */
void line_deinit(int port);

/* The call is being ended while the caller takes nothing (the last write
 * found no room): what waits to go out is dropped and the carrier taken
 * as gone, so that the hang-up does not wait out the stall. Does nothing
 * while the line takes what it is given. */
void line_drop_if_stalled(void);
/* Writes out what the line takes of the queued bytes now, without waiting. */
void line_flush(void);
/* Descriptor the wait should poll for input, -1 when none. */
int line_poll_fd(void);
/* The events the wait's poll() found on line_poll_fd() (0: none): after
 * input, the next status reads without asking the kernel first. */
void line_polled(int revents);
/* Descriptor the wait should poll for room to send, -1 while no bytes
 * wait to go out. */
int line_poll_out_fd(void);
/* Milliseconds before bytes waiting to go out mean a caller who stopped
 * reading (the carrier is then gone), -1 while none wait. */
int line_ms_until_stall(void);
/* 1 when the carrier of the open line can go without waking a wait (a
 * serial port's DCD), so a waiting program must look again now and
 * then; 0 when its loss wakes the wait by itself (end of file, hang-up). */
int line_carrier_loss_is_silent(void);
/* 1 when received bytes are already buffered inside the driver (so the
 * wait must not sleep). */
int line_has_buffered_input(void);
/* 1 while the program has no room for more input: received bytes wait on
 * the line (status still reports them), and neither they nor new ones
 * wake a wait (line_has_buffered_input is 0, line_poll_fd -1); 0 when it
 * has room again. Released with the line. */
void line_hold_input(int hold);
/* 1 once the line has been initialised and not yet released. */
int line_is_open(void);

/* Write system calls made on the caller's output so far (all drivers). */
uint64_t line_write_calls(void);

/* 1 when standard input and output could carry someone typing and
 * reading: a terminal, a socket or a pipe (not /dev/null, a file, or
 * nothing). */
int line_stdio_is_interactive(void);
/* 1 when terminal descriptor fd is the same device as the line of this
 * mode string (as line_mode gives it): stdio's descriptors 0 and 1, the
 * descriptor of fd:N or telnet:N, the device of serial:DEVICE. */
int line_is_callers_device(int fd, const char *mode);
/* 1 when descriptor fd leads to the caller by any road: the chosen mode's
 * descriptors or device, or the line's own descriptor once open. The log
 * asks it of standard error (log_set_stderr_test). */
int line_leads_to(int fd);

#endif
