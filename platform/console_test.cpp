/* The console on a real pseudo-terminal: a forked child draws, libvterm
 * plays the sysop's terminal and the test reads its cells. */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

typedef void (*paint_fn)(void);

/* Commands to the child on its control pipe. */
enum : char {
    CMD_PAINT = 'p', /* run the second painter, refresh */
    CMD_KEYS = 'k',  /* read keys from the terminal, report them */
    CMD_SUSPEND = 's',
    CMD_RESUME = 'r',
    CMD_QUIT = 'q', /* con_stop, report whether the modes came back */
};

// The test's end of one forked console. It owns the child process, the terminal's master side,
// both pipes and the libvterm instance. The settings mode, local_call and stdio_elsewhere must be
// filled in before start(), because the child works on the copy it gets at the fork.
struct pty_console {
    pid_t pid = -1;
    int master = -1;
    int report = -1;  /* child -> test */
    int control = -1; /* test -> child */
    VTerm *vt = nullptr;
    VTermScreen *vs = nullptr;
    std::string transcript; /* every byte the child drew */
    int rows = 0, cols = 0;

    ~pty_console()
    {
        // Also right after CMD_QUIT: a child that has exited keeps its pid until waitpid collects
        // it.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, report, control})
            if (fd >= 0)
                close(fd);
        if (vt)
            vterm_free(vt);
    }

    /* The child's side: never returns. */
    /* How the child starts its console. */
    int mode = CON_AUTO;
    int local_call = 1;
    bool stdio_elsewhere = false; /* fd 0 and 1 on /dev/null, the pty stays controlling */

