/* The record each line driver fills in, and the results its operations
 * give. The core (line.cpp) holds the buffers and calls a driver only
 * through this record: whatever differs between drivers is a field here,
 * never a question about which driver is open. Drivers never call back
 * into the core.
 *
 * Received bytes wait in the core's bounded input buffer, transmitted
 * bytes in its transmit buffer, which is handed to the driver's write as
 * one piece. A driver moves bytes between those buffers and its
 * descriptor.
 */
#ifndef PLATFORM_LINE_DRIVER_H
#define PLATFORM_LINE_DRIVER_H

#include <stddef.h>
#include <stdint.h>

struct line_caller;

enum {
    LINE_RX_SIZE = 4096,   /* input buffer: the rest stays in the kernel */
    LINE_TX_SIZE = 16384,  /* transmit buffer: written when full or flushed */
};

/* Results of a driver's read or write besides a byte count. */
enum {
    LINE_GONE = -1,   /* end of file, hang-up, reset: the carrier is gone */
    LINE_AGAIN = -2,  /* nothing to read now, or no room to send */
};

/* One line driver, filled with designated initializers. Operations
 * marked optional may be left out. */
struct line_driver {
    const char *prefix;  /* mode string, or its start up to the ':' */
    /* Checks the mode's argument (after the ':'); left out by modes that
     * take none. */
    int (*valid_arg)(const char *arg) = nullptr;
    /* Opens the line for the argument ("" without one); 0 when usable. */
    int (*open)(const char *arg) = nullptr;
    void (*close)(void) = nullptr;
    /* Optional: the driver's own state as at program load; called with
     * the line closed when the line is reset. */
    void (*reset)(void) = nullptr;
    /* Reads without waiting into buf (at most room bytes): a count
     * (0 when everything read was protocol), LINE_AGAIN or LINE_GONE. */
    long (*read)(unsigned char *buf, size_t room) = nullptr;
    /* One attempt to send, with at most one system call: the count of
     * buf's bytes taken (a driver may keep taken bytes of its own and send
     * them first on later calls, so 0 can mean only those moved),
     * LINE_AGAIN when nothing moved at all, or LINE_GONE when the peer is
     * gone. n may be 0 when holds_output says the driver has bytes of its
     * own to send. */
    long (*write)(const unsigned char *buf, size_t n) = nullptr;
    /* Optional: 1 while the driver keeps bytes of its own to send. */
    int (*holds_output)(void) = nullptr;
    /* Optional: carrier as the line itself reports it (DCD); left out:
     * present while connected. */
    int (*carrier)(void) = nullptr;
    /* Optional: line parameters from the kit's speed code. */
    void (*set_params)(unsigned char code) = nullptr;
    /* DTR low; returns 1 when the connection is now closed for good. */
    int (*hangup)(void) = nullptr;
    /* Optional: DTR high. */
    void (*raise_dtr)(void) = nullptr;
    /* Optional: the descriptor a wait polls for input; left out: none. */
    int (*poll_fd)(void) = nullptr;
    /* Optional: the wait's poll() found poll_fd readable (1) or not (0),
     * so that the next read need not ask the kernel before it reads. */
    void (*input_polled)(int ready) = nullptr;
    /* Optional: the descriptor polled for room to send; left out: poll_fd. */
    int (*poll_out_fd)(void) = nullptr;
    /* Optional: 1 when input waits inside the driver that read would return. */
    int (*has_input)(void) = nullptr;
    /* Optional: 1 while the peer's line ends come as a terminal sends
     * them, with no telnet to fold CR LF into CR: the core then drops a
     * LF right after a CR and takes a lone LF as CR, so that Enter is one
     * key however the client ends its lines. Left out: bytes as they come. */
    int (*bare_line_ends)(void) = nullptr;
    /* 1 when asking for input costs no system call, so the core asks on
     * every status call even while output waits. */
    int cheap_to_ask = 0;
    /* 1 when the carrier can go without waking a poll on the driver's
     * descriptors (DCD on a port opened with CLOCAL): a waiting program
     * must ask again now and then. Left 0, its loss shows as end of file
     * or hang-up and wakes the wait. */
    int carrier_loss_is_silent = 0;
    /* Optional: for a line whose connection says who calls (RLogin's
     * handshake), reads that within timeout_ms before the line is opened
     * and answers it: 0 and *out filled, or -1 and *why. Left out: the
     * line says nothing, a drop file does. */
    int (*read_caller)(const char *arg, int timeout_ms, struct line_caller *out,
                       const char **why) = nullptr;
};

/* bare_line_ends of a line that never speaks telnet. */
inline int line_ends_always_bare(void)
{
    return 1;
}

/* In mode order; the first is the default when no mode is chosen. A
 * test adds one more (seams.h). */
extern const struct line_driver line_stdio_driver;
extern const struct line_driver line_fd_driver;
extern const struct line_driver line_telnet_driver;
extern const struct line_driver line_telnet_passive_driver;
extern const struct line_driver line_connect_driver;
extern const struct line_driver line_serial_driver;
extern const struct line_driver line_rlogin_stdio_driver;
extern const struct line_driver line_rlogin_driver;

#endif
