#include "platform/program/wait.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/seams.h"
#include "platform/signals.h"

static wt_hook_fn wait_hook;
static uint32_t waits_begun;

uint32_t wt_waits(void)
{
    return waits_begun;
}

void wt_set_hook(wt_hook_fn hook)
{
    wait_hook = hook;
}

/* The poll() time-out for a wait until the tick: at least 1 ms while the
 * tick is still ahead (a time-out of 0 would turn a waiting loop into a
 * spin), 0 once it has begun. */
static int timeout_ms(uint32_t until_tick)
{
    if ((int32_t)(until_tick - clk_ticks()) <= 0)
        return 0;
    int64_t ms = clk_ms_until(until_tick);
    if (ms < 1)
        return 1;
    if (ms > INT_MAX)
        return INT_MAX;
    return (int)ms;
}

/* The poll() time-out: until the tick, and no later than the moment
 * output that waits would mean a caller who stopped reading. */
static int timeout_for(uint32_t until_tick)
{
    int ms = timeout_ms(until_tick);
    int stall = line_ms_until_stall();
    return stall >= 0 && stall < ms ? stall : ms;
}

void wt_wait(uint32_t until_tick)
{
    waits_begun++;
    if (wait_hook) {
        wait_hook(until_tick);
        return;
    }
    line_flush();
    con_refresh();
    const struct wt_source *wait_source = wt_current_source();
    if (wait_source && wait_source->before)
        wait_source->before();

    /* Each turn sends what the line now has room for; anything else that
     * wakes the poll (input, a signal, the console, a source, the time)
     * ends the wait. */
    for (;;) {
        if (sig_pending() || line_has_buffered_input() || kbd_hit())
            return;
        struct pollfd fds[4 + WT_SOURCE_FDS];
        int n = 0, line_slot = -1, con_slot = -1, out_slot = -1;
        int line_fd = line_poll_fd();
        if (line_fd >= 0) {
            line_slot = n;
            fds[n++] = {line_fd, POLLIN, 0};
        }
        int out_fd = line_poll_out_fd();
        if (out_fd >= 0) {
            out_slot = n;
            fds[n++] = {out_fd, POLLOUT, 0};
        }
        int con_fd = con_poll_fd();
        if (con_fd >= 0) {
            con_slot = n;
            fds[n++] = {con_fd, POLLIN, 0};
        }
        int sig_fd = sig_poll_fd();
        if (sig_fd >= 0)
            fds[n++] = {sig_fd, POLLIN, 0};
        int source_slot = n, source_n = 0;
        if (wait_source && wait_source->fill) {
            source_n = wait_source->fill(fds + n, WT_SOURCE_FDS);
            if (source_n < 0 || source_n > WT_SOURCE_FDS)
                source_n = 0;
            n += source_n;
        }
        for (int i = 0; i < n; i++)
            fds[i].revents = 0;

        int timeout = timeout_for(until_tick);
        int soon = source_n > 0 && wait_source->soon_ms ? wait_source->soon_ms() : -1;
        int source_due = soon >= 0 && soon < timeout;
        if (source_due)
            timeout = soon;
        int r = poll(fds, (nfds_t)n, timeout);
        if (line_slot >= 0 && r >= 0)
            line_polled(fds[line_slot].revents);
        if (r == 0 && source_due) {
            /* The source's moment, not the caller's: its work, and sleep on. */
            wait_source->ready(fds + source_slot, source_n);
            if (timeout_ms(until_tick) == 0)
                return;
            continue;
        }
        if (r <= 0)
            return; /* time is up, or a signal (EINTR): back to the caller */
        if (con_slot >= 0 && fds[con_slot].revents != 0)
            con_read_keys();
        if (source_n > 0 && wait_source->ready)
            wait_source->ready(fds + source_slot, source_n);
        if (out_slot < 0 || fds[out_slot].revents != POLLOUT || r > 1)
            return;
        line_flush(); /* only room to send woke it: send, and sleep on */
        if (timeout_ms(until_tick) == 0)
            return;
    }
}