    // Runs the console in the forked process and answers commands with short reports. The first
    // report is unasked: 'D' if the console is active, 'F' if not. A painter draws into the screen
    // in memory, and con_refresh brings that to the terminal.
    [[noreturn]] void child(int rep, int ctl, const char *term, paint_fn first, paint_fn second)
    {
        setenv("TERM", term, 1);
        // curses would take these two before the terminal's real size.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        struct termios before;
        // The modes are read through fd 2, which stays on the terminal even when 0 and 1 are moved
        // to /dev/null below.
        tcgetattr(2, &before);
        scr_reset();
        if (first)
            first();
        if (stdio_elsewhere) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
        }
        con_set_mode(mode);
        con_begin_call(local_call);
        char ok = con_active() ? 'D' : 'F';
        con_refresh();
        // _exit and not exit: this is a copy of the test program, and exit would run its handlers
        // and flush output buffers inherited from the parent.
        if (write(rep, &ok, 1) != 1)
            _exit(2);
        char cmd;
        for (;;) {
            ssize_t r = read(ctl, &cmd, 1);
            if (r < 0 && errno == EINTR)
                continue; /* SIGWINCH from a resize */
            // End of file means the test has closed its end of the control pipe, so the child
            // leaves too.
            if (r != 1)
                break;
            std::string out;
            switch (cmd) {
            case CMD_PAINT:
                if (second)
                    second();
                con_refresh();
                out = "D";
                break;
            case CMD_KEYS: {
                /* the number of keys wanted follows; wait for them as the
                 * program's wait would, or give up */
                char want = 0;
                if (read(ctl, &want, 1) != 1)
                    _exit(2);
                int got = 0;
                // At most 50 waits of 100 ms, about five seconds, so missing keys give a short
                // report and not a hang.
                for (int turns = 0; turns < 50 && got < want; turns++) {
                    struct pollfd p = {con_poll_fd(), POLLIN, 0};
                    poll(&p, 1, 100);
                    // Called after a timeout as well, not just when bytes came. That gives the
                    // console its chance to settle an unfinished sequence, such as a lone ESC.
                    con_read_keys();
                    con_refresh();
                    while (kbd_hit()) {
                        uint16_t k = kbd_get();
                        char hex[8];
                        snprintf(hex, sizeof hex, "%04X ", k);
                        out += hex;
                        got++;
                    }
                }
                // The dot marks the end of the report, whose length varies; await('.') stops at
                // it.
                out += ".";
                break;
            }
            case CMD_SUSPEND:
                con_suspend();
                out = "D";
                break;
            case CMD_RESUME:
                con_resume();
                out = "D";
                break;
            case CMD_QUIT: {
                con_stop();
                con_stop(); /* twice is harmless */
                struct termios after;
                tcgetattr(2, &after);
                bool same = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                            after.c_oflag == before.c_oflag;
                // On 'X' a wait for 'R' does not match, but the child exits next and the closed
                // pipe ends the wait.
                out = same ? "R" : "X";
                break;
            }
            default:
                out = "?";
            }
            if (write(rep, out.data(), out.size()) != (ssize_t)out.size())
                _exit(2);
            if (cmd == CMD_QUIT)
                _exit(0);
        }
        _exit(0);
    }

    // Forks the child on a new terminal of r rows and c columns. True means that the fork worked,
    // not that the console is active; the first await() tells that.
    bool start(int r, int c, const char *term, paint_fn first, paint_fn second = nullptr)
    {
        rows = r;
        cols = c;
        int rp[2], cp[2];
        if (pipe(rp) != 0 || pipe(cp) != 0)
            return false;
        struct winsize ws = {};
        ws.ws_row = (unsigned short)r;
        ws.ws_col = (unsigned short)c;
        // The child gets the terminal as its controlling one and as fds 0, 1 and 2, already with
        // its size set.
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0)
            return false;
        if (pid == 0) {
            // Each side closes the ends it does not use. If the child kept cp[1], it would never
            // see the control pipe end; if the parent kept rp[1], await() could not notice a child
            // that died.
            close(rp[0]);
            close(cp[1]);
            child(rp[1], cp[0], term, first, second);
        }
        close(rp[1]);
        close(cp[0]);
        report = rp[0];
        control = cp[1];
        vt = vterm_new(r, c);
        // Line drawing and other glyphs arrive as UTF-8 sequences of several bytes.
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        // curses on an xterm switches to the alternate screen, so libvterm has to keep one.
        vterm_screen_enable_altscreen(vs, 1);
        vterm_screen_reset(vs, 1);
        return true;
    }

    /* Reads the terminal output into libvterm until the child reports
     * something ending in `end`; then takes what is still in flight. */
    std::string await(char end)
    {
        std::string got;
        // At most 200 waits of 100 ms; after that the caller gets what has arrived so far and its
        // comparison fails.
        for (int turns = 0; turns < 200; turns++) {
            struct pollfd p[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
            if (poll(p, 2, 100) < 0 && errno != EINTR)
                break;
            // Output is taken while waiting for the report. A child with much to draw would
            // otherwise block on a full terminal buffer and never get to report.
            if (p[0].revents & POLLIN)
                take_output();
            if (p[1].revents & POLLIN) {
                char buf[256];
                ssize_t n = read(report, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, (size_t)n);
                // A lone "F" ends the wait whatever `end` is, so a console that stayed inactive is
                // reported at once and not after the timeout.
                if (got.back() == end || got == "F")
                    break;
            }
        }
        // The report travels on a pipe of its own and can overtake the drawing, so the terminal
        // must have been quiet for 100 ms before the cells are read.
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN))
            if (!take_output())
                break;
        return got;
    }

    bool take_output()
    {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        // With the child gone, reading the master gives an end or an error; both mean there is
        // nothing more to take.
        if (n <= 0)
            return false;
        transcript.append(buf, (size_t)n);
        vterm_input_write(vt, buf, (size_t)n);
        return true;
    }

    std::string command(char cmd, char end)
    {
        if (write(control, &cmd, 1) != 1)
            return "";
        return await(end);
    }

    // Row first and counted from 0, the other way round from scr_put_cell: screen 2,1 is cell(0,
    // 1).
    VTermScreenCell cell(int row, int col) const
    {
        VTermScreenCell c;
        VTermPos pos = {row, col};
        vterm_screen_get_cell(vs, pos, &c);
        return c;
    }

    /* The terminal's row as UTF-32 text. */
    std::u32string row_text(int row) const
    {
        std::u32string s;
        for (int c = 0; c < cols; c++) {
            // libvterm gives 0 for a cell that nothing was written to; it counts as a blank.
            uint32_t ch = cell(row, c).chars[0];
            s += (char32_t)(ch ? ch : ' ');
        }
        return s;
    }
};

