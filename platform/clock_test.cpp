/*
 * Checks the tick clock on real time and on the virtual clock, including the wrap at 32 bits. The
 * mode is shared state: the real-clock test comes first because the other two leave the virtual
 * clock on.
 */
#include "platform/clock.h"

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
