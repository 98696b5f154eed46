#include "platform/clock.h"
#include "testing/virtual_clock.h"

#include <gtest/gtest.h>

TEST(Clock, RealTicksMoveForwardAtAboutEighteenASecond)
{
    EXPECT_EQ(0, clk_is_virtual());
    uint32_t a = clk_ticks();
    uint32_t b = clk_ticks();
    EXPECT_GE((int32_t)(b - a), 0);
    EXPECT_EQ(0, clk_ms_until(a));
    EXPECT_EQ(0, clk_ms_until(a - 100));
    int64_t next = clk_ms_until(clk_ticks() + 1);
    EXPECT_GE(next, 0);
    EXPECT_LE(next, 55);
    int64_t minute = clk_ms_until(clk_ticks() + CLK_TICKS_MINUTE);
    // 1092 ticks last about 59979 ms, less the part of the current tick already gone (up to 55
    // ms).
    EXPECT_GT(minute, 59000);
    EXPECT_LE(minute, 60000);
}

TEST(Clock, VirtualClockMovesOnlyWhenTold)
{
    clk_use_virtual(1000);
    EXPECT_EQ(1, clk_is_virtual());
    EXPECT_EQ(1000u, clk_ticks());
    EXPECT_EQ(1000u, clk_ticks());
    clk_advance(18);
    EXPECT_EQ(1018u, clk_ticks());
    clk_set(5);
    EXPECT_EQ(5u, clk_ticks());
    EXPECT_EQ(0, clk_ms_until(5));
    EXPECT_EQ(0, clk_ms_until(4));
    /* Ahead: the real time those ticks take, 18 ticks = 988.7 ms. */
    EXPECT_EQ(989, clk_ms_until(5 + 18));
    EXPECT_EQ(55, clk_ms_until(6));
}

TEST(Clock, VirtualClockWrapsRoundThirtyTwoBits)
{
    clk_use_virtual(0xFFFFFFF0u);
    EXPECT_GT(clk_ms_until(0x10), 0); /* 32 ticks ahead, past the wrap */
    clk_advance(0x20);
    EXPECT_EQ(0x10u, clk_ticks());
    // The signed difference is -24, so it counts as reached.
    EXPECT_EQ(0, clk_ms_until(0xFFFFFFF8u)); /* behind, across the wrap */
}

/* A tick lasts 54.925 ms. The tick a wait of ms ends at is counted from
 * the moment now, not from the start of the tick in progress. */
TEST(Clock, TickAfterMillisecondsIsNeverShortOfThem)
{
    struct row {
        const char *what;
        uint32_t start;
        uint32_t ns_into_tick;
        int64_t ms;
        uint32_t want_ahead; /* ticks after the one in progress */
    } rows[] = {
        {"a millisecond from a tick's start", 1000, 0, 1, 1},
        {"just over a tick", 1000, 0, 55, 2},
        {"100 ms from a tick's start", 1000, 0, 100, 2},
        {"a second", 1000, 0, 1000, 19},
        {"100 ms from 40 ms into a tick: the tick in progress counts 15", 1000, 40000000, 100, 3},
        {"what is left of the tick in progress is enough", 1000, 40000000, 14, 1},
        {"one more than is left of it", 1000, 40000000, 15, 2},
        {"a millisecond near a tick's end", 1000, 54900000, 1, 2},
        {"across the 32-bit wrap", 0xFFFFFFFFu, 40000000, 100, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clk_use_virtual(r.start);
        clk_set_into_tick(r.ns_into_tick);
        EXPECT_EQ(r.start + r.want_ahead, clk_tick_after_ms(r.ms));
    }
}

TEST(Clock, VirtualClockBetweenTicksUntilMoved)
{
    clk_use_virtual(1000);
    clk_set_into_tick(40000000);
    EXPECT_EQ(1000u, clk_ticks());
    EXPECT_EQ(15, clk_ms_until(1001)); /* 14.9 ms left of the tick */
    clk_set_into_tick(0xFFFFFFFFu);    /* at most to the tick's end */
    EXPECT_EQ(1000u, clk_ticks());
    EXPECT_EQ(1, clk_ms_until(1001));
    clk_advance(1);
    EXPECT_EQ(55, clk_ms_until(1002)); /* a move goes to the tick's start */
    clk_set_into_tick(40000000);
    clk_set(1001);
    EXPECT_EQ(55, clk_ms_until(1002));
}
