/*
 * Exercises an 80 by 25 character screen held in memory through its scr_ calls and reads the
 * result back cell by cell. A typical test fills the rows with letters, sets a window, an
 * attribute and the cursor, makes a call or a table of calls, and compares whole rows or a
 * snapshot of the cells. The calls share one global screen, and setting a window moves the cursor,
 * so the order of the set-up calls matters. Cell and rectangle calls take screen coordinates
 * counted from 1, while scr_goto, scr_where_x and scr_where_y count from the window's corner.
 */
#include "platform/console/screen.h"

#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/* Row y (screen coordinates) as 80 characters. */
std::string row(int y)
{
    // Column x ends up at index x - 1, so substr(10, 5) on the result is columns 11 to 15.
    std::string s;
    for (int x = 1; x <= SCR_COLS; x++)
        s += (char)scr_get_cell(x, y).ch;
    return s;
}

// The attribute bytes of row y kept as characters, so a run of one colour can be compared with a
// plain string.
std::string attrs(int y)
{
    std::string s;
    for (int x = 1; x <= SCR_COLS; x++)
        s += (char)scr_get_cell(x, y).attr;
    return s;
}

/* Text padded with blanks to the screen's width. */
std::string padded(const std::string &text)
{
    std::string s = text;
    // resize also cuts a text longer than the screen is wide, so the result has 80 characters in
    // either case.
    s.resize(SCR_COLS, ' ');
    return s;
}

/* Fills every row with a letter of its own ('A' for row 1 ...), so moved
 * rows can be told apart. */
void fill_rows()
{
    // Row 25 gets 'Y'. The cells are set directly and not through the cursor, so the window plays
    // no part and nothing scrolls.
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++)
            scr_put_cell(x, y, (unsigned char)('A' + y - 1), 0x07);
}

std::vector<scr_cell> snapshot()
{
    // A copy, row after row: cell x,y is at (y - 1) * SCR_COLS + x - 1, and later drawing does not
    // change it.
    return std::vector<scr_cell>(scr_cells(), scr_cells() + SCR_ROWS * SCR_COLS);
}

bool same(const std::vector<scr_cell> &a, const std::vector<scr_cell> &b)
{
    // The length comes from a alone, so b must hold at least as many cells; both are whole
    // snapshots wherever this is called.
    return memcmp(a.data(), b.data(), a.size() * sizeof(scr_cell)) == 0;
}

struct cursor {
    int x, y;
};

// The cursor relative to the window; scr_cursor_abs gives it relative to the screen.
cursor where()
{
    return {scr_where_x(), scr_where_y()};
}

} // namespace

TEST(Screen, StartsBlankWithWholeScreenWindow)
{
    int l, t, r, b, x, y;
    // There is no scr_reset here: the test reads the screen as it stands at the start, so nothing
    // may have drawn on it or moved the cursor before.
    scr_get_window(&l, &t, &r, &b);
    EXPECT_EQ(1, l);
    EXPECT_EQ(1, t);
    EXPECT_EQ(80, r);
    EXPECT_EQ(25, b);
    scr_cursor_abs(&x, &y);
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    EXPECT_EQ(0x07, scr_attr());
    EXPECT_EQ(1, scr_scrolling());
    // ASSERT ends the test at the first wrong cell, where EXPECT could print thousands of failures
    // for one cause.
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++) {
        ASSERT_EQ(' ', scr_cells()[i].ch) << i;
        ASSERT_EQ(0x07, scr_cells()[i].attr) << i;
    }
}

TEST(Screen, WindowSetsCursorToItsCornerAndBadWindowsAreIgnored)
{
    // Screen position 5,3 is the window's own 1,1, so both ways of asking must agree.
    scr_set_window(5, 3, 40, 20);
    int x, y;
    scr_cursor_abs(&x, &y);
    EXPECT_EQ(5, x);
    EXPECT_EQ(3, y);
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(1, scr_where_y());

    struct {
        const char *name;
        int l, t, r, b;
    } bad[] = {
        {"left after right", 10, 1, 9, 25}, {"top after bottom", 1, 10, 80, 9},
        {"left 0", 0, 1, 80, 25},           {"top 0", 1, 0, 80, 25},
        {"right 81", 1, 1, 81, 25},         {"bottom 26", 1, 1, 80, 26},
        {"negative", -5, -5, 10, 10},       {"huge", 1, 1, INT_MAX, INT_MAX},
        {"all minimal", INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    };
    // Moves the cursor off the corner first. If it were still at 1,1, a refused window that sent
    // it home all the same would go unnoticed.
    scr_goto(3, 4);
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        scr_set_window(c.l, c.t, c.r, c.b);
        int l, t, r, b;
        scr_get_window(&l, &t, &r, &b);
        EXPECT_EQ(5, l);
        EXPECT_EQ(3, t);
        EXPECT_EQ(40, r);
        EXPECT_EQ(20, b);
        EXPECT_EQ(3, scr_where_x());
        EXPECT_EQ(4, scr_where_y());
    }

    scr_set_window(7, 7, 7, 7); /* one cell is a window */
    scr_cursor_abs(&x, &y);
    EXPECT_EQ(7, x);
    EXPECT_EQ(7, y);
}

