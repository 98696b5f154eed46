/* The one place where the program sleeps.
 *
 * wt_wait flushes the line, lets the sysop console redraw and take its
 * keys, then blocks in poll() on the line and the sysop's terminal until
 * input arrives, a signal comes, or the given tick is due. It returns at
 * once when input is already waiting. Output the line could not yet take
 * goes out as room appears, in the same poll(); when that output would
 * mean a caller who stopped reading, the wait ends then at the latest, so
 * that the supervisor finds the carrier gone. Nothing spins: a loop that
 * waits for a key calls wt_wait(clk_ticks() + 1) between its passes.
 */
#ifndef PLATFORM_WAIT_H
#define PLATFORM_WAIT_H

#include <stdint.h>

void wt_wait(uint32_t until_tick);

/* Tests replace the wait: the hook is called instead of sleeping (a
 * scripted session moves its virtual clock and delivers input there). */
typedef void (*wt_hook_fn)(uint32_t until_tick);
void wt_set_hook(wt_hook_fn hook);

/* Descriptors of another part of the program that the wait sleeps on as
 * well (the node socket). On every wait, before runs after the console's
 * redraw (also when the wait returns at once); fill puts up to room
 * descriptors with their events into fds and returns how many; after
 * poll() woke, ready gets the same descriptors with their revents. When
 * soon_ms (may be NULL) asks for a moment sooner than the wait's end, the
 * poll sleeps no longer than that; ready then runs with no revents, and
 * the wait sleeps on. One source at a time; NULL removes it. */
enum { WT_SOURCE_FDS = 16 };
struct pollfd;
struct wt_source {
    void (*before)(void);
    int (*fill)(struct pollfd *fds, int room);
    void (*ready)(const struct pollfd *fds, int n);
    int (*soon_ms)(void); /* -1: nothing due */
};
void wt_set_source(const struct wt_source *source);

#endif