// The palette number of a colour, or -1 for one given as RGB, which then matches no expected
// number.
int indexed(const VTermColor &c)
{
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

void paint_colours(void)
{
    scr_put_cell(1, 1, 'A', 0x1E);  /* bright yellow on blue */
    scr_put_cell(2, 1, 0xC4, 0x4F); /* box line, bright white on red */
    scr_put_cell(3, 1, 0x01, 0x07); /* smiley, light grey on black */
    scr_put_cell(4, 1, 'b', 0x87);  /* blinking */
    scr_put_cell(5, 1, 'c', 0x62);  /* green on brown */
    scr_goto(10, 5);
}

} // namespace

TEST(Console, DrawsColoursAndGlyphs)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
    ASSERT_EQ("D", t.await('D'));

    VTermScreenCell a = t.cell(0, 0);
    EXPECT_EQ((uint32_t)'A', a.chars[0]);
    EXPECT_EQ(11, indexed(a.fg)) << "bright yellow is colour 8 + yellow";
    EXPECT_EQ(4, indexed(a.bg)) << "PC blue is curses blue";

    VTermScreenCell line = t.cell(0, 1);
    EXPECT_EQ(0x2500u, line.chars[0]);
    EXPECT_EQ(15, indexed(line.fg));
    EXPECT_EQ(1, indexed(line.bg));

    VTermScreenCell smile = t.cell(0, 2);
    EXPECT_EQ(0x263Au, smile.chars[0]);
    EXPECT_EQ(7, indexed(smile.fg));
    EXPECT_EQ(0, indexed(smile.bg));

    EXPECT_EQ(1u, t.cell(0, 3).attrs.blink);
    EXPECT_EQ(0u, t.cell(0, 0).attrs.blink);

    VTermScreenCell brown = t.cell(0, 4);
    EXPECT_EQ(2, indexed(brown.fg));
    EXPECT_EQ(3, indexed(brown.bg));

    VTermPos cur;
    // scr_goto(10, 5) is column 10, row 5, here row 4 and column 9 counted from 0.
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &cur);
    EXPECT_EQ(4, cur.row);
    EXPECT_EQ(9, cur.col);

    EXPECT_EQ("R", t.command(CMD_QUIT, 'R')) << "terminal modes restored";
}

// With eight colours there is no colour 11, so bright yellow becomes yellow, 3, plus bold.
TEST(Console, EightColourTerminalShowsBrightAsBold)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm", paint_colours));
    ASSERT_EQ("D", t.await('D'));
    VTermScreenCell a = t.cell(0, 0);
    EXPECT_EQ((uint32_t)'A', a.chars[0]);
    EXPECT_EQ(3, indexed(a.fg));
    EXPECT_EQ(4, indexed(a.bg));
    EXPECT_EQ(1u, a.attrs.bold);
    EXPECT_EQ(0u, t.cell(0, 2).attrs.bold);
}

// Without colours a background other than black is shown as reverse: 0x1E has background 1 and is
// reversed, 0x07 has 0 and is not.
TEST(Console, MonochromeTerminalShowsBackgroundAsReverse)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-mono", paint_colours));
    ASSERT_EQ("D", t.await('D'));
    EXPECT_EQ((uint32_t)'A', t.cell(0, 0).chars[0]);
    EXPECT_EQ(1u, t.cell(0, 0).attrs.reverse);
    EXPECT_EQ(0u, t.cell(0, 2).attrs.reverse);
    EXPECT_EQ(0x263Au, t.cell(0, 2).chars[0]);
}

static void paint_all_codes(void)
{
    // Four rows of 64 codes: 0xDB is 219 = 3 * 64 + 27, so it is drawn at column 28 of row 4 and
    // read back from cell(3, 27).
    for (int c = 0; c < 256; c++)
        scr_put_cell(1 + c % 64, 1 + c / 64, (unsigned char)c, 0x07);
}

/* Control codes on the screen are pictures, never commands to the
 * terminal: every code lands in its own cell as its glyph. */
TEST(Console, EveryCodeIsDrawnAsItsGlyph)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_all_codes));
    ASSERT_EQ("D", t.await('D'));
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        // A cell never written reads as 0, which is compared as a blank.
        uint32_t shown = t.cell(c / 64, c % 64).chars[0];
        EXPECT_EQ(con_cp437_to_unicode((unsigned char)c), shown ? shown : 0x20u);
    }
    EXPECT_EQ(std::string::npos, t.transcript.find('\a')) << "no bell was asked for";
}

/* What goes to the sysop's terminal carries no control byte of the
 * screen's: only the escape sequences of the drawing itself (ESC, and CR,
 * LF and BS for moving), and no C1 control in the UTF-8 text. */
