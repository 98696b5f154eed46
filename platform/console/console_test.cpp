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

#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/console/screen.h"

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
    int mode = CON_TTY;
    int local_call = 1;
    bool stdio_elsewhere = false; /* fd 0 and 1 on /dev/null, the pty stays controlling */
    const char *line = nullptr;   /* the line mode chosen, as --line would */
    const char *lang = "C.UTF-8";
    int line_copy = -1;           /* the terminal also on this descriptor */

    [[noreturn]] void child(int rep, int ctl, const char *term, paint_fn first, paint_fn second)
    {
        setenv("TERM", term, 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang, 1);
        log_set_syslog_path(nullptr); /* the console's words stay out of the system log */
        /* The test's pipes may have been given the descriptor the copy
         * takes (a process that has run other tests may have more open):
         * they move off it first. */
        if (rep == line_copy)
            rep = fcntl(rep, F_DUPFD, line_copy + 1);
        if (ctl == line_copy)
            ctl = fcntl(ctl, F_DUPFD, line_copy + 1);
        if (line_copy >= 0 && dup2(0, line_copy) != line_copy)
            _exit(3);
        if (line) {
            /* "TTY" in the mode names this terminal's device */
            std::string m = line;
            size_t at = m.find("TTY");
            if (at != std::string::npos)
                m.replace(at, 3, ttyname(0) ? ttyname(0) : "");
            if (line_choose(m.c_str()) != 0)
                _exit(3);
        }
        struct termios before;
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
        if (write(rep, &ok, 1) != 1)
            _exit(2);
        char cmd;
        for (;;) {
            ssize_t r = read(ctl, &cmd, 1);
            if (r < 0 && errno == EINTR)
                continue; /* SIGWINCH from a resize */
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
                for (int turns = 0; turns < 50 && got < want; turns++) {
                    struct pollfd p = {con_poll_fd(), POLLIN, 0};
                    poll(&p, 1, 100);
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
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(rp[0]);
            close(cp[1]);
            child(rp[1], cp[0], term, first, second);
        }
        close(rp[1]);
        close(cp[0]);
        report = rp[0];
        control = cp[1];
        vt = vterm_new(r, c);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(vs, 1);
        vterm_screen_reset(vs, 1);
        return true;
    }

    /* Reads the terminal output into libvterm until the child reports
     * something ending in `end`; then takes what is still in flight. */
    std::string await(char end)
    {
        std::string got;
        for (int turns = 0; turns < 200; turns++) {
            struct pollfd p[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
            if (poll(p, 2, 100) < 0 && errno != EINTR)
                break;
            if (p[0].revents & POLLIN)
                take_output();
            if (p[1].revents & POLLIN) {
                char buf[256];
                ssize_t n = read(report, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, (size_t)n);
                if (got.back() == end || got == "F")
                    break;
            }
        }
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
            uint32_t ch = cell(row, c).chars[0];
            s += (char32_t)(ch ? ch : ' ');
        }
        return s;
    }
};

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
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &cur);
    EXPECT_EQ(4, cur.row);
    EXPECT_EQ(9, cur.col);

    EXPECT_EQ("R", t.command(CMD_QUIT, 'R')) << "terminal modes restored";
}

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
        uint32_t shown = t.cell(c / 64, c % 64).chars[0];
        EXPECT_EQ(cp437_to_unicode((unsigned char)c), shown ? shown : 0x20u);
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
            uint32_t cp = (uint32_t)(b & 0x1F) << 6 | ((unsigned char)out[i + 1] & 0x3F);
            EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << "C1 control " << cp << " at " << i;
        }
    }
}

static void paint_grid(void)
{
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++)
            scr_put_cell(x, y, (unsigned char)('A' + (x + y) % 26), (unsigned char)(y % 8 << 4 | 7));
    scr_goto(60, 20);
}

/* On a terminal smaller than 80x25 the status line keeps the bottom two
 * rows and the door window shows the part around the cursor (60, 20). */
TEST(Console, SmallTerminalKeepsTheStatusLineAndFollowsTheCursor)
{
    const struct {
        int rows, cols;
        int top, left; /* the door window's first row and column shown, from 0 */
    } cases[] = {
        {24, 80, 0, 0},
        {20, 60, 2, 0},
        {10, 40, 12, 20},
        {3, 80, 19, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        pty_console t;
        ASSERT_TRUE(t.start(c.rows, c.cols, "xterm-256color", paint_grid));
        ASSERT_EQ("D", t.await('D'));
        int door_rows = c.rows - 2;
        for (int r = 0; r < c.rows; r++) {
            SCOPED_TRACE(r);
            int y = r < door_rows ? c.top + r + 1 : 24 + (r - door_rows);
            int left = r < door_rows ? c.left : 0;
            std::u32string want;
            for (int col = 0; col < c.cols; col++)
                want += (char32_t)('A' + (left + col + 1 + y) % 26);
            EXPECT_TRUE(want == t.row_text(r));
            static const int curses_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
            EXPECT_EQ(curses_of_pc[y % 8], indexed(t.cell(r, 0).bg));
        }
        VTermPos cur;
        vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &cur);
        EXPECT_EQ(20 - 1 - c.top, cur.row);
        EXPECT_EQ(60 - 1 - c.left, cur.col);
    }
}

