/* scr_write, which draws runs of glyphs straight into their row, against
 * scr_putc byte by byte: the same cells, cursor and bell count in every
 * window, with scrolling on and off, from every kind of starting place. */
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/screen.h"

namespace {

// What two ways of drawing are compared by; the cursor is in screen coordinates.
struct shot {
    std::vector<scr_cell> cells;
    int x = 0, y = 0;
    uint32_t bells = 0;
};

shot take()
{
    shot s;
    const scr_cell *c = scr_cells();
    // scr_cells() points at the live screen, so the cells are copied; otherwise the second run
    // would overwrite the first one's result.
    s.cells.assign(c, c + SCR_COLS * SCR_ROWS);
    scr_cursor_abs(&s.x, &s.y);
    s.bells = scr_bells();
    return s;
}

struct start {
    int left, top, right, bottom, x, y, scrolling;
};

// The window comes before the cursor, since setting it homes the cursor and scr_goto counts from
// its corner. The background is drawn in 0x1E and the text later in 0x4F, so a cell that was
// wrongly written or skipped shows by its attribute.
void set_up(const start &st)
{
    scr_reset();
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++)
            scr_put_cell(x, y, (unsigned char)('A' + (x + y) % 26), 0x1E);
    scr_set_window(st.left, st.top, st.right, st.bottom);
    scr_goto(st.x, st.y);
    scr_set_scrolling(st.scrolling);
    scr_set_attr(0x4F);
}

std::string text(uint32_t seed, size_t n)
{
    // The NUL in the middle is one of the choices; sizeof minus 1 leaves out just the one that
    // ends the literal.
    static const char alphabet[] = "abcdefgh \x07\x08\x0a\x0d\xdb\x00\x1b\x0c";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        // Unsigned arithmetic wraps, so a seed gives the same text on each run and a failure can
        // be repeated from the trace.
        seed = seed * 1664525u + 1013904223u;
        /* Mostly glyphs, in runs, with a control byte now and then. */
        s += (seed >> 24) < 200 ? (char)('a' + (seed >> 16) % 26)
                                : alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return s;
}

} // namespace

TEST(ScreenWrite, SameAsPutcEachByte)
{
    // Among the starts are a window's last cell with scrolling on and off (21,8 in a 21 by 8
    // window), a window one column wide, where each glyph wraps, and one that is a single row.
    const start starts[] = {
        {1, 1, 80, 25, 1, 1, 1},  {1, 1, 80, 23, 75, 23, 1}, {10, 5, 30, 12, 21, 8, 1},
        {10, 5, 30, 12, 21, 8, 0}, {80, 1, 80, 25, 1, 25, 1}, {1, 25, 80, 25, 80, 1, 0},
    };
    for (const start &st : starts) {
        for (uint32_t seed = 1; seed <= 10; seed++) {
            SCOPED_TRACE("window " + std::to_string(st.left) + "," + std::to_string(st.top) +
                         " to " + std::to_string(st.right) + "," + std::to_string(st.bottom) +
                         ", seed " + std::to_string(seed));
            std::string s = text(seed, 3000);
            /* The bell count runs on across resets: each run's own. */
            set_up(st);
            uint32_t bells = scr_bells();
            for (char c : s)
                scr_putc((unsigned char)c);
            shot want = take();
            want.bells -= bells;
            set_up(st);
            bells = scr_bells();
            // The length is passed along because the text can contain NUL bytes.
            scr_write(s.data(), (int)s.size());
            shot got = take();
            got.bells -= bells;
            EXPECT_EQ(want.x, got.x);
            EXPECT_EQ(want.y, got.y);
            EXPECT_EQ(want.bells, got.bells);
            bool same = want.cells.size() == got.cells.size();
            for (size_t i = 0; same && i < want.cells.size(); i++)
                same = want.cells[i].ch == got.cells[i].ch && want.cells[i].attr == got.cells[i].attr;
            EXPECT_TRUE(same);
        }
    }
}

TEST(ScreenWrite, TextRunStopsAtTheFirstOtherControlByte)
{
    // The reference is scr_write given just the first `written` bytes. Starting at column 79 lets
    // the second glyph fill the row, so longer runs also cross the right edge.
    struct {
        const char *name;
        std::string bytes;
        int written;
    } cases[] = {
        {"text, bell, backspace, line ends", "ab\a\bc\r\nd", 8},
        {"stops before ESC", "abc\x1b[m", 3},
        {"stops before a control byte drawn as a glyph", "\x01x", 0},
        {"glyphs from 0x7F up", "\x7f\xdb\xff", 3},
        {"nothing", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_up({1, 1, 80, 25, 79, 1, 1});
        scr_write(c.bytes.data(), c.written);
        shot want = take();
        set_up({1, 1, 80, 25, 79, 1, 1});
        EXPECT_EQ(c.written, scr_write_text(c.bytes.data(), (int)c.bytes.size()));
        shot got = take();
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        bool same = true;
        for (size_t i = 0; i < want.cells.size(); i++)
            same = same && want.cells[i].ch == got.cells[i].ch && want.cells[i].attr == got.cells[i].attr;
        EXPECT_TRUE(same);
    }
}
