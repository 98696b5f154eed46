// The built door ended from outside after a vote, as a board or a system
// ends it: the line closed, or a hang-up or termination signal. Each is a
// lost carrier: exit code 1, and the vote is in the poll file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

struct outside_case {
    const char *name;
    door_link link;
    const char *line;
    int signo; /* 0: the line is closed */
};

void PrintTo(const outside_case &c, std::ostream *os)
{
    *os << c.name;
}

class EndedFromOutside : public ::testing::TestWithParam<outside_case> {};

TEST_P(EndedFromOutside, AfterAVoteEndsWithOneAndTheVoteIsSaved)
{
    const outside_case &c = GetParam();
    session s; /* only for its scratch directory and files */
    s.door_sys("JOHN DOE", false, 30);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));

    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", c.line, "--console", "none", s.dir}, c.link));
    ASSERT_TRUE(votes_for_fish(p, 30));
    /* The vote is in the file from the moment its tally was shown. */
    EXPECT_EQ(1, poll_from(s.read_file("kelvo.dat"))->total_votes[0]);

    if (c.signo != 0) {
        ASSERT_EQ(0, kill(p.pid, c.signo));
    } else {
        close(p.fd);
        p.fd = -1;
    }
    EXPECT_EQ(1, p.wait_exit()) << show_bytes(p.transcript);

    expect_john_voted_for_fish(s.read_file("kelvo.dat"));
    /* Written back, the caller's name as the board wrote it. */
    EXPECT_NE(std::string::npos, s.read_file("DOOR.SYS").find("\r\nJOHN DOE\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndedFromOutside,
    ::testing::Values(outside_case{"PtyClosed", LINK_PTY, "stdio", 0},
                      outside_case{"PtyHangupSignal", LINK_PTY, "stdio", SIGHUP},
                      outside_case{"PtyTerminateSignal", LINK_PTY, "stdio", SIGTERM},
                      outside_case{"PtyInterruptSignal", LINK_PTY, "stdio", SIGINT},
                      outside_case{"TelnetSocketClosed", LINK_SOCKET, "telnet:3", 0}),
    [](const ::testing::TestParamInfo<outside_case> &i) { return i.param.name; });

} // namespace
