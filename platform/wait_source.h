/* What every wait of the program serves besides its own descriptors.
 *
 * The program sleeps in wt_wait (wait.h), and also inside two operations
 * that cannot go on until something outside lets them: output waiting
 * for room on the caller's line (line.cpp), a save waiting for a lock
 * (filelock.cpp). A caller who stops reading or a node that holds the
 * lock keeps the program in those for long, so they serve what wt_wait
 * serves of the rest of the program: the source's descriptors (the node
 * socket: an attached sysop's screen and keys, `nodes`), and the kit's
 * keys hook, which acts at once on the sysop's keys that came meanwhile.
 *
 * The registry lives here, below the line and the lock, so that neither
 * includes the wait, the node socket or the kit: those register into it.
 */
#ifndef PLATFORM_WAIT_SOURCE_H
#define PLATFORM_WAIT_SOURCE_H

/* Descriptors of another part of the program that the waits sleep on as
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
const struct wt_source *wt_current_source(void);

/* The source inside another wait. wt_side_fill runs before and puts the
 * descriptors into fds (at most WT_SOURCE_FDS; 0 without a source);
 * wt_side_soon_ms is the source's moment (-1: none); wt_side_ready hands
 * it what poll() said, then the sysop's keys to the keys hook. A wait
 * that cannot poll for them (the lock wait, blocked in the lock call)
 * calls wt_side_serve on each of its turns: the same without sleeping. */
int wt_side_fill(struct pollfd *fds);
int wt_side_soon_ms(void);
void wt_side_ready(const struct pollfd *fds, int n);
void wt_side_serve(void);

/* Called by the other waits at each turn, to take the sysop's keys that
 * are waiting (the kit acts on those it can act on there); it looks at
 * the keyboard itself. It may end the program; it may also return with
 * keys still queued, for the next supervisor pass. */
typedef void (*wt_keys_fn)(void);
void wt_set_side_keys(wt_keys_fn keys);

/* Neither a source nor side keys, as at load. */
void wt_reset_sources(void);

#endif
