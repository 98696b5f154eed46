// The sysop attached to a running call: the built door with a caller on a
// pseudo-terminal, and `voxtrellan attach` on a pseudo-terminal of its own
// through the call's real node socket, read back through libvterm.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "attach/node_dir.h"
#include "attach/node_wire.h"
#include "testing/attach_terminal.h"
#include "testing/fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace attach_test;

namespace {

const std::string F9 = "\x1b[20~", F1 = "\x1bOP", UP = "\x1b[A";
// Alt arrives as ESC before the letter. The literal is split because \x1bc would be read as one
// hex escape that takes in the c.
const std::string ALT_C = "\x1b" "c", ALT_H = "\x1b" "h", CTRL_RIGHT_BRACKET = "\x1d";

/* One call in a scratch door directory, its caller at the main menu. */
struct call {
    // Declared before caller and so destroyed after it: the directory outlasts the process object
    // that runs in it.
    session s; /* the scratch directory and the drop file */
    on_terminal caller{true};

    /* The drop file in node_dir (a directory of the door directory; the
     * door directory itself when empty). */
    explicit call(const std::string &user = "JOHN DOE", const std::string &node_dir = "")
    {
        std::string info = node_dir.empty() ? s.dir : s.dir + "/" + node_dir;
        s.write_file(node_dir.empty() ? "DOOR.SYS" : node_dir + "/DOOR.SYS",
                     door_sys_text(user, true, 45));
        EXPECT_TRUE(caller.p.start(s.dir, {"--line", "stdio", "--console", "none", info}, LINK_PTY));
        EXPECT_TRUE(caller.sent("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
        caller.p.send(" ");
        EXPECT_TRUE(caller.shows("Make Selection: (45 mins)"));
    }
    /* A sysop's terminal attached to this call. */
    std::unique_ptr<on_terminal> attach(const std::string &node = "1")
    {
        auto a = std::make_unique<on_terminal>(false);
        setenv("TERM", "xterm-256color", 1);
        EXPECT_TRUE(a->p.start(s.dir, {"attach", node}, LINK_PTY));
        EXPECT_TRUE(a->until([](const terminal &t) { return t.row(25).find("[F9]=Help") != std::string::npos; }))
            << show_bytes(a->p.transcript);
        return a;
    }
    /* `voxtrellan nodes`, its output and exit code. */
    std::pair<int, std::string> nodes(const std::vector<std::string> &args = {"nodes"})
    {
        door_process n;
        EXPECT_TRUE(n.start(s.dir, args, LINK_PIPE));
        n.read_all();
        return {n.wait_exit(), n.transcript};
    }
    std::string socket_path() const { return s.dir + "/" NW_DIR "/1" NW_SUFFIX; }
};

/* Reads the rest of an attach client's output (its last words after the
 * terminal is given back) and its exit code. */
std::pair<int, std::string> ending(on_terminal &a)
{
    // The condition is never true, so this reads until the client closes its terminal or 2 s have
    // passed. It has to come before wait_exit, so that the last words are in the transcript
    // returned.
    a.until([](const terminal &) { return false; }, 2000);
    return {a.p.wait_exit(), a.p.transcript};
}

bool row_has(const terminal &t, int y, const std::string &text)
{
    return t.row(y).find(text) != std::string::npos;
}

} // namespace

TEST(Attach, ShowsTheLocalScreenAndStatusLineCellByCell)
{
    call c;
    auto a = c.attach();
    ASSERT_TRUE(a->until([](const terminal &t) { return t.shows("Make Selection: (45 mins)"); }));
    /* The door's window is what the caller sees, glyph and colour alike
     * (once the attached terminal has drawn all it was sent). */
    a->until([&](const terminal &t) {
        // Rows 1 to 23 are the door's window; 24 and 25 hold the status line, which the caller's
        // terminal does not have.
        for (int y = 1; y <= 23; y++)
            for (int x = 1; x <= SCR_COLS; x++)
                if (c.caller.t.ch(x, y) != t.ch(x, y))
                    return false;
        return true;
    });
    // The wait above may have timed out without notice; this pass is the real check and names the
    // first cell that differs.
    for (int y = 1; y <= 23; y++)
        for (int x = 1; x <= SCR_COLS; x++) {
            SCOPED_TRACE("row " + std::to_string(y) + " column " + std::to_string(x));
            ASSERT_EQ(c.caller.t.ch(x, y), a->t.ch(x, y)) << a->t.row(y);
            // Colours are compared only where there is a glyph, since a blank may carry a
            // foreground that nobody can see.
            if (c.caller.t.ch(x, y) != ' ') {
                ASSERT_EQ(c.caller.t.attr(x, y), a->t.attr(x, y)) << a->t.row(y);
            }
        }
    /* The status line below it, black on white throughout. */
    EXPECT_EQ(0u, a->t.row(24).find("John Doe of Springfield, Usa at 38400 baud")) << a->t.row(24);
    EXPECT_EQ(69u, a->t.row(24).find("[Line: 1]")) << a->t.row(24);
    EXPECT_EQ(0u, a->t.row(25).find("Security: 50")) << a->t.row(25);
    EXPECT_EQ(23u, a->t.row(25).find("45 mins")) << a->t.row(25);
    EXPECT_EQ(39u, a->t.row(25).find("[ANSI]")) << a->t.row(25);
    EXPECT_EQ(69u, a->t.row(25).find("[F9]=Help")) << a->t.row(25);
    for (int y = 24; y <= 25; y++)
        for (int x = 1; x <= SCR_COLS; x++)
            ASSERT_EQ(0x70, a->t.attr(x, y)) << "row " << y << " column " << x;

    /* Live: what the caller does next shows at once. */
    c.caller.p.send("V");
    ASSERT_TRUE(c.caller.shows("return to the MAIN MENU"));
    EXPECT_TRUE(a->shows("return to the MAIN MENU"));
}

TEST(Attach, SysopKeysWorkAsLocalOnes)
{
    call c;
    auto a = c.attach();
    a->p.send(UP);
    EXPECT_TRUE(a->until([](const terminal &t) { return row_has(t, 25, "46 mins"); }));
    a->p.send(F9);
    EXPECT_TRUE(a->until([](const terminal &t) {
        return t.row(24).find("  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS") == 0;
    })) << a->t.row(24);
    a->p.send(F1);
    EXPECT_TRUE(a->until([](const terminal &t) { return row_has(t, 24, "John Doe of Springfield"); }));
    /* The caller's side is the door's own: nothing of this reached it. */
    EXPECT_EQ(std::string::npos, c.caller.p.transcript.find("Alt: [C]hat"));
    EXPECT_NE(std::string::npos, c.nodes().second.find("1    1    46m ")) << c.nodes().second;
}

TEST(Attach, TwoSysopsChatWithTheCallerAndTheLastOneGoingEndsIt)
{
    call c;
    auto a = c.attach();
    auto b = c.attach();
    a->p.send(ALT_C);
    ASSERT_TRUE(c.caller.shows("Sysop breaking in for chat..."));
    EXPECT_TRUE(b->shows("Sysop breaking in for chat..."));
    b->p.send("Hello from b\r");
    ASSERT_TRUE(c.caller.shows("Hello from b"));
    EXPECT_TRUE(a->shows("Hello from b"));
    c.caller.p.send("Hi sysops");
    EXPECT_TRUE(a->shows("Hi sysops"));
    EXPECT_TRUE(b->shows("Hi sysops"));
    // The leading return ends the caller's line, so these words start a row of their own, which
    // the caller's " still" continues below.
    a->p.send("\rand from a");
    EXPECT_TRUE(c.caller.shows("and from a"));

    /* One sysop killed: the other is still there, the chat goes on. */
    kill(a->p.pid, SIGKILL);
    a->p.wait_exit();
    c.caller.p.send(" still");
    EXPECT_TRUE(b->shows("and from a still"));
    // A check that something does not happen costs its full time, hence the short 300 ms in place
    // of the usual 10 s.
    EXPECT_FALSE(c.caller.sent("Chat mode ended", 300));
    /* The last one killed mid-chat: it ends as with Esc. */
    kill(b->p.pid, SIGKILL);
    b->p.wait_exit();
    EXPECT_TRUE(c.caller.sent("Chat mode ended..."));
    c.caller.p.send("\r");
    EXPECT_TRUE(c.caller.shows("Make Selection: (45 mins)"));
}

TEST(Attach, DetachLeavesTheCallAsItWas)
{
    call c;
    auto a = c.attach();
    // The list says yes while a sysop is attached and no once the last one has detached.
    EXPECT_NE(std::string::npos, c.nodes().second.find(" yes "));
    a->p.send(CTRL_RIGHT_BRACKET);
    auto [code, out] = ending(*a);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("detached from node 1; the call goes on")) << show_bytes(out);
    EXPECT_NE(std::string::npos, c.nodes().second.find(" no "));
    c.caller.p.transcript.clear();
    c.caller.p.send("X");
    // 10 is the exit code of a caller who leaves from the menu, so the call ended normally after
    // the sysop had gone.
    EXPECT_EQ(10, c.caller.p.wait_exit());
}

TEST(Attach, AltHHangsUpAndTheSysopIsToldHowTheCallEnded)
{
    call c;
    auto a = c.attach();
    a->p.send(ALT_H);
    // A hang-up by the sysop has its own exit code, 2, and the client must report the same one
    // while itself ending with 0.
    EXPECT_EQ(2, c.caller.p.wait_exit());
    auto [code, out] = ending(*a);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("call ended: sysop hung up, exit code 2")) << show_bytes(out);
    // The node's socket has to go with the call, or a later listing would find a node that nobody
    // serves.
    EXPECT_FALSE(access(c.socket_path().c_str(), F_OK) == 0);
}

