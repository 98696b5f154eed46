#include "testing/virtual_clock.h"

#include "platform/seams.h"

struct virtual_clock {
    int on;
    /* The tick it stands at, and how far into it in nanoseconds: 0 (its
     * start) after every move. */
    struct clk_reading now;
};

static struct virtual_clock vclk;

static struct clk_reading virtual_now(void)
{
    return vclk.now;
}

void clk_use_virtual(uint32_t start)
{
    vclk.on = 1;
    vclk.now = {start, 0};
    clk_set_source(virtual_now);
}

void clk_use_real(void)
{
    vclk = virtual_clock{};
    clk_set_source(nullptr);
}

int clk_is_virtual(void)
{
    return vclk.on;
}

void clk_set(uint32_t tick)
{
    vclk.now = {tick, 0};
}

void clk_advance(uint32_t ticks)
{
    vclk.now = {vclk.now.tick + ticks, 0};
}

void clk_set_into_tick(uint32_t ns)
{
    vclk.now.ns_into_tick = ns; /* the clock takes it to the tick's end at most */
}
