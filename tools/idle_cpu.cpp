/* Measures what an idle door costs: waits in the kit's wait loop,
 * wt_wait(clk_ticks() + 1) over and over, for the given seconds (default
 * 10) with no line open and no console, then prints the CPU time the
 * process used (user + system), split into start-up and the loop.
 * With --bare the loop is a plain poll() of one tick instead, to compare
 * with what the kernel alone costs for waking once a tick.
 *
 *   idle_cpu [--bare] [SECONDS]        (built beside the program)
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/wait.h"

static double cpu_ms(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

static double now_s(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    int bare = 0;
    double span = 10.0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--bare") == 0)
            bare = 1;
        else
            span = atof(argv[i]);
    }
    double start_cpu = cpu_ms();
    double t0 = now_s();
    long waits = 0;
    while (now_s() - t0 < span) {
        if (bare)
            poll(NULL, 0, 55);
        else
            wt_wait(clk_ticks() + 1);
        waits++;
    }
    double total = cpu_ms();
    double loop = total - start_cpu;
    printf("%s: waited %.1f s in %ld waits; cpu %.3f ms in all (start-up %.3f ms, loop %.3f ms, "
           "%.1f us a wait)\n",
           bare ? "bare poll" : "wt_wait", span, waits, total, start_cpu, loop,
           waits ? loop * 1e3 / (double)waits : 0.0);
    return 0;
}