TEST(Attach, CallerLeavingEndsTheSessionWithItsExitCode)
{
    call c;
    auto a = c.attach();
    c.caller.p.send("X");
    EXPECT_EQ(10, c.caller.p.wait_exit());
    auto [code, out] = ending(*a);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("call ended: caller left, exit code 10")) << show_bytes(out);
    auto [ncode, listing] = c.nodes();
    EXPECT_EQ(0, ncode);
    EXPECT_EQ("No calls are running in " + c.s.dir + ".\n", listing);
}

TEST(Attach, PageRingsTheAttachedTerminalAndTheSysopAnswers)
{
    call c;
    auto a = c.attach();
    c.caller.p.send("P");
    ASSERT_TRUE(c.caller.shows("Why would you like to chat?"));
    // Only a bell after this point counts; one that came while attaching must not pass for the
    // page.
    size_t before = a->p.transcript.size();
    c.caller.p.send("A question\r");
    ASSERT_TRUE(c.caller.shows("Paging Sysop for Chat."));
    EXPECT_TRUE(a->shows("Paging Sysop for Chat."));
    EXPECT_TRUE(a->until([&](const terminal &) {
        return a->p.transcript.find('\a', before) != std::string::npos;
    })) << show_bytes(a->p.transcript.substr(before));
    EXPECT_TRUE(a->until([](const terminal &t) { return row_has(t, 25, "[Want-Chat]"); }));
    a->p.send(ALT_C);
    EXPECT_TRUE(c.caller.shows("Sysop breaking in for chat..."));
    a->p.send("\x1b");
    EXPECT_TRUE(c.caller.sent("Chat mode ended...")) << show_bytes(c.caller.p.transcript);
}

