/* What the line's core files share (line.cpp: the mode, the input and
 * the FOSSIL calls; line_output.cpp: the transmit buffer and the stall):
 * the line's one state record. Only these two include it. */
#ifndef PLATFORM_LINE_LINE_STATE_H
#define PLATFORM_LINE_LINE_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "platform/line/line.h"
#include "platform/line/line_core.h"

enum { MODE_MAX = 256 };

/* A caller who takes nothing for this long while bytes wait is gone: a
 * minute, well inside the kit's inactivity limit (200 s by default), and
 * longer than any client pauses its reading by itself. */
static const uint32_t STALL_TICKS = 1093; /* 60 s at 18.2 ticks a second */

struct line_state {
    char mode[MODE_MAX];                /* chosen mode string */
    const struct line_driver *chosen;   /* driver of that mode */
    const char *arg;                    /* inside mode, after the ':' */
    int mode_chosen;

    const struct line_driver *drv;      /* open driver, NULL when closed */
    int gone;                           /* carrier lost (sticky until deinit) */
    int held;                           /* input waits: the program has no room */

    unsigned char rx[LINE_RX_SIZE];
    size_t rx_head, rx_tail;
    int after_cr;                       /* the last byte read on a bare line was CR */
    int just_readable;                  /* the wait found input and no hang-up */
    int drained;                        /* the last read found nothing ... */
    int64_t drained_at;                 /* ... at this time (ns) */
    unsigned char tx[LINE_TX_SIZE];
    size_t tx_head, tx_len;             /* unsent bytes: tx[tx_head..tx_len) */
    int blocked;                        /* the last send found no room */
    uint32_t waiting_since;             /* tick since which the line took nothing */
    uint32_t stall_ticks = STALL_TICKS; /* no progress for this long: the caller is gone */

    uint64_t writes;
    struct line_call_counts calls;
    pid_t owner;                        /* process that opened the line */
    int exit_handler;
};

extern struct line_state line;

/* Waits until the line has taken everything (all set) or has room in the
 * transmit buffer; 0 then, -1 when the carrier is gone or a signal asks
 * the program to end. */
int line_wait_for_room(int all);

#endif
