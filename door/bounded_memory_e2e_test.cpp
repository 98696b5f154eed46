// The built door's memory stays bounded whatever comes from outside: a
// caller sending megabytes, an endless telnet sub-negotiation, a drop file
// with a 1 MB line, a displayed file of 1 MB with no line end. The peak
// resident size of the process (VmHWM) is compared with that of an
// ordinary call; a reader that kept what it was sent would grow by the
// megabytes it got.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* What the process may grow by beyond an ordinary call: stack, code and
 * library pages a rarer path touches. Far below any of the inputs. */
const long slack_kb = 512;

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", TTYPE = "\x18";

/* The peak resident size of a running process, in kB; -1 when unknown. */
long peak_kb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

/* Reads and throws away what the door sends until it has been quiet for
 * a while: it has taken all it was sent and waits. */
void drain_until_quiet(door_process &p, int quiet_ms = 300)
{
    char buf[65536];
    for (;;) {
        struct pollfd f = {p.fd, POLLIN, 0};
        if (poll(&f, 1, quiet_ms) <= 0 || read(p.fd, buf, sizeof buf) <= 0)
            return;
    }
}

/* Sends total bytes of fill as fast as the door takes them, reading (and
 * throwing away) everything it sends meanwhile, so neither side blocks.
 * False when the door stopped taking bytes for ten seconds. */
bool flood(door_process &p, size_t total, char fill)
{
    std::string chunk(65536, fill);
    char buf[65536];
    int flags = fcntl(p.fd, F_GETFL);
    fcntl(p.fd, F_SETFL, flags | O_NONBLOCK);
    size_t sent = 0;
    bool ok = true;
    while (sent < total) {
        struct pollfd f = {p.fd, POLLIN | POLLOUT, 0};
        if (poll(&f, 1, 10000) <= 0 || (f.revents & (POLLERR | POLLHUP))) {
            ok = false;
            break;
        }
        if (f.revents & POLLIN) {
            if (read(p.fd, buf, sizeof buf) == 0) {
                ok = false;
                break;
            }
        }
        if (f.revents & POLLOUT) {
            size_t n = std::min(chunk.size(), total - sent);
            ssize_t w = write(p.fd, chunk.data(), n);
            if (w > 0)
                sent += (size_t)w;
        }
    }
    fcntl(p.fd, F_SETFL, flags);
    return ok;
}

struct call {
    session s; /* the scratch directory and files */
    door_process p;

    call(const std::string &location = "SPRINGFIELD, USA")
    {
        s.door_sys("JOHN DOE", false, 60);
        std::string text = s.read_file("DOOR.SYS");
        size_t at = text.find("SPRINGFIELD, USA");
        text.replace(at, 16, location);
        s.write_file("DOOR.SYS", text);
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    }
    bool start(const char *line = "fd:3")
    {
        return p.start(s.dir, {"--line", line, "--console", "none", s.dir}, LINK_SOCKET);
    }
    /* Past the welcome screen to the menu. */
    bool to_menu()
    {
        return p.step("", "[VOXTRELLAN INTERACTIVE VOTING DOOR]") &&
               p.step(" ", "Make Selection: (60 mins)");
    }
    /* The caller leaves from the menu. */
    int leave()
    {
        p.send("X");
        return p.wait_exit();
    }
};

/* The peak of an ordinary call waiting at its menu. */
long ordinary_peak_kb()
{
    call c;
    if (!c.start() || !c.to_menu())
        return -1;
    drain_until_quiet(c.p);
    long kb = peak_kb(c.p.pid);
    c.leave();
    return kb;
}

TEST(BoundedMemory, CallerSendingMegabytesWhileTheDoorIsBusy)
{
    call c;
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(c.to_menu()) << show_bytes(c.p.transcript);
    long before = peak_kb(c.p.pid);
    ASSERT_GT(before, 0);
    /* Keys the menu does not know: each one redraws it, and more keep
     * coming while it draws. */
    ASSERT_TRUE(flood(c.p, 2u << 20, 'z'));
    drain_until_quiet(c.p);
    long after = peak_kb(c.p.pid);
    RecordProperty("peak_kb_before", (int)before);
    RecordProperty("peak_kb_after", (int)after);
    EXPECT_LE(after - before, slack_kb) << before << " kB before, " << after << " kB after";
    /* The menu throws away keys typed ahead of it: an X that comes while
     * the last of the flood is still taken may go with it. */
    c.p.transcript.clear();
    for (int i = 0; i < 30 && c.p.transcript.find("Returning you") == std::string::npos; i++) {
        c.p.send("X");
        c.p.read_until("Returning you", 1000);
    }
    EXPECT_EQ(10, c.p.wait_exit());
}

TEST(BoundedMemory, EndlessTelnetSubNegotiation)
{
    call c;
    ASSERT_TRUE(c.start("telnet:3"));
    ASSERT_TRUE(c.to_menu()) << show_bytes(c.p.transcript);
    drain_until_quiet(c.p);
    long before = peak_kb(c.p.pid);
    c.p.send(IAC + SB + TTYPE);
    ASSERT_TRUE(flood(c.p, 16u << 20, 'x'));
    drain_until_quiet(c.p);
    long after = peak_kb(c.p.pid);
    RecordProperty("peak_kb_before", (int)before);
    RecordProperty("peak_kb_after", (int)after);
    EXPECT_LE(after - before, slack_kb) << before << " kB before, " << after << " kB after";
    /* The sub-negotiation ends; the caller's next key is a key again. */
    c.p.send(IAC + SE);
    EXPECT_EQ(10, c.leave());
}

TEST(BoundedMemory, DropFileWithAOneMegabyteLine)
{
    long ordinary = ordinary_peak_kb();
    ASSERT_GT(ordinary, 0);
    call c(std::string(1u << 20, 'L'));
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(c.to_menu()) << show_bytes(c.p.transcript.substr(0, 2000));
    drain_until_quiet(c.p);
    long peak = peak_kb(c.p.pid);
    RecordProperty("peak_kb_ordinary", (int)ordinary);
    RecordProperty("peak_kb", (int)peak);
    EXPECT_LE(peak - ordinary, slack_kb) << ordinary << " kB ordinary, " << peak << " kB";
    EXPECT_EQ(10, c.leave());
    /* The line was cut where it is read: the board gets it back cut. */
    std::string back = c.s.read_file("DOOR.SYS");
    EXPECT_LT(back.size(), 4096u);
    EXPECT_NE(std::string::npos, back.find("\r\nJOHN DOE\r\n"));
}

TEST(BoundedMemory, DisplayedFileOfOneMegabyteWithNoLineEnd)
{
    long ordinary = ordinary_peak_kb();
    ASSERT_GT(ordinary, 0);
    call c;
    c.s.write_file("QV.ASC", std::string(1u << 20, 'w') + "END!");
    ASSERT_TRUE(c.start());
    /* The pieces count as lines: the first page prompt comes, and "="
     * asks for no more. */
    ASSERT_TRUE(c.p.step("", "Continue? [Y/n/=]"));
    c.p.transcript.clear();
    c.p.send("=");
    ASSERT_TRUE(c.p.read_until("END!", 30000));
    drain_until_quiet(c.p);
    long peak = peak_kb(c.p.pid);
    RecordProperty("peak_kb_ordinary", (int)ordinary);
    RecordProperty("peak_kb", (int)peak);
    EXPECT_LE(peak - ordinary, slack_kb) << ordinary << " kB ordinary, " << peak << " kB";
    ASSERT_TRUE(c.p.step(" ", "Make Selection: (60 mins)"));
    EXPECT_EQ(10, c.leave());
}

} // namespace