TEST(Attach, NodesListsTheRunningCallAndANodeNotRunningIsSaidSo)
{
    call c;
    auto [code, out] = c.nodes();
    EXPECT_EQ(0, code);
    char real[4096];
    ASSERT_NE(nullptr, realpath(c.s.dir.c_str(), real));
    std::string row = out.substr(out.find('\n') + 1);
    EXPECT_EQ(0u, row.find("1    1    45m   ")) << out;
    EXPECT_NE(std::string::npos, row.find(" no     stdio        John Doe ")) << out;
    EXPECT_NE(std::string::npos, row.find(std::string(real) + "\n")) << out;
    /* By --dir from elsewhere, too. */
    door_process n;
    ASSERT_TRUE(n.start("/", {"nodes", "--dir", c.s.dir}, LINK_PIPE));
    n.read_all();
    EXPECT_EQ(0, n.wait_exit());
    EXPECT_EQ(out, n.transcript);

    auto [acode, aout] = c.nodes({"attach", "7"});
    EXPECT_EQ(1, acode);
    door_process e;
    ASSERT_TRUE(e.start(c.s.dir, {"attach", "7"}, LINK_PTY));
    e.read_all();
    EXPECT_EQ(1, e.wait_exit());
    EXPECT_NE(std::string::npos, e.transcript.find("node 7 is not running in " + c.s.dir)) << e.transcript;
    /* By the node directory the board passed, as well as by id. */
    auto a = c.attach(c.s.dir);
    EXPECT_TRUE(a->shows("Make Selection"));
}

/* A caller's CP437 name and a node directory holding C1 controls (0x9D
 * opens an xterm's title in an 8-bit locale): `nodes` prints the name's
 * letters as UTF-8 and the controls as '?', never a raw C1 byte. */
TEST(Attach, NodesPrintsNoC1ControlOfANameOrANodeDirectory)
{
    call c("J\x9b" "RG", "n\x9d" "0;pwned\x9c");
    auto [code, out] = c.nodes();
    EXPECT_EQ(0, code);
    EXPECT_EQ(std::string::npos, c1_control_at(out)) << out;
    EXPECT_NE(std::string::npos, out.find("J\xc2\xa2rg")) << out;
    EXPECT_NE(std::string::npos, out.find("/n?0;pwned?\n")) << out;
}