TEST(Console, NoRawControlByteReachesTheTerminal)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_all_codes));
    ASSERT_EQ("D", t.await('D'));
    const std::string &out = t.transcript;
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char b = (unsigned char)out[i];
        if (b < 0x20 || b == 0x7F) {
            EXPECT_TRUE(b == 0x1B || b == '\r' || b == '\n' || b == '\b')
                << "byte " << (int)b << " at " << i;
        } else if (b >= 0xC2 && b < 0xE0 && i + 1 < out.size()) {
            // Puts a two-byte UTF-8 sequence together: C2 9B gives 2 << 6 | 1B = 9B, which is in
            // the C1 range. Looking at single bytes would not do, as 0x9B can also be a harmless
            // part of another character.
            uint32_t cp = (uint32_t)(b & 0x1F) << 6 | ((unsigned char)out[i + 1] & 0x3F);
            EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << "C1 control " << cp << " at " << i;
        }
    }
}

static void paint_grid(void)
{
    // The background changes with the row and stays below 8, so the blink bit is never set.
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++)
            scr_put_cell(x, y, (unsigned char)('A' + (x + y) % 26), (unsigned char)(y % 8 << 4 | 7));
    // Outside a terminal of 40 columns and 10 rows, so the small terminal also covers a cursor it
    // cannot show.
    scr_goto(60, 20);
}

TEST(Console, SmallTerminalShowsTheTopLeftCorner)
{
    pty_console t;
    ASSERT_TRUE(t.start(10, 40, "xterm-256color", paint_grid));
    ASSERT_EQ("D", t.await('D'));
    for (int r = 0; r < 10; r++) {
        SCOPED_TRACE(r);
        std::u32string want;
        // c and r count from 0 and the painter's x and y from 1, hence both + 1; the first cell is
        // 'C'.
        for (int c = 0; c < 40; c++)
            want += (char32_t)('A' + (c + 1 + r + 1) % 26);
        EXPECT_TRUE(want == t.row_text(r));
        // Indexed by PC colour. The two orders have the red and blue bits swapped: PC 1, blue, is
        // curses 4, and PC 3, cyan, is curses 6.
        static const int curses_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        EXPECT_EQ(curses_of_pc[(r + 1) % 8], indexed(t.cell(r, 0).bg));
    }
}

static void paint_one_change(void)
{
    scr_put_cell(30, 3, 'Z', 0x0C);
}

TEST(Console, RedrawsOnlyWhatChanged)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_grid, paint_one_change));
    ASSERT_EQ("D", t.await('D'));
    size_t full = t.transcript.size();
    // 80 x 25 cells need at least one byte each, and the colours come on top.
    EXPECT_GT(full, 2000u);
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    size_t update = t.transcript.size() - full;
    EXPECT_GT(update, 0u);
    EXPECT_LT(update, 64u) << "one cell, its colour and the cursor";
    VTermScreenCell z = t.cell(2, 29);
    EXPECT_EQ((uint32_t)'Z', z.chars[0]);
    EXPECT_EQ(9, indexed(z.fg));
    // The painter writes the same 'Z' again. The cell is set once more but looks no different, so
    // no byte may go out.
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    EXPECT_EQ(full + update, t.transcript.size()) << "nothing changed, nothing drawn";
}

static void paint_bell(void)
{
    scr_putc(7);
}

// The console starts without a painter, so the first half shows that starting up does not ring;
// the bell is written after that.
TEST(Console, BellRingsTheTerminal)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", nullptr, paint_bell));
    ASSERT_EQ("D", t.await('D'));
    EXPECT_EQ(std::string::npos, t.transcript.find('\a'));
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    EXPECT_NE(std::string::npos, t.transcript.find('\a'));
}