TEST(Screen, GotoIsRelativeToWindowAndOutsideLeavesCursor)
{
    scr_set_window(11, 6, 30, 15); /* 20 wide, 10 high */
    // The window's far corner: 11 + 20 - 1 = 30 and 6 + 10 - 1 = 15 on the screen.
    scr_goto(20, 10);
    int x, y;
    scr_cursor_abs(&x, &y);
    EXPECT_EQ(30, x);
    EXPECT_EQ(15, y);

    scr_goto(4, 5);
    // A move outside is dropped whole, not clamped to the nearest edge. Row 24 exists on the
    // screen, but this window is 10 rows high, so the limit that counts is the window's.
    struct {
        const char *name;
        int x, y;
    } outside[] = {
        {"column 0", 0, 1},         {"row 0", 1, 0},         {"column past width", 21, 1},
        {"row past height", 1, 11}, {"negative", -1, -1},    {"huge", INT_MAX, INT_MAX},
        {"minimal", INT_MIN, INT_MIN}, {"screen row 24", 1, 24},
    };
    for (const auto &c : outside) {
        SCOPED_TRACE(c.name);
        scr_goto(c.x, c.y);
        EXPECT_EQ(4, scr_where_x());
        EXPECT_EQ(5, scr_where_y());
    }
}

