/* The points where a test puts code of its own in place of what the
 * machine does: the clock, the wait, the program's exit, the steps of a
 * save, the close_range call, the line's time limits, the lock wait's
 * grace, and one more line driver (the tests' memory line). Each is one pointer or value in the
 * file that uses it; the shipped program sets none of them, and only the
 * files that hold a point and test code include this header. */
#ifndef PLATFORM_SEAMS_H
#define PLATFORM_SEAMS_H

#include <stddef.h>
#include <stdint.h>

struct line_driver;

/* The clock: the time comes from source instead of the monotonic clock
 * (a virtual clock that moves only when told): the tick it stands at and
 * how far into that tick, in nanoseconds (taken as at most the tick's
 * last one). NULL: the real clock. */
struct clk_reading {
    uint32_t tick;
    uint32_t ns_into_tick;
};
typedef struct clk_reading (*clk_source_fn)(void);
void clk_set_source(clk_source_fn source);

/* The wait: the hook is called instead of sleeping (a scripted session
 * moves its virtual clock and delivers input there). NULL: wt_wait. */
typedef void (*wt_hook_fn)(uint32_t until_tick);
void wt_set_hook(wt_hook_fn hook);

/* The program's exit: called once the line, the console and the node
 * socket are released, in place of exit(); a test's hook does not return
 * to the kit (it throws). NULL: exit. */
typedef void (*dos_exit_hook_fn)(int code);
void dos_set_exit_hook(dos_exit_hook_fn hook);

/* Stands in for the close_range call (one that fails, as on a kernel
 * that lacks it); NULL restores it. */
typedef int (*dos_close_range_fn)(unsigned first, unsigned last, int flags);
void dos_set_close_range(dos_close_range_fn fn);

/* Failures injected into the steps of a save. */
enum sf_step {
    SF_CREATE, /* making the temporary file (or opening the file in place) */
    SF_WRITE,  /* one write call */
    SF_SYNC,   /* flushing the file to disk */
    SF_CLOSE,  /* closing it */
    SF_RENAME, /* the temporary file over the real one */
};
/* Called before every step. Returning an errno value makes the step fail
 * with it; 0 lets it run. For SF_WRITE, size points at the bytes the call
 * would write and the hook may lower it (to at least 1) to make the write
 * a short one; it is NULL for the other steps. */
typedef int (*sf_fault_fn)(enum sf_step step, size_t *size);
/* NULL (the default) lets every step run. */
void sf_set_fault_hook(sf_fault_fn hook);

/* How long a caller may take no byte while bytes wait (a minute). */
void line_set_stall_limit_ms(int ms);
/* TCP keep-alive for connections attached from now on: first probe after
 * idle_s quiet seconds, one every interval_s, and count unanswered probes
 * end the connection. */
void line_set_keepalive(int idle_s, int interval_s, int count);

/* The lock wait's grace after an end was asked (FL_GRACE_MS): tests
 * shorten it; a negative value restores it. */
void fl_set_grace_ms(int ms);

/* One more line mode, after the built-in ones (line_choose finds it by
 * its prefix; a reset of the line resets its state too). A second call
 * replaces the first; NULL removes it. */
void line_add_driver(const struct line_driver *driver);

#endif