TEST(Console, KeysBecomeBiosCodes)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", nullptr));
    ASSERT_EQ("D", t.await('D'));
    /* written in pieces: the arrow's sequence split between two reads,
     * Ctrl-C a key and no signal, a lone ESC at the end is Esc */
    std::string bytes[] = {"x\x1b[", "A\x03\x1bh\r\x1bOP\x1b"};
    // Asks for seven keys before any is typed, so the child is already reading when the pieces
    // come.
    if (write(t.control, "k\x07", 2) != 2)
        FAIL();
    for (const auto &b : bytes) {
        // Writing to the master side is typing on the terminal.
        ASSERT_EQ((ssize_t)b.size(), write(t.master, b.data(), b.size()));
        // The pause lets the child read each piece by itself.
        usleep(20000);
    }
    // Scan code in the high byte, character in the low one: x is 2D78. Keys without a character
    // have 00 there, as the up arrow, 4800, put together from the ESC [ and the A of the two
    // pieces.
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
    // Makes sure the picture is really gone. The child knows nothing of the clearing, so resuming
    // has to redraw everything; sending just the differences would leave the terminal empty.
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
    // ESC [ begins a sequence but nothing follows, so the two bytes are given as two keys, Esc and
    // the bracket, and neither is lost.
    EXPECT_EQ("011B 1A5B .", t.await('.'));
}

TEST(Console, ResizeRedrawsWhatNowFits)
{
    pty_console t;
    ASSERT_TRUE(t.start(10, 40, "xterm-256color", paint_grid, paint_one_change));
    ASSERT_EQ("D", t.await('D'));
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    // Setting the size on the master side sends SIGWINCH to the child, which may interrupt its
    // wait for a command.
    ASSERT_EQ(0, ioctl(t.master, TIOCSWINSZ, &ws));
    // The emulator has to grow before the child redraws, or the wider output would be laid out on
    // 40 columns.
    vterm_set_size(t.vt, 25, 80);
    t.rows = 25;
    t.cols = 80;
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    // The far corner was not visible at 40 by 10, so its content must come from the redraw after
    // the resize.
    EXPECT_EQ((uint32_t)('A' + (80 + 25) % 26), t.cell(24, 79).chars[0]);
    EXPECT_EQ((uint32_t)'Z', t.cell(2, 29).chars[0]);
    EXPECT_EQ((uint32_t)('A' + (1 + 1) % 26), t.cell(0, 0).chars[0]);
}

TEST(Console, TerminalWithoutCursorAddressingStaysHeadless)
{
    // The first type is known but cannot place the cursor, the second has no entry at all; neither
    // may start the console.
    for (const char *term : {"dumb", "no-such-terminal-type"}) {
        SCOPED_TRACE(term);
        pty_console t;
        ASSERT_TRUE(t.start(25, 80, term, nullptr));
        EXPECT_EQ("F", t.await('D'));
    }
}

/* A board that starts the door on a pseudo-terminal makes that terminal
 * the controlling one: /dev/tty is then the caller's line. */
TEST(Console, RemoteCallOnStandardIoNeverDrawsOnTheCallersLine)
{
    const struct {
        const char *name;
        int mode, local, active;
    } cases[] = {
        {"tty mode, remote call", CON_TTY, 0, 0},
        {"auto mode, remote call", CON_AUTO, 0, 0},
        {"none mode, local call", CON_NONE, 1, 0},
        {"tty mode, local call", CON_TTY, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_console t;
        // Set before start(), as the fork copies them to the child.
        t.mode = c.mode;
        t.local_call = c.local;
        ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
        EXPECT_EQ(c.active ? "D" : "F", t.await('D'));
        if (!c.active) {
            // await() has drained the terminal by now, so an empty transcript means that not one
            // byte was sent.
            EXPECT_EQ("", t.transcript);
        }
    }
}

TEST(Console, CallerOffTheTerminalLeavesItToTheSysop)
{
    // With fds 0 and 1 elsewhere the controlling terminal is not the caller's line. tty mode may
    // then draw on it even for a remote call, which is refused when standard i/o is that terminal;
    // auto mode stays off even for a local call.
    const struct {
        const char *name;
        int mode, local, active;
    } cases[] = {
        {"tty mode, remote call", CON_TTY, 0, 1},
        {"tty mode, local call", CON_TTY, 1, 1},
        {"auto mode, local call", CON_AUTO, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_console t;
        t.mode = c.mode;
        t.local_call = c.local;
        t.stdio_elsewhere = true;
        ASSERT_TRUE(t.start(25, 80, "xterm-256color", paint_colours));
        ASSERT_EQ(c.active ? "D" : "F", t.await('D'));
        if (c.active) {
            EXPECT_EQ((uint32_t)'A', t.cell(0, 0).chars[0]);
            EXPECT_EQ("R", t.command(CMD_QUIT, 'R'));
        }
    }
}
