/* Private part of the line: the record each driver fills in, and the
 * helpers the drivers share. Only platform/line*.cpp include this.
 *
 * line.cpp owns the buffers: received bytes wait in a bounded input
 * buffer, transmitted bytes in a transmit buffer that is handed to the
 * driver's write in one piece. A driver only moves bytes between those
 * buffers and its descriptor.
 */
#ifndef PLATFORM_LINE_INTERNAL_H
#define PLATFORM_LINE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

enum {
    LINE_RX_SIZE = 4096,   /* input buffer: the rest stays in the kernel */
    LINE_TX_SIZE = 16384,  /* transmit buffer: written when full or flushed */
};

/* Results of a driver's read besides a byte count. */
enum {
    LINE_GONE = -1,   /* end of file, hang-up, reset: the carrier is gone */
    LINE_AGAIN = -2,  /* nothing to read now */
};

/* One line driver, as a record of its operations. Optional operations
 * are NULL. */
struct line_driver {
    const char *prefix;  /* mode string, or its start up to the ':' */
    /* Opens the line for the mode's argument (after the ':'); 0 when usable. */
    int (*open)(const char *arg);
    void (*close)(void);
    /* Reads without waiting into buf (at most room bytes): a count
     * (0 when everything read was protocol), LINE_AGAIN or LINE_GONE. */
    long (*read)(unsigned char *buf, size_t room);
    /* Sends n bytes (n may be 0: send what the driver itself holds),
     * waiting for room; 0 when sent, -1 when the peer is gone. */
    int (*write)(const unsigned char *buf, size_t n);
    /* Carrier as the line itself reports it (DCD); NULL: present. */
    int (*carrier)(void);
    void (*set_params)(unsigned char code);
    /* DTR low; returns 1 when the connection is now closed for good. */
    int (*hangup)(void);
    void (*raise_dtr)(void);
    int (*poll_fd)(void);
    /* 1 when input waits inside the driver that read would return. */
    int (*has_input)(void);
};

extern const struct line_driver line_stdio_driver;
extern const struct line_driver line_fd_driver;
extern const struct line_driver line_telnet_driver;
extern const struct line_driver line_connect_driver;
extern const struct line_driver line_serial_driver;
extern const struct line_driver line_memory_driver;

/* Counts one write system call on the caller's output. */
void line_count_write(void);
/* Marks the carrier gone until the line is released. */
void line_lost(void);
/* Releases the line and forgets the mode and every count (line_mem_reset). */
void line_reset_state(void);
/* The transmit buffer's unsent bytes while the memory line is open. */
const unsigned char *line_pending_tx(size_t *n);

/* Descriptor helpers shared by the descriptor drivers (line_fd.cpp). */
long line_fd_read(int fd, unsigned char *buf, size_t room);
int line_fd_write(int fd, int is_socket, const unsigned char *buf, size_t n);
/* Puts a terminal descriptor in raw mode, remembering its modes; a
 * descriptor that is not a terminal is left alone. */
void line_fd_make_raw(int fd);
/* Gives every terminal made raw its modes back. */
void line_fd_restore_terminals(void);
/* Parses a descriptor number ("0" to "65535", digits only); -1 when bad. */
int line_parse_fd(const char *arg);

#endif
