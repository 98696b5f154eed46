// Which calls are local: only one with the sysop at a console asked for
// and no line named. Whatever the drop file says, a caller never gets the
// sysop's screen or keys; every speed but 0 is a remote call.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/process.h"
#include "testing/script.h"
#include "testing/session.h"

namespace {

} // namespace

/* Speeds are read as 32-bit numbers: none that is not 0 wraps to a local
 * call (131072 was 0 in 16 bits), and the record keeps it in its range. */
TEST(CallKind, EverySpeedButZeroIsRemote)
{
    const struct {
        const char *file, *speed;
        unsigned baud;
    } cases[] = {
        {"DOOR.SYS", "131072", 65535},      {"DOOR.SYS", "65536", 65535},
        {"DOOR.SYS", "4294967296", 65535},  {"DOOR.SYS", "99999999999999999999", 65535},
        {"DOOR.SYS", "65535", 65535},       {"DOOR.SYS", "2400", 2400},
        {"DORINFO1.DEF", "131072", 65535},  {"DORINFO1.DEF", "19200", 19200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.speed);
        forget_program();
        session s;
        if (std::string(c.file) == "DOOR.SYS") {
            s.door_sys("JOHN DOE", true, 60, 12345);
            std::string text = s.read_file("DOOR.SYS");
            for (size_t at; (at = text.find("12345")) != std::string::npos;)
                text.replace(at, 5, c.speed);
            s.write_file("DOOR.SYS", text);
        } else {
            s.write_file("DORINFO1.DEF", dorinfo_text({.baud = c.speed}));
        }
        s.run_code([] { od_init(); });
        EXPECT_EQ(c.baud, od_control.baud);
        EXPECT_EQ(1, line_calls()->init);
    }
}

/* --- The built door as a board starts it --- */

namespace {

/* A shell for Alt+J that leaves a mark when it runs. */
void mark_shell(session &s)
{
    s.write_file("shell.sh", "#!/bin/sh\n: > shell-ran\n");
    chmod((s.dir + "/shell.sh").c_str(), 0755);
    setenv("COMSPEC", (s.dir + "/shell.sh").c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
}

/* The door's log kept out of the system's. */
struct no_system_log {
    no_system_log() { setenv("VOXTRELLAN_SYSLOG", "", 1); }
    ~no_system_log() { unsetenv("VOXTRELLAN_SYSLOG"); }
};

} // namespace

/* The door on the caller's pseudo-terminal. The caller presses Alt+J
 * (ESC j): no shell runs and no status line reaches the caller, whatever
 * the drop file says and whatever line and console the options name. */
TEST(CallKindProcess, CallerNeverGetsTheSysopConsole)
{
    no_system_log quiet;
    const struct {
        const char *what;
        unsigned speed;
        std::vector<std::string> args;
    } cases[] = {
        {"DOOR.SYS COM0: speed 0", 0, {}},
        {"DOOR.SYS speed 131072", 131072, {}},
        {"speed 0, --line stdio", 0, {"--line", "stdio"}},
        {"speed 0, --line fd:0 --console tty", 0, {"--line", "fd:0", "--console", "tty"}},
        {"speed 0, --line telnet:1 --console tty", 0, {"--line", "telnet:1", "--console", "tty"}},
        {"remote, --console tty", 38400, {"--console", "tty"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        session s;
        s.door_sys("JOHN DOE", true, 45, c.speed);
        mark_shell(s);
        std::vector<std::string> args = c.args;
        args.push_back(s.dir);
        door_process p;
        ASSERT_TRUE(p.start(s.dir, args, LINK_PTY));
        ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
        p.send(" ");
        ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
        p.send("\x1bj");
        p.transcript += read_available(p.fd); /* the door answers the two keys */
        p.send("X");
        EXPECT_EQ(10, p.wait_exit());
        EXPECT_FALSE(s.file_exists("shell-ran"));
        EXPECT_EQ(std::string::npos, p.transcript.find("SPRINGFIELD, USA at")) << "a status line";
        EXPECT_EQ(std::string::npos, p.transcript.find("voxtrellan:")) << "a word of the console";
    }
    unsetenv("COMSPEC");
}

/* make run's way: a local call with --console tty on the sysop's own
 * terminal shows the console (its status line) and takes the sysop's
 * keys, Alt+J included. */
TEST(CallKindProcess, LocalCallOnTheConsoleIsTheSysops)
{
    no_system_log quiet;
    session s;
    s.dorinfo_local("SYSOP NAME", "SYSOP NAME", 45);
    mark_shell(s);
    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--console", "tty", s.dir}, LINK_PTY));
    ASSERT_TRUE(p.read_until("baud")) << show_bytes(p.transcript);
    p.send(" ");
    ASSERT_TRUE(p.read_until("Selection")) << show_bytes(p.transcript);
    p.send("\x1bj");
    ASSERT_TRUE(p.read_until("Thanks")) << show_bytes(p.transcript);
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
    EXPECT_TRUE(s.file_exists("shell-ran"));
    unsetenv("COMSPEC");
}

/* A local call without a console on its terminal (none asked for, or one
 * the terminal cannot show) runs on that terminal as any call would, and
 * a console that could not start says so there first. */
TEST(CallKindProcess, LocalCallWithoutAConsoleRunsOnItsTerminal)
{
    no_system_log quiet;
    const struct {
        const char *what, *term, *console, *said;
    } cases[] = {
        {"--console none", "xterm-256color", "none", nullptr},
        {"--console tty, TERM=dumb", "dumb", "tty", "cannot draw on this terminal (TERM=dumb)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        session s;
        s.dorinfo_local("SYSOP NAME", "SYSOP NAME", 45);
        mark_shell(s);
        setenv("TERM", c.term, 1);
        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--console", c.console, s.dir}, LINK_PTY));
        ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
        if (c.said) {
            EXPECT_NE(std::string::npos, p.transcript.find(c.said));
        }
        p.send(" ");
        ASSERT_TRUE(p.read_until("Make Selection: (45 mins)"));
        p.send("X");
        EXPECT_EQ(10, p.wait_exit());
    }
    unsetenv("COMSPEC");
}

/* A local call with no console and nobody on standard I/O (here
 * /dev/null in, a pipe out) ends at once and says why, instead of running
 * unseen until the inactivity limit. */
TEST(CallKindProcess, LocalCallWithNobodyToTypeIsRefused)
{
    no_system_log quiet;
    for (const char *console : {"none", "tty"}) {
        SCOPED_TRACE(console);
        session s;
        s.dorinfo_local();
        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--console", console, s.dir}, LINK_PIPE));
        p.read_all(10000);
        EXPECT_EQ(0, p.wait_exit()) << show_bytes(p.transcript);
        EXPECT_NE(std::string::npos, p.transcript.find("nobody could type")) << show_bytes(p.transcript);
    }
}