TEST(Screen, ControlBytes)
{
    /* Window columns 11-30, rows 6-15; the cursor starts at window 5,3 with
     * an 'x' written under it, and each byte is written once. */
    struct {
        const char *name;
        unsigned char byte;
        int x, y;          /* cursor after, in the window */
        unsigned char ch;  /* cell at the starting position after */
        uint32_t bells;
    } cases[] = {
        {"BEL rings and moves nothing", 0x07, 5, 3, 'x', 1},
        {"BS moves left, erases nothing", 0x08, 4, 3, 'x', 0},
        {"LF moves down in the same column", 0x0A, 5, 4, 'x', 0},
        {"CR goes to the left edge", 0x0D, 1, 3, 'x', 0},
        {"TAB is a glyph", 0x09, 6, 3, 0x09, 0},
        {"VT is a glyph", 0x0B, 6, 3, 0x0B, 0},
        {"FF is a glyph", 0x0C, 6, 3, 0x0C, 0},
        {"NUL is a glyph", 0x00, 6, 3, 0x00, 0},
        {"ESC is a glyph", 0x1B, 6, 3, 0x1B, 0},
        {"high byte is a glyph", 0xDB, 6, 3, 0xDB, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each byte, since the one before may have moved the cursor or replaced
        // the 'x'.
        scr_reset();
        scr_set_window(11, 6, 30, 15);
        // Window position 5,3 is screen 15,8 (11 + 5 - 1 and 6 + 3 - 1); scr_put_cell needs the
        // screen's numbers.
        scr_put_cell(15, 8, 'x', 0x07);
        scr_goto(5, 3);
        scr_set_attr(0x1E);
        // Bells are compared as a difference, so rings from earlier cases do not matter.
        uint32_t bells = scr_bells();
        scr_putc(c.byte);
        EXPECT_EQ(c.x, scr_where_x());
        EXPECT_EQ(c.y, scr_where_y());
        EXPECT_EQ(c.ch, scr_get_cell(15, 8).ch);
        EXPECT_EQ(c.bells, scr_bells() - bells);
    }
    EXPECT_EQ(0x1E, scr_get_cell(15, 8).attr); /* the last glyph took the attribute */
}

TEST(Screen, BackspaceStopsAtWindowLeftEdge)
{
    scr_set_window(11, 6, 30, 15);
    scr_goto(2, 2);
    // The first backspace goes from column 2 to 1; the other two stay there and do not climb to
    // the end of row 1.
    scr_write("\b\b\b", 3);
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(2, scr_where_y());
}

TEST(Screen, WrapPastRightEdgeGoesToNextRowLeftEdge)
{
    scr_set_window(11, 6, 15, 10); /* 5 wide */
    // a to e fill columns 11 to 15, f and g wrap to the next row, and the cursor stands behind
    // them at window column 3.
    scr_write("abcdefg", 7);
    EXPECT_EQ("abcde", row(6).substr(10, 5));
    EXPECT_EQ("fg   ", row(7).substr(10, 5));
    EXPECT_EQ(3, scr_where_x());
    EXPECT_EQ(2, scr_where_y());
    // Nothing spills out of the window: the 10 columns before it and the 65 after it stay blank.
    EXPECT_EQ(std::string(10, ' '), row(6).substr(0, 10));
    EXPECT_EQ(std::string(65, ' '), row(6).substr(15));
}

TEST(Screen, LineFeedAtBottomScrollsOnlyTheWindow)
{
    fill_rows();
    scr_set_window(11, 6, 30, 8);
    scr_set_attr(0x4F);
    scr_goto(7, 3);
    scr_putc('\n');
    EXPECT_EQ(7, scr_where_x());
    EXPECT_EQ(3, scr_where_y());
    /* Rows 6-8 inside columns 11-30 moved up; everything else stayed. */
    EXPECT_EQ(std::string(10, 'F') + std::string(20, 'G') + std::string(50, 'F'), row(6));
    EXPECT_EQ(std::string(10, 'G') + std::string(20, 'H') + std::string(50, 'G'), row(7));
    EXPECT_EQ(std::string(10, 'H') + std::string(20, ' ') + std::string(50, 'H'), row(8));
    // The row that comes in at the bottom takes the current attribute, 0x4F, not the 0x07 its
    // cells had before.
    EXPECT_EQ(std::string(20, '\x4F'), attrs(8).substr(10, 20));
    EXPECT_EQ(std::string(80, 'E'), row(5));
    EXPECT_EQ(std::string(80, 'I'), row(9));
}

TEST(Screen, ScrollingOffKeepsCursorOnBottomRow)
{
    fill_rows();
    scr_set_scrolling(0);
    EXPECT_EQ(0, scr_scrolling());
    scr_goto(80, 25);
    scr_putc('z'); /* bottom-right cell: written, no scroll */
    EXPECT_EQ('z', scr_get_cell(80, 25).ch);
    EXPECT_EQ(std::string(80, 'A'), row(1));
    // Past the last column the cursor still wraps to column 1, but with scrolling off it stays on
    // row 25, where further text overwrites the line.
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(25, scr_where_y());
    scr_goto(40, 25);
    scr_putc('\n');
    EXPECT_EQ(40, scr_where_x());
    EXPECT_EQ(25, scr_where_y());
    EXPECT_EQ(std::string(80, 'A'), row(1));
}

TEST(Screen, WritingBottomRightCellThroughCursorScrolls)
{
    fill_rows();
    scr_goto(80, 25);
    // The wrap scrolls at once and does not wait for the next character. The z written on row 25
    // is therefore found at the end of row 24, behind 79 of row 25's 'Y'.
    scr_putc('z');
    EXPECT_EQ(std::string(80, 'B'), row(1));
    EXPECT_EQ(std::string(79, 'Y') + "z", row(24));
    EXPECT_EQ(padded(""), row(25));
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(25, scr_where_y());
}

TEST(Screen, ClearWindowAndClearToEndOfLine)
{
    fill_rows();
    scr_set_window(11, 6, 30, 8);
    scr_set_attr(0x17);
    scr_goto(5, 2);
    // Homes the cursor from 5,2 to 1,1 and gives the blanks the current attribute; cells outside
    // the window stay.
    scr_clear_window();
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(1, scr_where_y());
    EXPECT_EQ(std::string(10, 'F') + std::string(20, ' ') + std::string(50, 'F'), row(6));
    EXPECT_EQ(std::string(20, '\x17'), attrs(8).substr(10, 20));
    EXPECT_EQ(std::string(80, 'I'), row(9));

    // scr_put_cell takes no notice of the window, so this refills the whole screen while the
    // window stays set.
    fill_rows();
    scr_set_attr(0x70);
    scr_goto(15, 2);
    // Window column 15 is screen column 25 and the window ends at 30, so six cells are cleared and
    // the text from column 31 on stays.
    scr_clear_eol();
    EXPECT_EQ(15, scr_where_x());
    EXPECT_EQ(2, scr_where_y());
    EXPECT_EQ(std::string(24, 'G') + std::string(6, ' ') + std::string(50, 'G'), row(7));
    EXPECT_EQ(std::string(6, '\x70'), attrs(7).substr(24, 6));
}

TEST(Screen, SaveAndRestoreRectangle)
{
    fill_rows();
    scr_put_cell(3, 2, '*', 0x4E);
    // Columns 2-5 by rows 1-3, stored row after row: screen 3,2 is the second cell of the second
    // buffer row, index 4 + 1.
    std::vector<scr_cell> buf(4 * 3);
    scr_save_rect(2, 1, 5, 3, buf.data());
    EXPECT_EQ('A', buf[0].ch);
    EXPECT_EQ('*', buf[4 + 1].ch);
    EXPECT_EQ(0x4E, buf[4 + 1].attr);
    EXPECT_EQ('C', buf[11].ch);

    // On a blank screen the restored cells can come from nowhere but the buffer, and any write
    // beside the rectangle would show.
    scr_clear_window();
    scr_restore_rect(2, 1, 5, 3, buf.data());
    EXPECT_EQ(padded(" AAAA"), row(1));
    EXPECT_EQ(padded(" B*BB"), row(2));
    EXPECT_EQ(padded(" CCCC"), row(3));
    EXPECT_EQ(padded(""), row(4));
}

TEST(Screen, RectanglePartlyOffScreenUsesOnlyItsOnScreenCells)
{
    fill_rows();
    /* 4 x 4 cells from -1,-1: only screen cells 1-2 x 1-2 are on it, at
     * buffer rows 2-3, columns 2-3. */
    scr_cell sentinel = {'?', 0x99};
    std::vector<scr_cell> buf(16, sentinel);
    // The buffer keeps the full 4 x 4 layout although most of it is clipped: screen 1,1 goes to
    // index 2 * 4 + 2 = 10. Skipped cells are not written, so they still hold the sentinel.
    scr_save_rect(-1, -1, 2, 2, buf.data());
    for (int i = 0; i < 16; i++) {
        bool on = (i / 4 >= 2) && (i % 4 >= 2);
        SCOPED_TRACE(i);
        EXPECT_EQ(on ? (i / 4 == 2 ? 'A' : 'B') : '?', buf[i].ch);
    }
    scr_cell dot = {'.', 0x02};
    std::vector<scr_cell> dots(16, dot);
    scr_restore_rect(-1, -1, 2, 2, dots.data());
    EXPECT_EQ(".." + std::string(78, 'A'), row(1));
    EXPECT_EQ(".." + std::string(78, 'B'), row(2));

    /* Bottom-right corner, hanging off the screen. */
    std::vector<scr_cell> corner(9, sentinel);
    // 3 x 3 cells: index 0 is 79,24 ('X') and index 4 is 80,25 ('Y'), while indexes 2 and 8 stand
    // for column 81.
    scr_save_rect(79, 24, 81, 26, corner.data());
    EXPECT_EQ('X', corner[0].ch);
    EXPECT_EQ('Y', corner[4].ch);
    EXPECT_EQ('?', corner[2].ch);
    EXPECT_EQ('?', corner[8].ch);
}

TEST(Screen, CopyRectangleOverlapping)
{
    // The source must be read as it was before the copy. In "right by one" 01234 moves from column
    // 2 to 3; a plain left-to-right loop would read cells it had just written and smear the 0 into
    // a0000006789b.
    struct {
        const char *name;
        int l, t, r, b, to_l, to_t;
        const char *row3; /* row 3, first 12 columns, after the copy */
        const char *row4;
    } cases[] = {
        {"right by one", 2, 3, 6, 3, 3, 3, "a0012346789b", "cdefghijklmn"},
        {"left by one", 2, 3, 6, 3, 1, 3, "01234456789b", "cdefghijklmn"},
        {"down by one", 2, 3, 6, 3, 2, 4, "a0123456789b", "c01234ijklmn"},
        {"up by one", 2, 4, 6, 4, 2, 3, "adefgh56789b", "cdefghijklmn"},
        {"onto itself", 1, 3, 12, 4, 1, 3, "a0123456789b", "cdefghijklmn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scr_reset();
        scr_goto(1, 3);
        // 26 bytes: 12 for row 3, a CR and LF that lead to column 1 of row 4, and 12 for row 4.
        scr_write("a0123456789b\r\ncdefghijklmn", 26);
        scr_copy_rect(c.l, c.t, c.r, c.b, c.to_l, c.to_t);
        EXPECT_EQ(c.row3, row(3).substr(0, 12));
        EXPECT_EQ(c.row4, row(4).substr(0, 12));
    }
}

/* A block moved by one and by more in each of the eight directions,
 * overlapping itself, and one reaching past the screen's edges: every
 * cell ends up as a copy from the screen as it was before. */
TEST(Screen, CopyRectangleInEveryDirectionAsFromTheScreenBefore)
{
    for (int dy = -3; dy <= 3; dy++) {
        for (int dx = -3; dx <= 3; dx++) {
            for (int edge = 0; edge < 2; edge++) {
                SCOPED_TRACE(testing::Message() << dx << "," << dy << (edge ? " at the edges" : ""));
                scr_reset();
                // The factors 7 and 3 make any two cells up to 3 columns and 3 rows apart differ
                // in character, so a copy that lands one cell off, or not at all, cannot pass by
                // chance.
                for (int y = 1; y <= SCR_ROWS; y++)
                    for (int x = 1; x <= SCR_COLS; x++)
                        scr_put_cell(x, y, (unsigned char)('!' + (x * 7 + y * 3) % 90),
                                     (unsigned char)y);
                // The expected screen is written into want but read from before, so the order of
                // the loops below cannot smear it.
                std::vector<scr_cell> want = snapshot(), before = want;
                // At the edges the block is the whole screen, so any offset but 0,0 pushes some of
                // its cells off; those are dropped.
                int l = edge ? 1 : 10, t = edge ? 1 : 5, r = edge ? SCR_COLS : 30,
                    b = edge ? SCR_ROWS : 12;
                for (int y = t; y <= b; y++)
                    for (int x = l; x <= r; x++)
                        if (x + dx >= 1 && x + dx <= SCR_COLS && y + dy >= 1 && y + dy <= SCR_ROWS)
                            want[(size_t)((y + dy - 1) * SCR_COLS + x + dx - 1)] =
                                before[(size_t)((y - 1) * SCR_COLS + x - 1)];
                scr_copy_rect(l, t, r, b, l + dx, t + dy);
                EXPECT_TRUE(same(want, snapshot()));
            }
        }
    }
}

TEST(Screen, CopyRectangleDropsCellsLandingOffScreen)
{
    fill_rows();
    scr_copy_rect(1, 1, 80, 1, 75, 25); /* row 1 to the last row, from column 75 */
    // Source columns 1 to 6 land on 75 to 80. The other 74 cells are dropped and do not wrap to
    // another row.
    EXPECT_EQ(std::string(74, 'Y') + std::string(6, 'A'), row(25));
    EXPECT_EQ(std::string(80, 'A'), row(1));

    std::vector<scr_cell> before = snapshot();
    // No cell has both a source and a destination on the screen in these cases. The INT_MIN and
    // INT_MAX corners must not overflow into a valid position either, and a source with right
    // before left counts as empty.
    struct {
        const char *name;
        int l, t, r, b, to_l, to_t;
    } nothing[] = {
        {"destination far right", 1, 1, 80, 25, INT_MAX, 1},
        {"destination far left", 1, 1, 80, 25, INT_MIN, 1},
        {"destination far down", 1, 1, 80, 25, 1, INT_MAX},
        {"source off screen", 100, 100, 200, 200, 1, 1},
        {"source negative", INT_MIN, INT_MIN, -1, -1, 1, 1},
        {"empty source", 10, 10, 9, 9, 1, 1},
    };
    for (const auto &c : nothing) {
        SCOPED_TRACE(c.name);
        scr_copy_rect(c.l, c.t, c.r, c.b, c.to_l, c.to_t);
        EXPECT_TRUE(same(before, snapshot()));
    }
}

TEST(Screen, PutCellMovesNoCursorAndNeverScrolls)
{
    fill_rows();
    scr_set_window(1, 1, 80, 23);
    scr_goto(10, 5);
    // Row 25 is outside the window and 80,25 is the corner where scr_putc would scroll; a direct
    // cell write does neither check nor scroll.
    scr_put_cell(80, 25, ' ', 0x70);
    EXPECT_EQ(0x70, scr_get_cell(80, 25).attr);
    EXPECT_EQ(10, scr_where_x());
    EXPECT_EQ(5, scr_where_y());
    EXPECT_EQ(std::string(80, 'A'), row(1));

    std::vector<scr_cell> before = snapshot();
    // 81,1 matters because in a flat array it would be the same place as 1,2, so the column needs
    // a check of its own.
    int outside[][2] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-1, -1}, {INT_MAX, INT_MAX}, {INT_MIN, 5}};
    for (const auto &p : outside) {
        SCOPED_TRACE(p[0]);
        scr_put_cell(p[0], p[1], '!', 0xFF);
        EXPECT_TRUE(same(before, snapshot()));
        // Reading outside the screen is allowed and gives a blank.
        EXPECT_EQ(' ', scr_get_cell(p[0], p[1]).ch);
    }
}