TEST(Console, TerminalWithNoRoomForTheDoorSaysWhatItNeeds)
{
    pty_console t;
    ASSERT_TRUE(t.start(2, 80, "xterm-256color", paint_grid));
    ASSERT_EQ("D", t.await('D'));
    std::u32string want = U"The sysop console needs 80x25.";
    EXPECT_TRUE(t.row_text(0).substr(0, want.size()) == want);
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
    EXPECT_GT(full, 2000u);
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    size_t update = t.transcript.size() - full;
    EXPECT_GT(update, 0u);
    EXPECT_LT(update, 64u) << "one cell, its colour and the cursor";
    VTermScreenCell z = t.cell(2, 29);
    EXPECT_EQ((uint32_t)'Z', z.chars[0]);
    EXPECT_EQ(9, indexed(z.fg));
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    EXPECT_EQ(full + update, t.transcript.size()) << "nothing changed, nothing drawn";
}

/* Another image than the process's own screen, with the change count
 * the console last drew (as attach's first frame of a call has). */
static void show_another_image(void)
{
    static struct scr_cell cells[SCR_ROWS * SCR_COLS];
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++)
        cells[i] = {(unsigned char)('A' + i % 26), 0x07};
    struct con_image other = {cells, 1, 1, scr_changes(), scr_bells()};
    con_show(&other);
}

TEST(Console, AnotherImageIsDrawnWholeWhateverItsChangeCount)
{
    pty_console t;
    ASSERT_TRUE(t.start(25, 80, "xterm-256color", nullptr, show_another_image));
    ASSERT_EQ("D", t.await('D'));
    size_t own = t.transcript.size();
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    EXPECT_NE(std::string::npos, t.transcript.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ", own));
}

static void paint_bell(void)
{
    scr_putc(7);
}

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

TEST(Console, ResizeRedrawsWhatNowFits)
{
    pty_console t;
    ASSERT_TRUE(t.start(10, 40, "xterm-256color", paint_grid, paint_one_change));
    ASSERT_EQ("D", t.await('D'));
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(0, ioctl(t.master, TIOCSWINSZ, &ws));
    vterm_set_size(t.vt, 25, 80);
    t.rows = 25;
    t.cols = 80;
    ASSERT_EQ("D", t.command(CMD_PAINT, 'D'));
    EXPECT_EQ((uint32_t)('A' + (80 + 25) % 26), t.cell(24, 79).chars[0]);
    EXPECT_EQ((uint32_t)'Z', t.cell(2, 29).chars[0]);
    EXPECT_EQ((uint32_t)('A' + (1 + 1) % 26), t.cell(0, 0).chars[0]);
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

/* Under a locale that is not UTF-8 nothing but ASCII goes out: lines in
 * the terminal's line-drawing set where it has one, else ASCII, and
 * everything else as its nearest ASCII character. */
TEST(Console, LocaleWithoutUtf8DrawsWithWhatTheTerminalHas)
{
    const struct {
        const char *term, *lang;
        uint32_t line; /* how CP437 0xC4 shows */
    } cases[] = {
        {"xterm-256color", "C", 0x2500},
        {"xterm-256color", "POSIX", 0x2500},
        {"xterm-r5", "C", '-'}, /* no line-drawing set */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.lang);
        pty_console t;
        t.lang = c.lang;
        ASSERT_TRUE(t.start(25, 80, c.term, paint_colours));
        ASSERT_EQ("D", t.await('D'));
        for (size_t i = 0; i < t.transcript.size(); i++)
            ASSERT_LT((unsigned char)t.transcript[i], 0x80u) << "at " << i;
        EXPECT_EQ((uint32_t)'A', t.cell(0, 0).chars[0]);
        EXPECT_EQ(c.line, t.cell(0, 1).chars[0]);
        EXPECT_EQ((uint32_t)'o', t.cell(0, 2).chars[0]) << "the smiley";
        EXPECT_EQ("R", t.command(CMD_QUIT, 'R'));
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
