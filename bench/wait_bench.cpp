/* What waiting costs a process: the CPU time of one that does nothing but
 * wait in the platform's wait loop for 10 s (no line, no console):
 *   tick by tick   wt_wait(clk_ticks() + 1) over and over: a wake-up a tick
 *   a second       wt_wait(clk_ticks() + 18): the longest od_get_key's loop
 *                  sleeps between supervisor passes when nothing is due
 * beside a bare poll() of one tick for as long, the kernel's own cost of
 * the same wake-ups: the floor no loop that wakes a tick can go below.
 *
 *   wait_bench [SECONDS]
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "bench/bench_util.h"
#include "platform/clock.h"
#include "platform/program/wait.h"

namespace {

enum loop_kind { TICK, SECOND, BARE_TICK };

double cpu_us(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
           (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

/* CPU milliseconds of seconds spent in the loop; waits counts its turns. */
double loop_ms(double seconds, loop_kind kind, long *waits)
{
    double c0 = cpu_us(), t0 = bench_now_us();
    *waits = 0;
    while (bench_now_us() - t0 < seconds * 1e6) {
        if (kind == BARE_TICK)
            poll(nullptr, 0, 55);
        else
            wt_wait(clk_ticks() + (kind == TICK ? 1 : 18));
        ++*waits;
    }
    return (cpu_us() - c0) / 1e3;
}

void report(const char *what, double seconds, double ms, long waits)
{
    double budget = 5.0 * seconds / 10.0; /* 5 ms in 10 s: 0.05% of a core */
    bench_figure(bench_fmt("%s, %.0f s", what, seconds).c_str(),
                 bench_fmt("%.3f ms CPU (%.4f%%), %ld waits", ms, ms / (seconds * 1e3) * 100.0,
                           waits),
                 "< 5 ms in 10 s", ms < budget);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    long waits = 0;
    double ms = loop_ms(seconds, SECOND, &waits);
    report("idle: wait loop, a second a wait", seconds, ms, waits);
    double tick_ms = loop_ms(seconds, TICK, &waits);
    long tick_waits = waits;
    report("idle: wait loop, a tick a wait", seconds, tick_ms, tick_waits);
    double bare_ms = loop_ms(seconds, BARE_TICK, &waits);
    bench_note(bench_fmt("idle: bare poll() a tick, %.0f s (the kernel's floor)", seconds).c_str(),
               bench_fmt("%.3f ms CPU, %ld wake-ups, %.1f us a wake-up", bare_ms, waits,
                         waits ? bare_ms * 1e3 / (double)waits : 0.0));
    bench_note("idle: wait loop a tick a wait, against the floor",
               bench_fmt("%.2f x (%.1f us a wake-up more than the bare poll)",
                         bare_ms > 0 ? tick_ms / bare_ms : 0.0,
                         tick_waits && waits ? tick_ms * 1e3 / (double)tick_waits -
                                                   bare_ms * 1e3 / (double)waits
                                             : 0.0));
    return 0;
}
