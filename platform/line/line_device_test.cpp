// Whether a terminal is the caller's line, by every road to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/line/line.h"

/* Descriptors of the line against a terminal. */
TEST(ConsoleDevice, TerminalIsTheCallersLineByAnyRoad)
{
    int master, slave, other_master, other_slave;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, openpty(&other_master, &other_slave, nullptr, nullptr, nullptr));
    // copy shares slave's open file description, while again is a second description of the same
    // terminal, so the two cover both ways of reaching one device. O_NOCTTY keeps the open from
    // making it the test's controlling terminal.
    int copy = dup(slave);
    int again = open(ttyname(slave), O_RDWR | O_NOCTTY);
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    // Taken and freed at once, so that fd:N can name a number with no open descriptor behind it.
    int closed = dup(slave);
    close(closed);
    std::string name = ttyname(slave);
    const struct {
        std::string mode;
        int same;
    } cases[] = {
        {"fd:" + std::to_string(copy), 1},
        {"telnet:" + std::to_string(again), 1},
        {"serial:" + name, 1},
        {"fd:" + std::to_string(master), 1}, /* the other end of the same pair */
        {"fd:" + std::to_string(other_slave), 0},
        {"telnet:" + std::to_string(sv[0]), 0},
        {"fd:" + std::to_string(closed), 0},
        {"serial:/no/such/device", 0},
        {"connect:127.0.0.1:23", 0},
        {"memory", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(c.same, line_is_callers_device(slave, c.mode.c_str()));
    }
    // closed is left out: its number was already given up, and a second close could hit whatever
    // has taken it since.
    for (int fd : {master, slave, other_master, other_slave, copy, again, sv[0], sv[1]})
        close(fd);
}
