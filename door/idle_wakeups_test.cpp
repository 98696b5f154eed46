// A call left at the main menu sleeps until something is due: counted on
// the virtual clock, from the caller's last key to the inactivity ending.
// With nobody watching only the minute count and the inactivity warning
// and ending wake it; with a sysop at the console the status line is kept
// fresh as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "platform/clock.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* The caller's last key: the title screen's "press a key". */
const uint32_t last_key = 10;
/* The inactivity limit (200 s) from that key, warning 5 s before. */
const uint32_t warning_at = last_key + (200 - 5) * CLK_TICKS_SECOND + 1;
const uint32_t ending_at = last_key + 200 * CLK_TICKS_SECOND + 1;

std::string shown(const std::vector<uint32_t> &ticks)
{
    std::string out = std::to_string(ticks.size()) + ":";
    for (size_t i = 0; i < ticks.size(); i++) {
        if (i == 20 && ticks.size() > 30) {
            out += " ...";
            i = ticks.size() - 10;
        }
        out += " " + std::to_string(ticks[i]);
    }
    return out;
}

/* The wake-ups of a call left at the menu until the inactivity limit
 * ends it, after the caller's last key. */
std::vector<uint32_t> idle_wakeups(int console)
{
    session s;
    s.door_sys("JOHN DOE", true, 60);
    s.console = console;
    keys(s, {" "}, last_key);
    EXPECT_EQ(4, s.run());
    EXPECT_EQ(ending_at, s.now());
    std::vector<uint32_t> idle;
    for (uint32_t t : s.wakeups())
        if (t > last_key)
            idle.push_back(t);
    return idle;
}

/* Each in a process of its own: a door run leaves the kit's state behind. */
TEST(IdleAtTheMenu, NobodyWatchingWakesForTheMinutesAndTheInactivityOnly)
{
    std::vector<uint32_t> idle = idle_wakeups(CON_NONE);
    const std::vector<uint32_t> due = {1093, 2186, 3279, warning_at, ending_at};
    EXPECT_EQ(due, idle) << shown(idle);
}

TEST(IdleAtTheMenu, ASysopAtTheConsoleKeepsTheStatusLineFresh)
{
    std::vector<uint32_t> idle = idle_wakeups(CON_MEMORY);
    SCOPED_TRACE("wake-ups at " + shown(idle));
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(ending_at, idle.back());
    uint32_t before = last_key;
    for (uint32_t t : idle) {
        EXPECT_LE(t - before, 101u) << "at " << t;
        before = t;
    }
    /* No more than the status line, the minutes and the warning ask for. */
    EXPECT_LE(idle.size(), (size_t)((ending_at - last_key) / 101 + 5));
}

/* A NUL from the line reads as no key, yet the keys behind it are in
 * the buffer already, where no wait would wake for them. */
TEST(IdleAtTheMenu, KeysBehindANulAreTakenAtOnce)
{
    session s;
    s.door_sys("JOHN DOE", true, 60);
    keys(s, {" ", std::string("\0X", 2)});
    EXPECT_EQ(10, s.run());
    EXPECT_LT(s.now(), 30u) << "the X waited for a wake-up";
}

} // namespace
