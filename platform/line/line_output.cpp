/* The caller's line, its output: the transmit buffer, handed to the open
 * driver in large writes, and the caller who stops taking it. */
#include "platform/line/line.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <string.h>

#include "platform/clock.h"
#include "platform/line/line_charset.h"
#include "platform/line/line_driver.h"
#include "platform/line/line_state.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/wait_source.h"

/* Writes never block. What the line does not take waits in the transmit
 * buffer and goes out on later flushes, while the wait polls for room as
 * it polls for input. Only a door whose buffer is full waits for room
 * itself (in line_wait_for_room), watching for signals as the wait does. A
 * caller who takes no byte for stall_ticks while bytes wait is gone: a
 * client that stopped reading must not hold the node. */

/* 1 while bytes wait to go out, in the transmit buffer or in the driver. */
static int output_waits(void)
{
    return line.tx_len > line.tx_head || (line.drv->holds_output && line.drv->holds_output());
}

/* The carrier is gone: what waits to go out reaches nobody. */
static void lose_carrier(void)
{
    line.gone = 1;
    line.blocked = 0;
    line.tx_head = line.tx_len = 0;
}

/* Milliseconds left before waiting output means a caller who stopped
 * reading (on the tick clock, so that scripted runs see it in their own
 * time); the carrier is dropped when none are left. */
static int64_t stall_left_ms(void)
{
    if (clk_ticks() - line.waiting_since >= line.stall_ticks) {
        lose_carrier();
        return 0;
    }
    return clk_ms_until(line.waiting_since + line.stall_ticks);
}

/* One write of the driver: 1 when something moved, 0 when there was no
 * room, -1 when the carrier is gone. */
static int send_some(void)
{
    long n = line.drv->write(line.tx + line.tx_head, line.tx_len - line.tx_head);
    line.writes++;
    if (n == LINE_GONE) {
        lose_carrier();
        return -1;
    }
    if (n == LINE_AGAIN) {
        if (!line.blocked)
            line.waiting_since = clk_ticks();
        line.blocked = 1;
        return 0;
    }
    line.blocked = 0;
    line.tx_head += (size_t)n;
    if (line.tx_head == line.tx_len)
        line.tx_head = line.tx_len = 0;
    return 1;
}

/* Sends until everything is out or the line has no room. */
static void send_what_fits(void)
{
    while (!line.gone && output_waits() && send_some() > 0) {
    }
}

void line_flush(void)
{
    if (!line.drv)
        return;
    if (line.gone) {
        line.tx_head = line.tx_len = 0;
        return;
    }
    send_what_fits();
    if (line.blocked && output_waits())
        stall_left_ms();
}

/* Waits until the line has taken everything (all set) or has room in the
 * transmit buffer; 0 then, -1 when the carrier is gone or a signal asks
 * the program to end (the output is given up: the program is ending).
 * The sysop's keys that come meanwhile may end the program from inside. */
int line_wait_for_room(int all)
{
    for (;;) {
        send_what_fits();
        if (line.gone)
            return -1;
        if (!output_waits() || (!all && (line.tx_head > 0 || line.tx_len < LINE_TX_SIZE)))
            return 0;
        if (sig_pending()) {
            lose_carrier();
            return -1;
        }
        int ms = line_ms_until_stall();
        int fd = line_poll_out_fd();
        if (ms < 0 || fd < 0) { /* the carrier went, or nothing can make room */
            lose_carrier();
            return -1;
        }
        /* The node socket is served meanwhile: an attached sysop sees the
         * screen and the sysop's keys act (wait_source.h). */
        struct pollfd p[2 + WT_SOURCE_FDS] = {{fd, POLLOUT, 0}, {sig_poll_fd(), POLLIN, 0}};
        int side_n = wt_side_fill(p + 2);
        int soon = side_n > 0 ? wt_side_soon_ms() : -1;
        int side_due = soon >= 0 && soon < ms;
        int r = poll(p, (nfds_t)(2 + side_n), side_due ? soon : ms);
        if (r == 0 && !side_due) { /* the whole stall went by without room */
            lose_carrier();
            return -1;
        }
        if (r < 0 && errno != EINTR) {
            lose_carrier();
            return -1;
        }
        if (r > 0 && (p[0].revents & POLLNVAL)) {
            lose_carrier();
            return -1;
        }
        wt_side_ready(p + 2, r >= 0 ? side_n : 0);
    }
}

static void queue(const unsigned char *p, size_t n)
{
    while (n > 0 && line.drv && !line.gone) {
        if (line.tx_len == LINE_TX_SIZE) {
            send_what_fits();
            if (line.tx_len == LINE_TX_SIZE && line.tx_head == 0 && line_wait_for_room(0) != 0)
                return;
            if (line.tx_head > 0) { /* what went out makes room at the front */
                memmove(line.tx, line.tx + line.tx_head, line.tx_len - line.tx_head);
                line.tx_len -= line.tx_head;
                line.tx_head = 0;
            }
            continue;
        }
        size_t room = LINE_TX_SIZE - line.tx_len;
        size_t take = n < room ? n : room;
        memcpy(line.tx + line.tx_len, p, take);
        line.tx_len += take;
        p += take;
        n -= take;
    }
}

void line_drop_if_stalled(void)
{
    if (line.drv && !line.gone && line.blocked && output_waits())
        lose_carrier();
}

int line_poll_out_fd(void)
{
    if (!line.drv || line.gone || !output_waits())
        return -1;
    if (line.drv->poll_out_fd)
        return line.drv->poll_out_fd();
    return line.drv->poll_fd ? line.drv->poll_fd() : -1;
}

int line_ms_until_stall(void)
{
    if (!line.drv || line.gone || !line.blocked || !output_waits())
        return -1;
    int64_t left = stall_left_ms();
    return left > INT_MAX ? INT_MAX : (int)left;
}

void line_set_stall_limit_ms(int ms)
{
    /* Whole ticks, rounded up: never shorter than asked. */
    line.stall_ticks = (uint32_t)(((int64_t)ms * 1193180 + 65536000 - 1) / 65536000);
}

void line_tx(int port, unsigned char b)
{
    (void)port;
    line.calls.tx++;
    lcs_send(&b, 1, queue);
}

void line_tx_buf(int port, const void *bytes, size_t n)
{
    (void)port;
    line.calls.tx += (int)n;
    lcs_send(static_cast<const unsigned char *>(bytes), n, queue);
}

uint64_t line_write_calls(void)
{
    return line.writes;
}

const unsigned char *line_unsent(size_t *n)
{
    *n = line.tx_len - line.tx_head;
    return line.tx + line.tx_head;
}