namespace {
/* As user 65534 with the file checks still root's, so that only the
 * call's own peer check can turn it away: 0 when no byte came back. */
int attach_raw_as_another_user(void *arg)
{
    const std::string &path = *(const std::string *)arg;
    // The group goes first, because without an effective user of root it could no longer be
    // changed.
    if (setegid(65534) != 0 || seteuid(65534) != 0)
        return 3;
    // Has to follow seteuid, which moves the file system user along with the effective one. The
    // socket's path then opens as for root, while the peer credentials still say 65534.
    setfsuid(0);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0)
        return 2;
    // The same four bytes attach a client of the call's own user, as the lazy one in the hostile
    // clients' test shows, so here the user alone makes the difference.
    const char hello[] = {'H', 1, 0, 'A'};
    // MSG_NOSIGNAL, since the call may have closed the connection already and SIGPIPE would end
    // this process without its exit code.
    send(fd, hello, sizeof hello, MSG_NOSIGNAL);
    struct pollfd p = {fd, POLLIN, 0};
    char b;
    return poll(&p, 1, 5000) == 1 && read(fd, &b, 1) == 1 ? 1 : 0;
}

int attach_command_as_another_user(void *arg)
{
    const std::string &dir = *(const std::string *)arg;
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (chdir(dir.c_str()) != 0)
        return 4;
    // Returns only on failure. The codes 4 and 5 keep a failed setup apart from the command's own
    // refusal, which is 1.
    execl(VOX_BINARY, VOX_BINARY, "attach", "1", (char *)NULL);
    return 5;
}
} // namespace

TEST(Attach, ClientOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to be another user";
    call c;
    // Opens the scratch directory to other users; otherwise the chdir would fail and the command
    // would never get as far as the call.
    ASSERT_EQ(0, chmod(c.s.dir.c_str(), 0755));
    std::string dir = c.s.dir, path = c.socket_path();
    EXPECT_EQ(1, run_unprivileged(attach_command_as_another_user, &dir));
    // The user is changed in a child so that the test itself stays root, and _exit keeps the child
    // from running gtest's and stdio's clean-up a second time.
    pid_t pid = fork();
    if (pid == 0)
        _exit(attach_raw_as_another_user(&path));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Neither attempt may have left the call counting a sysop as attached.
    EXPECT_NE(std::string::npos, c.nodes().second.find(" no "));
}

TEST(Attach, HostileClientsNeitherStopNorSlowTheCall)
{
    call c;
    auto a = c.attach();
    auto raw = [&](const std::string &bytes) {
        // Non-blocking, so a call that stops reading cannot hang the test: a full buffer gives
        // EAGAIN and is tried again each millisecond for up to 2 s, while another error, such as a
        // dropped connection, ends the sending. The caller of raw closes the descriptor.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", c.socket_path().c_str());
        EXPECT_EQ(0, connect(fd, (struct sockaddr *)&addr, sizeof addr));
        size_t off = 0;
        long end = now_ms() + 2000;
        while (off < bytes.size() && now_ms() < end) {
            ssize_t w = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (w > 0)
                off += (size_t)w;
            else if (errno != EAGAIN)
                break;
            else
                usleep(1000);
        }
        return fd;
    };
    // A fixed seed, so every run sends the same noise and a failure can be repeated.
    std::mt19937 rng(5);
    std::string noise(1 << 18, '\0');
    for (char &b : noise)
        b = (char)(rng() & 0xFF);
    int lazy = raw(std::string{'H', 1, 0, 'A'}); /* attaches and never reads */
    int random_bytes = raw(noise);
    int huge = raw(std::string{'K', '\xFF', '\xFF'} + std::string(1 << 16, 'K'));
    /* The call goes on as if nothing had happened, for the caller and for
     * the sysop who keeps to the protocol. */
    c.caller.p.send("V");
    EXPECT_TRUE(c.caller.shows("return to the MAIN MENU"));
    EXPECT_TRUE(a->shows("return to the MAIN MENU"));
    for (int fd : {random_bytes, huge}) {
        char buf[256];
        struct pollfd p = {fd, POLLIN, 0};
        // A closed connection also counts as readable, so poll returns 1 for it; recv then gives 0
        // or an error, where an answer from the call would give a positive length.
        ASSERT_EQ(1, poll(&p, 1, 5000));
        EXPECT_LE(recv(fd, buf, sizeof buf, 0), 0) << "dropped without a word";
        close(fd);
    }
    // Kept open until here, so the menu step above ran with a client that takes nothing in.
    close(lazy);
    c.caller.p.transcript.clear();
    c.caller.p.send("\r");
    ASSERT_TRUE(c.caller.shows("Make Selection"));
    c.caller.p.send("X");
    EXPECT_EQ(10, c.caller.p.wait_exit()) << show_bytes(c.caller.p.transcript);
    EXPECT_NE(std::string::npos, ending(*a).second.find("call ended: caller left, exit code 10"));
}

