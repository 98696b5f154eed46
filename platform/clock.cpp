#include "platform/clock.h"

#include <time.h>

#include "platform/seams.h"

/* The PC timer ran at 1193180 Hz and ticked every 65536 counts. Ticks are
 * counted here from the monotonic clock's zero: tick n begins at
 * n * 65536e9 / 1193180 nanoseconds. Products are taken in 128 bits so
 * that neither direction overflows. */
enum : uint64_t { PIT_HZ = 1193180, COUNTS_PER_TICK = 65536, NS_PER_S = 1000000000 };

/* A test's clock, in place of the monotonic one; none in the shipped
 * program. */
static clk_source_fn tick_source;

void clk_set_source(clk_source_fn source)
{
    tick_source = source;
}

static uint64_t monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * NS_PER_S + (uint64_t)ts.tv_nsec;
}

static uint64_t tick_of_ns(uint64_t ns)
{
    return (uint64_t)((unsigned __int128)ns * PIT_HZ / ((unsigned __int128)COUNTS_PER_TICK * NS_PER_S));
}

/* The first nanosecond of tick n (rounded up). */
static uint64_t ns_of_tick(uint64_t n)
{
    unsigned __int128 num = (unsigned __int128)n * COUNTS_PER_TICK * NS_PER_S;
    return (uint64_t)((num + PIT_HZ - 1) / PIT_HZ);
}

/* Where the test's clock stands: its tick, and how far into it (at most
 * to the tick's last nanosecond). */
static struct clk_reading read_source(void)
{
    struct clk_reading r = tick_source();
    uint64_t tick_ns = ns_of_tick(r.tick + 1ull) - ns_of_tick(r.tick);
    if (r.ns_into_tick >= tick_ns)
        r.ns_into_tick = (uint32_t)(tick_ns - 1);
    return r;
}

uint32_t clk_ticks(void)
{
    if (tick_source)
        return tick_source().tick;
    return (uint32_t)tick_of_ns(monotonic_ns());
}

/* The 32-bit count wraps (after about seven years); a tick up to half the
 * range ahead counts as future, anything else as reached.
 *
 * On a test's clock the answer is the real time that many ticks would
 * take: a wait that nobody hooked then still sleeps instead of spinning,
 * although that clock will not move by itself. */
int64_t clk_ms_until(uint32_t tick)
{
    if (tick_source) {
        struct clk_reading now = read_source();
        int32_t ahead = (int32_t)(tick - now.tick);
        if (ahead <= 0)
            return 0;
        uint64_t ns = ns_of_tick((uint64_t)ahead) - now.ns_into_tick;
        return (int64_t)((ns + 999999) / 1000000);
    }
    uint64_t now_ns = monotonic_ns();
    uint64_t now_tick = tick_of_ns(now_ns);
    int32_t ahead = (int32_t)(tick - (uint32_t)now_tick);
    if (ahead <= 0)
        return 0;
    uint64_t start_ns = ns_of_tick(now_tick + (uint64_t)ahead);
    if (start_ns <= now_ns)
        return 0;
    return (int64_t)((start_ns - now_ns + 999999) / 1000000);
}

/* Now in nanoseconds on the clock's own scale: a test's clock counts
 * from tick 0 of a 64-bit count whose low 32 bits are its tick, which
 * keeps the tick found below right across the 32-bit wrap. */
static uint64_t now_ns(void)
{
    if (tick_source) {
        struct clk_reading now = read_source();
        return ns_of_tick(now.tick) + now.ns_into_tick;
    }
    return monotonic_ns();
}

/* The tick in progress has partly gone: counting whole ticks from it
 * would cut a wait short by up to one tick. The answer is the tick whose
 * first nanosecond is the first at or after now + ms. */
uint32_t clk_tick_after_ms(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    uint64_t target = now_ns() + (uint64_t)ms * 1000000;
    uint64_t tick = tick_of_ns(target);
    if (ns_of_tick(tick) < target)
        tick++;
    return (uint32_t)tick;
}
