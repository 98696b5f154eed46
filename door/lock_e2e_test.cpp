// The built door waiting for the poll's lock that another process holds
// and never gives back: a hang-up signal, a termination signal or the
// caller hanging up still ends the call (exit code 1), the poll stays as
// that process left it, and the sysop's log says what was not saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "door/booth_fixtures.h"
#include "platform/files/filelock.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

struct lock_case {
    const char *name;
    int signo; /* 0: the caller hangs up */
    const char *logged;
};

void PrintTo(const lock_case &c, std::ostream *os)
{
    *os << c.name;
}

class HeldLock : public ::testing::TestWithParam<lock_case> {};

TEST_P(HeldLock, EndsTheCallWaitingForItAndIsLogged)
{
    const lock_case &c = GetParam();
    session s; /* only for its scratch directory and files */
    s.door_sys("JOHN DOE", false, 30);
    auto poll = empty_poll();
    add_question(poll.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    std::string before = poll_bytes(*poll);
    s.write_file("kelvo.dat", before);

    /* This process holds the lock for the whole call. */
    int held = fl_lock_beside((s.dir + "/kelvo.dat").c_str(), "kelvo.lck");
    ASSERT_GE(held, 0);

    door_process p;
    std::string log = s.dir + "/door.log";
    ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--console", "none", "--log", log, s.dir},
                        LINK_SOCKET));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
    p.send(" "); /* past the welcome screen the door loads the poll */
    usleep(300 * 1000);
    EXPECT_EQ(std::string::npos, p.transcript.find("Make Selection:")) << "the load did not wait";

    if (c.signo != 0) {
        ASSERT_EQ(0, kill(p.pid, c.signo));
    } else {
        close(p.fd);
        p.fd = -1;
    }
    EXPECT_EQ(1, p.wait_exit(15000)) << show_bytes(p.transcript);
    fl_unlock(held);

    EXPECT_TRUE(before == s.read_file("kelvo.dat"));
    std::string text = s.read_file("door.log");
    EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
    EXPECT_NE(std::string::npos, text.find("/kelvo.dat not saved: " + std::string(c.logged)))
        << text;
    EXPECT_NE(std::string::npos, text.find("; changes of this call lost: 1")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HeldLock,
    ::testing::Values(lock_case{"Terminated", SIGTERM, "a signal asked the door to end"},
                      lock_case{"HangUpSignal", SIGHUP, "a signal asked the door to end"},
                      lock_case{"CallerHangsUp", 0, "the caller hung up"}),
    [](const ::testing::TestParamInfo<lock_case> &i) { return i.param.name; });

} // namespace
