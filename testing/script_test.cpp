// The scripted run the tests stand on: its virtual clock, when the script's
// events arrive, and how the program's end comes back.
#include "testing/script.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/program/dos_program.h"
#include "platform/program/wait.h"
#include "testing/session.h"

namespace {

// Read straight from the system's monotonic clock, so neither the virtual clock nor a change of
// the wall time moves it.
double real_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// Drains the line: the status is looked at before each byte, so the loop ends once the bytes fed
// so far are taken.
std::string line_input()
{
    std::string got;
    while (line_status(0) & LINE_ST_DATA_READY)
        got += (char)line_rx(0);
    return got;
}

TEST(Script, LongWaitMovesOnlyTheVirtualClock)
{
    struct script s;
    uint32_t after = 0;
    double began = real_seconds();
    // The result is -1 because the body returns without exiting. With no events in the script, a
    // single wait moves the clock straight to tick 3600.
    EXPECT_EQ(-1, script_run(&s, [&] {
        wt_wait(clk_ticks() + 3600);
        after = script_now(&s);
    }));
    EXPECT_EQ(3600u, after);
    /* 3,600 ticks stand for about 198 seconds; none of them were slept. */
    EXPECT_LT(real_seconds() - began, 100.0);
}

TEST(Script, EventsArriveAtTheirTickAndKeepTheirOrder)
{
    struct script s;
    script_caller(&s, 50, "hi");
    script_sysop(&s, 80, kbd_code_for_char('a'));
    script_sysop(&s, 80, kbd_code_for_char('b'));
    script_drop_carrier(&s, 90);
    struct seen {
        uint32_t at;
        std::string line;
        uint16_t keys[2];
        unsigned status;
    } first = {}, second = {}, third = {};
    script_run(&s, [&] {
        line_choose("memory");
        line_init(0);
        wt_wait(clk_ticks() + 1000); /* wakes when the caller's bytes come */
        first = {script_now(&s), line_input(), {kbd_get(), 0}, 0};
        // The clock stands at 50, so this wait aims for 1050 but stops at 80, the next event. Both
        // keys are due then and come in one delivery.
        wt_wait(clk_ticks() + 1000);
        // A braced list is evaluated left to right, so keys[0] holds the key that was queued
        // first.
        second = {script_now(&s), "", {kbd_get(), kbd_get()}, 0};
        wt_wait(clk_ticks() + 1000);
        third = {script_now(&s), "", {0, 0}, line_status(0)};
    });
    EXPECT_EQ(50u, first.at);
    EXPECT_EQ("hi", first.line);
    EXPECT_EQ(0, first.keys[0]);
    EXPECT_EQ(80u, second.at);
    EXPECT_EQ(kbd_code_for_char('a'), second.keys[0]);
    EXPECT_EQ(kbd_code_for_char('b'), second.keys[1]);
    EXPECT_EQ(90u, third.at);
    EXPECT_EQ(0u, third.status & LINE_ST_CARRIER);
}

TEST(Script, ExitComesBackAsTheLowEightBits)
{
    struct script s;
    // 266 is 256 + 10, so its low eight bits are 10; the exit hook throws that code out of the
    // body.
    EXPECT_EQ(10, script_run(&s, [] { dos_exit(266); }));
    EXPECT_EQ(-1, script_run(&s, [] {}));
}

TEST(Script, RunThatWouldWaitForEverIsStopped)
{
    struct script s;
    s.max_ticks = 500;
    EXPECT_THROW(script_run(&s,
                            [] {
                                // Each wait moves the clock by one tick, until the one aiming for
                                // tick 501 of the run exceeds max_ticks and throws.
                                for (;;)
                                    wt_wait(clk_ticks() + 1);
                            }),
                 script_stuck);
    struct script spin;
    EXPECT_THROW(script_run(&spin,
                            [] {
                                // Here the clock never moves, so max_ticks cannot end the run; the
                                // count of idle waits does, once it passes 1,000,000.
                                for (;;)
                                    wt_wait(clk_ticks());
                            }),
                 script_stuck);
}

TEST(Session, RunsTheDoorAndKeepsWhatTheCallerGot)
{
    session s;
    s.door_sys("JOHN DOE", false, 30);
    s.caller(10, " ");
    s.caller(20, "X");
    EXPECT_EQ(10, s.run());
    EXPECT_NE(std::string::npos, s.output().find("[VOXTRELLAN INTERACTIVE VOTING DOOR]\n\r"));
    EXPECT_NE(std::string::npos, s.output().find("Make Selection: (30 mins)"));
    EXPECT_EQ(39204u, s.read_file("kelvo.dat").size());
    /* Shut-down clears the local screen: 25 empty rows of 80 cells. */
    EXPECT_EQ(std::string(80, ' '), s.row(1));
    // Rows are trimmed to nothing, which leaves the 24 separators between 25 rows. row() does not
    // trim, hence the 80 spaces above.
    EXPECT_EQ(std::string(24, '\n'), s.screen_text());
}

} // namespace
