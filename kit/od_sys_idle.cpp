/* od_sleep: the door's idle, a wait that the supervisor keeps running
 * through and that a key or a hot key ends. */
#include "kit/od_internal.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/wait.h"

/* Ticks of about 55 ms, rounded up: a wait is never cut short. */
static uint32_t ticks_for(long ms)
{
    if (ms > 24L * 3600 * 1000)
        ms = 24L * 3600 * 1000;
    return (uint32_t)((ms * 182 + 9999) / 10000);
}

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
    od_kernal();
    if (ms <= 0 || woken(hot_before)) {
        line_flush();
        con_refresh();
        return woken(hot_before);
    }
    uint32_t until = clk_ticks() + ticks_for(ms);
    for (;;) {
        uint32_t next = kernal_next_due();
        wt_wait((int32_t)(next - until) < 0 ? next : until);
        od_kernal();
        int why = woken(hot_before);
        if (why)
            return why;
        if ((int32_t)(until - clk_ticks()) <= 0)
            return 0;
    }
}
