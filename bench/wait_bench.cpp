/* What waiting costs a process: the CPU time of one that does nothing but
 * wait in the platform's wait loop, wt_wait(clk_ticks() + 1) over and over,
 * for 10 s (no line, no console), beside a bare poll() of one tick for the
 * kernel's own cost of waking once a tick.
 *
 *   wait_bench [SECONDS]
 */
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "bench/bench_util.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

double cpu_us(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
           (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

/* CPU milliseconds of seconds spent in the loop; waits counts its turns. */
double loop_ms(double seconds, bool bare, long *waits)
{
    double c0 = cpu_us(), t0 = bench_now_us();
    *waits = 0;
    while (bench_now_us() - t0 < seconds * 1e6) {
        if (bare)
            poll(nullptr, 0, 55);
        else
            wt_wait(clk_ticks() + 1);
        ++*waits;
    }
    return (cpu_us() - c0) / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    long waits = 0, bare_waits = 0;
    double ms = loop_ms(seconds, false, &waits);
    double bare = loop_ms(1.0, true, &bare_waits);
    bench_figure(bench_fmt("idle: process in the wait loop, %.0f s", seconds).c_str(),
                 bench_fmt("%.3f ms CPU (%.4f%% of a core), %ld waits", ms,
                           ms / (seconds * 1e3) * 100.0, waits),
                 "< 5 ms (0.05% of a core)", ms < 5.0 * seconds / 10.0);
    printf("  (a bare poll() of one tick: %.1f us CPU a wake-up, %ld wake-ups in 1 s)\n",
           bare_waits ? bare * 1e3 / (double)bare_waits : 0.0, bare_waits);
    return 0;
}