TEST(Screen, ExtremeRectanglesNeverReachOutside)
{
    fill_rows();
    std::vector<scr_cell> before = snapshot();
    scr_cell one = {'#', 0x01};
    /* Rectangles that cover nothing on the screen: no buffer cell is used,
     * so a one-cell buffer is enough. */
    struct {
        const char *name;
        int l, t, r, b;
    } off[] = {
        {"left of screen", INT_MIN, 1, 0, 25},
        {"below screen", 1, 26, 80, INT_MAX},
        {"inverted", 80, 25, 1, 1},
        {"far away", INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX},
    };
    for (const auto &c : off) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case; the '#' shows whether the save touched it. In the first case
        // the width, 0 - INT_MIN + 1, does not fit an int, so a size cannot be taken from the raw
        // corners.
        scr_cell buf = one;
        scr_save_rect(c.l, c.t, c.r, c.b, &buf);
        EXPECT_EQ('#', buf.ch);
        scr_restore_rect(c.l, c.t, c.r, c.b, &buf);
        EXPECT_TRUE(same(before, snapshot()));
    }
}

TEST(Screen, ChangeCounterGrowsOnEveryChange)
{
    struct {
        const char *name;
        void (*change)();
    } cases[] = {
        {"putc", [] { scr_putc('a'); }},
        {"cursor", [] { scr_goto(5, 5); }},
        {"window", [] { scr_set_window(1, 1, 80, 23); }},
        {"put cell", [] { scr_put_cell(3, 3, 'x', 0x07); }},
        {"clear window", [] { scr_clear_window(); }},
        {"clear eol", [] { scr_clear_eol(); }},
        {"copy", [] { scr_copy_rect(1, 1, 5, 5, 2, 2); }},
        {"bell", [] { scr_putc(0x07); }},
    };
    // The cases run on from each other without a reset. By the time of "copy" the window has been
    // cleared, so blanks are copied over equal blanks, and the counter must still grow: it follows
    // the calls, not a difference in the cells.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t before = scr_changes();
        c.change();
        EXPECT_GT(scr_changes(), before);
    }
    // Reading a cell or the cursor is no change.
    uint32_t before = scr_changes();
    (void)scr_get_cell(1, 1);
    (void)scr_where_x();
    EXPECT_EQ(before, scr_changes());
}