TEST(Attach, LocalCallOnTheConsoleLooksTheSameAttached)
{
    session s;
    s.dorinfo_local();
    setenv("TERM", "xterm-256color", 1);
    // Both terminals take UTF-8 here: the local console and the attached client draw for a modern
    // terminal, unlike the caller's line.
    on_terminal local(false);
    ASSERT_TRUE(local.p.start(s.dir, {"--console", "tty", s.dir}, LINK_PTY));
    ASSERT_TRUE(local.until([](const terminal &t) { return t.row(25).find("[F9]=Help") != std::string::npos; }))
        << show_bytes(local.p.transcript);
    local.p.send(" ");
    ASSERT_TRUE(local.shows("Make Selection:"));
    on_terminal a(false);
    ASSERT_TRUE(a.p.start(s.dir, {"attach", "1"}, LINK_PTY));
    ASSERT_TRUE(a.shows("Make Selection:")) << show_bytes(a.p.transcript);
    /* The same console code draws both: every cell alike, once both have
     * drawn what they were sent. */
    local.until([](const terminal &) { return false; }, 300);
    // Only a is read in this wait. local has just been read for 300 ms and serves as the fixed
    // side of the comparison.
    a.until([&](const terminal &t) {
        for (int y = 1; y <= SCR_ROWS; y++)
            for (int x = 1; x <= SCR_COLS; x++)
                if (local.t.ch(x, y) != t.ch(x, y) || local.t.attr(x, y) != t.attr(x, y))
                    return false;
        return true;
    });
    // All 25 rows this time, status line and blanks included, colours as well as glyphs.
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++) {
            ASSERT_EQ(local.t.ch(x, y), a.t.ch(x, y)) << "row " << y << " column " << x << "\n"
                                                      << local.t.row(y) << "\n" << a.t.row(y);
            ASSERT_EQ(local.t.attr(x, y), a.t.attr(x, y)) << "row " << y << " column " << x;
        }
    /* Keys from either side. */
    a.p.send("V");
    EXPECT_TRUE(local.shows("return to the MAIN MENU"));
    EXPECT_TRUE(a.shows("return to the MAIN MENU"));
    local.p.send("\r");
    /* The X must come after the menu has thrown away the keys typed
     * ahead of it: once the list is gone from the screen, it has. */
    EXPECT_TRUE(a.until([](const terminal &t) {
        return !t.shows("return to the MAIN MENU") && t.shows("Make Selection:");
    }));
    a.p.send("X");
    EXPECT_EQ(10, local.p.wait_exit());
    EXPECT_NE(std::string::npos, ending(a).second.find("call ended: caller left, exit code 10"));
}

TEST(Attach, CallerGetsTheSameBytesWithASysopAttachedOrNot)
{
    // Two calls with a scratch directory each, alike except for the sysop attached to the first.
    call watched, alone;
    auto a = watched.attach();
    const std::pair<std::string, std::string> steps[] = {
        {"V", "return to the MAIN MENU"}, {"\r", "Make Selection"},
        {"C", "return to the MAIN MENU"}, {"\r", "Make Selection"},
        {"A", "What is the TOPIC of your question?"}, {"\r", "Make Selection"},
    };
    for (const auto &[keys, expect] : steps) {
        for (call *c : {&watched, &alone}) {
            // "Make Selection" is in the transcript from the start, so each step looks only at
            // what arrives after its own keys.
            size_t from = c->caller.p.transcript.size();
            c->caller.p.send(keys);
            ASSERT_TRUE(c->caller.until([&](const terminal &) {
                return c->caller.p.transcript.find(expect, from) != std::string::npos;
            })) << keys;
        }
        // Besides checking the sysop's view, this keeps the attached terminal's output read, so
        // the client is never held up by it.
        EXPECT_TRUE(a->shows(expect));
    }
    for (call *c : {&watched, &alone}) {
        c->caller.p.send("X");
        // Reads on to the end of the call's output, or for 1 s, so that the farewell is part of
        // the comparison.
        c->caller.until([](const terminal &) { return false; }, 1000);
        EXPECT_EQ(10, c->caller.p.wait_exit());
    }
    // Compared in printable form, so that a difference in escape sequences can be read in the
    // failure message.
    EXPECT_EQ(show_bytes(alone.caller.p.transcript), show_bytes(watched.caller.p.transcript));
}
