/* What the sysop console draws on a real pseudo-terminal: colours, glyphs,
 * the part shown on a small terminal, and only what changed. */
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/console_test.h"
#include "platform/console/screen.h"
#include "platform/cp437.h"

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
