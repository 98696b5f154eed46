/* od_sleep: the door's idle, a wait that the supervisor keeps running
 * through and that a key or a hot key ends. */
#include "kit/od_kit.h"

#include "kit/od_io.h"
#include "kit/od_state.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "platform/program/wait.h"

/* A day at most: far beyond any wait a door means, and short of the
 * half of the tick count's range that counts as the future. */
static const long SLEEP_MAX_MS = 24L * 3600 * 1000;

static int woken(unsigned hot_before)
{
    if (sys.hot_key_count != hot_before)
        return 2;
    return io.b_head != io.b_tail ? 1 : 0;
}

int od_sleep(long ms)
{
    if (!sys.inited)
        od_init();
    unsigned hot_before = sys.hot_key_count;
    kernal_pass();
    if (ms <= 0 || woken(hot_before)) {
        line_flush();
        con_refresh();
        return woken(hot_before);
    }
    /* Counted from now, not from the start of the tick in progress, part
     * of which has gone: the wait is never cut short. */
    uint32_t until = clk_tick_after_ms(ms < SLEEP_MAX_MS ? ms : SLEEP_MAX_MS);
    for (;;) {
        uint32_t next = kernal_next_due();
        wt_wait((int32_t)(next - until) < 0 ? next : until);
        kernal_pass();
        int why = woken(hot_before);
        if (why)
            return why;
        if ((int32_t)(until - clk_ticks()) <= 0)
            return 0;
    }
}
