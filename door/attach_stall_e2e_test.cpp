// The sysop and a caller who has stopped reading, on the built door: the
// caller floods the door with keys and reads nothing, so the door's
// output waits for room on the line. This build of the door drops such a
// caller after 30 s, and every test ends long before: in that wait an
// attached sysop's screen is drawn, `nodes` is answered, and the sysop's
// keys act, the hang-up ending the call as the sysop's (exit code 2).
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "testing/attach_terminal.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace attach_test;

namespace {

const std::string ALT_C = "\x1b" "c", ALT_H = "\x1b" "h", ALT_L = "\x1b" "l", UP = "\x1b[A";

/* A call on a socket whose caller is at the main menu. */
struct stalling_call {
    session s;
    door_process caller;

    stalling_call()
    {
        s.door_sys("JOHN DOE", true, 30);
        setenv("VOX_TEST_STALL_MS", "30000", 1);
        EXPECT_TRUE(caller.start(s.dir, {"--line", "fd:3", "--console", "none", s.dir}, LINK_SOCKET,
                                 VOX_STALL_DOOR));
        unsetenv("VOX_TEST_STALL_MS");
        EXPECT_TRUE(caller.step("", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
        EXPECT_TRUE(caller.step(" ", "Make Selection: (30 mins)"));
    }
    /* The caller sends keys (each answered with a screenful) and reads
     * nothing, until the door takes no more of them: it is then waiting
     * for room on the line, and reads nothing either. */
    bool stop_reading(const std::string &keys)
    {
        long quiet_since = 0;
        for (long end = now_ms() + 10000; now_ms() < end;) {
            if (send(caller.fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
                quiet_since = 0;
                continue;
            }
            if (errno != EAGAIN)
                return false;
            if (quiet_since == 0)
                quiet_since = now_ms();
            else if (now_ms() - quiet_since > 300)
                return true;
            usleep(2000);
        }
        return false;
    }
    std::unique_ptr<on_terminal> attach()
    {
        auto a = std::make_unique<on_terminal>(false);
        setenv("TERM", "xterm-256color", 1);
        EXPECT_TRUE(a->p.start(s.dir, {"attach", "1"}, LINK_PTY));
        return a;
    }
    std::string nodes()
    {
        door_process n;
        EXPECT_TRUE(n.start(s.dir, {"nodes"}, LINK_PIPE));
        n.read_all();
        n.wait_exit();
        return n.transcript;
    }
};

bool status_shows(on_terminal &a, const std::string &text)
{
    return a.until([&](const terminal &t) { return t.row(25).find(text) != std::string::npos; });
}

/* The attach client's last words and exit code. */
std::pair<int, std::string> ending(on_terminal &a)
{
    a.until([](const terminal &) { return false; }, 1000);
    return {a.p.wait_exit(), a.p.transcript};
}

} // namespace

TEST(AttachDuringAStall, ScreenNodesAndSysopKeysAreServedAndAltHHangsUp)
{
    stalling_call c;
    ASSERT_TRUE(c.stop_reading("V\r"));
    /* Started during the stall: drawn at once, and the status line's keys
     * act (the status line is the sysop's alone). */
    auto a = c.attach();
    ASSERT_TRUE(status_shows(*a, "[F9]=Help")) << show_bytes(a->p.transcript);
    EXPECT_NE(std::string::npos, c.nodes().find(" yes ")) << c.nodes();
    a->p.send(UP);
    EXPECT_TRUE(status_shows(*a, "31 mins"));

    a->p.send(ALT_H);
    EXPECT_EQ(2, c.caller.wait_exit(5000));
    auto [code, out] = ending(*a);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("call ended: sysop hung up, exit code 2")) << show_bytes(out);
    /* The minute the sysop gave was the caller's before the hang-up. */
    EXPECT_NE(std::string::npos, c.s.read_file("DOOR.SYS").find("\r\n31\r\n")) << c.s.read_file("DOOR.SYS");
}

/* In a chat the caller's keys are echoed: a caller who types on and reads
 * nothing stalls the chat's output. The sysop's hang-up and lock-out, and
 * the hang-up behind keys that must wait for the output (the chat's own
 * typing, the chat key), still end the call at once. */
TEST(AttachDuringAStall, HangUpAndLockOutEndAChatWhoseCallerStoppedReading)
{
    const struct {
        const char *name;
        std::string keys;
        bool locked_out;
    } cases[] = {
        {"hang-up", ALT_H, false},
        {"lock-out", ALT_L, true},
        {"hang-up behind typing", "hello" + ALT_C + ALT_H, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        stalling_call c;
        auto a = c.attach();
        ASSERT_TRUE(status_shows(*a, "[F9]=Help"));
        a->p.send(ALT_C);
        ASSERT_TRUE(c.caller.read_until("Sysop breaking in for chat..."));
        ASSERT_TRUE(c.stop_reading(std::string(64, 'x')));
        a->p.send(k.keys);
        EXPECT_EQ(2, c.caller.wait_exit(5000));
        EXPECT_NE(std::string::npos, ending(*a).second.find("call ended: sysop hung up, exit code 2"));
        /* The security level follows the password, which goes back as the
         * board wrote it. */
        std::string door_sys = c.s.read_file("DOOR.SYS");
        EXPECT_NE(std::string::npos, door_sys.find(k.locked_out ? "SECRET\r\n0\r\n" : "SECRET\r\n50\r\n"))
            << door_sys;
    }
}