TEST(Screen, WriteCountsBellsAndStatusLineDrawingPattern)
{
    /* The door's window is rows 1-23; drawing on row 25 with the window
     * widened and then put back leaves the door's cursor where it was. */
    scr_set_window(1, 1, 80, 23);
    scr_write("hi\a\a", 4);
    EXPECT_EQ(2u, scr_bells());
    int l, t, r, b;
    scr_get_window(&l, &t, &r, &b);
    // Taken relative to the window, so it means the same place again once the old window is back.
    int x = scr_where_x(), y = scr_where_y();
    // Without the wider window scr_goto(1, 25) would be outside rows 1-23 and ignored.
    scr_set_window(1, 1, 80, 25);
    scr_goto(1, 25);
    scr_write("Security:", 9);
    // The corner is set directly, because writing it through the cursor would scroll the whole
    // screen.
    scr_put_cell(80, 25, ' ', 0x70);
    // The window goes back before the cursor: setting it homes the cursor, which would undo an
    // earlier scr_goto.
    scr_set_window(l, t, r, b);
    scr_goto(x, y);
    EXPECT_EQ(padded("hi"), row(1));
    EXPECT_EQ(padded("Security:"), row(25));
    EXPECT_EQ(3, where().x);
    EXPECT_EQ(1, where().y);
}
