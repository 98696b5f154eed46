/* The terminal the sysop console takes and gives back: its keys as BIOS
 * codes, a suspend for the shell, terminals it cannot draw on, and the
 * caller's terminal it never takes. */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/console_test.h"

TEST(Console, KeysBecomeBiosCodes)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", nullptr));
    ASSERT_EQ("D", t.await('D'));
    /* written in pieces: the arrow's sequence split between two reads,
     * Ctrl-C a key and no signal, a lone ESC at the end is Esc */
    std::string bytes[] = {"x\x1b[", "A\x03\x1bh\r\x1bOP\x1b"};
    if (write(t.control, "k\x07", 2) != 2)
        FAIL();
    for (const auto &b : bytes) {
        ASSERT_EQ((ssize_t)b.size(), write(t.master, b.data(), b.size()));
        usleep(20000);
    }
    EXPECT_EQ("2D78 4800 2E03 2300 1C0D 3B00 011B .", t.await('.'));
    EXPECT_EQ("R", t.command(CMD_QUIT, 'R'));
}

TEST(Console, SuspendGivesTheTerminalBackAndResumeRedraws)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
    ASSERT_EQ("D", t.await('D'));
    ASSERT_EQ("D", t.command(CMD_SUSPEND, 'D'));
    /* the shell scribbles over the terminal meanwhile */
    vterm_input_write(t.vt, "\x1b[2J", 4);
    EXPECT_EQ(0u, t.cell(0, 0).chars[0]);
    ASSERT_EQ("D", t.command(CMD_RESUME, 'D'));
    EXPECT_EQ((uint32_t)'A', t.cell(0, 0).chars[0]);
    EXPECT_EQ(0x2500u, t.cell(0, 1).chars[0]);
    EXPECT_EQ("R", t.command(CMD_QUIT, 'R'));
}

TEST(Console, SequenceCutShortIsTakenAfterAPause)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", nullptr));
    ASSERT_EQ("D", t.await('D'));
    ASSERT_EQ(2, write(t.control, "k\x02", 2));
    ASSERT_EQ(2, write(t.master, "\x1b[", 2));
    EXPECT_EQ("011B 1A5B .", t.await('.'));
}

TEST(Console, TerminalWithoutCursorAddressingStaysHeadless)
{
    for (const char *term : {"dumb", "no-such-terminal-type"}) {
        SCOPED_TRACE(term);
        pty_console t;
        ASSERT_TRUE(t.start(25, 80, term, nullptr));
        EXPECT_EQ("F", t.await('D'));
        std::string said = std::string("cannot draw on this terminal (TERM=") + term + ")";
        EXPECT_NE(std::string::npos, t.transcript.find(said)) << t.transcript;
    }
}

/* A board that starts the door on a pseudo-terminal makes that terminal
 * the controlling one: /dev/tty is then the caller's line, whatever road
 * the line takes to it. */
TEST(Console, NeverDrawsOnTheCallersLine)
{
    const struct {
        const char *name;
        int mode, local;
        const char *line;
        int copy;
        int active;
    } cases[] = {
        {"tty mode, remote call on stdio", CON_TTY, 0, "stdio", -1, 0},
        {"tty mode, remote call, no line named", CON_TTY, 0, nullptr, -1, 0},
        {"tty mode, line fd:0", CON_TTY, 0, "fd:0", -1, 0},
        {"tty mode, line telnet:1", CON_TTY, 0, "telnet:1", -1, 0},
        {"tty mode, line on a copy of the terminal", CON_TTY, 0, "fd:7", 7, 0},
        {"tty mode, the terminal as a serial line", CON_TTY, 0, "serial:TTY", -1, 0},
        {"tty mode, the terminal as /dev/tty", CON_TTY, 0, "serial:/dev/tty", -1, 0},
        {"none mode, local call", CON_NONE, 1, nullptr, -1, 0},
        {"memory mode draws nowhere", CON_MEMORY, 1, nullptr, -1, 0},
        {"tty mode, local call", CON_TTY, 1, nullptr, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_console t;
        t.mode = c.mode;
        t.local_call = c.local;
        t.line = c.line;
        t.line_copy = c.copy;
        ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
        EXPECT_EQ(c.active ? "D" : "F", t.await('D'));
        if (!c.active) {
            EXPECT_EQ("", t.transcript) << "nothing at all reaches the caller";
        }
    }
}

TEST(Console, CallerOffTheTerminalLeavesItToTheSysop)
{
    const struct {
        const char *name;
        int mode, local;
        const char *line;
        int active;
    } cases[] = {
        {"tty mode, remote call on stdio", CON_TTY, 0, "stdio", 1},
        {"tty mode, remote call on a socket", CON_TTY, 0, "telnet:0", 1},
        {"tty mode, local call", CON_TTY, 1, nullptr, 1},
        {"none mode, local call", CON_NONE, 1, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_console t;
        t.mode = c.mode;
        t.local_call = c.local;
        t.line = c.line;
        t.stdio_elsewhere = true;
        ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
        ASSERT_EQ(c.active ? "D" : "F", t.await('D'));
        if (c.active) {
            EXPECT_EQ((uint32_t)'A', t.cell(0, 0).chars[0]);
            EXPECT_EQ("R", t.command(CMD_QUIT, 'R'));
        }
    }
}
