/* od_emulate_buf, which the file display uses, against od_emulate byte by
 * byte: the same local screen, cursor and attribute, and the same bytes
 * to the caller in the same order, whatever the pieces the input comes in. */
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/od_emu.h"
#include "kit/od_kit.h"
#include "kit/remote_call_test.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"

namespace {

/* What a run left behind. (The cases end without clearing the screen,
 * so that what they drew is compared.) */
struct outcome {
    std::vector<scr_cell> cells;
    int x = 0, y = 0;
    unsigned char attr = 0;
    std::string sent;
};

/* A remote caller on a fresh memory line; the kit marked started and the
 * supervisor busy, so the substitution codes' output reaches the line
 * without starting the kit. The screen and the emulator start afresh
 * (the saved cursor at 1,1). */
void fresh_call()
{
    line_mem_reset();
    remote_call();
    snprintf(od_control.user_name, sizeof od_control.user_name, "%s", "JOHN DOE");
    scr_reset();
    scr_set_window(1, 1, 80, 23);
    od_emu_reset();
}

outcome result()
{
    outcome o;
    const scr_cell *c = scr_cells();
    o.cells.assign(c, c + SCR_COLS * SCR_ROWS);
    scr_cursor_abs(&o.x, &o.y);
    o.attr = scr_attr();
    size_t n = 0;
    const unsigned char *p = line_mem_output(&n);
    o.sent.assign((const char *)p, n);
    return o;
}

void expect_same(const outcome &want, const outcome &got)
{
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.attr, got.attr);
    EXPECT_EQ(want.sent, got.sent);
    ASSERT_EQ(want.cells.size(), got.cells.size());
    for (size_t i = 0; i < want.cells.size(); i++) {
        if (want.cells[i].ch != got.cells[i].ch || want.cells[i].attr != got.cells[i].attr) {
            ADD_FAILURE() << "first different cell: column " << i % SCR_COLS + 1 << ", row "
                          << i / SCR_COLS + 1;
            return;
        }
    }
}

outcome byte_by_byte(const std::string &input)
{
    fresh_call();
    for (char c : input)
        od_emulate(c);
    return result();
}

outcome in_pieces(const std::string &input, size_t piece)
{
    fresh_call();
    for (size_t at = 0; at < input.size(); at += piece) {
        size_t n = input.size() - at < piece ? input.size() - at : piece;
        od_emulate_buf(input.data() + at, (int)n);
    }
    return result();
}

/* Random bytes drawn mostly from the ones the emulator treats specially,
 * with digits and separators so that sequences form; no Ctrl-K, whose X
 * would end the program. */
std::string random_input(uint32_t seed, size_t n)
{
    static const char alphabet[] = "\x1b\x1b\x1b[[[;;0123456789mHKJsuABCDf \x06\x0c\x16\x19"
                                   "\x01\x02\x03\x04\x05\x07\x08\x09\x0a\x0d\x0e"
                                   "abcXYZ\xdb\xb0\xff\x7f";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        s += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return s;
}

} // namespace

TEST(EmulatorBuf, SameAsByteByByteInAnyPieces)
{
    struct {
        const char *name;
        std::string input;
    } cases[] = {
        {"text wrapping at column 80 and scrolling",
         std::string(80 * 30, 'x') + "\r\nend\a\bq"},
        {"ANSI colours, moves and clears",
         "\x1b[2J\x1b[1;33;44mbright\x1b[0m\x1b[10;70Hfar\x1b[K\x1b[5Aup\x1b[3Cfwd\x1b[u"},
        {"ESC without a bracket and cut-off sequences",
         "\x1b" "a\x1b[1234m\x1b[1;2;3;4;5;6;7;8;9;10;11mafter\x1b["},
        {"AVATAR attribute, locate, repeat, clear and insert",
         std::string("\x16\x01\x1e" "at\x16\x08\x05\x0a" "loc\x19\xdb\x10\x16\x07") +
             "\x16\x08\x06\x01" "abcdef\x16\x08\x06\x02\x16\x09" "XY\x16\x08\x08\x01\x16\x02" "blink\x16\x19\x03" "ab" "c\x04"},
        {"AVATAR clear screen, then text", "gone\x0c" "kept"},
        {"AVATAR scroll, clear and fill area, repeated pattern",
         std::string("\x16\x0a\x02\x01\x01\x0a\x50" "up\x16\x0b\x01\x02\x03\x09\x40" "down") +
             "\x16\x0c\x1f\x02\x05" "clr\x16\x0d\x1e*\x03\x04" "fill\x16\x19\x03pq\x00\x04" "end"},
        {"substitution codes between text", "Hi \x06" "A, \x06W! \x06" "9 end\x06"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        outcome want = byte_by_byte(c.input);
        for (size_t piece : {1, 2, 7, 255, 100000}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            expect_same(want, in_pieces(c.input, piece));
        }
    }
}

TEST(EmulatorBuf, SameAsByteByByteOnRandomInput)
{
    for (uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string input = random_input(seed, 4000);
        outcome want = byte_by_byte(input);
        expect_same(want, in_pieces(input, 255));
        expect_same(want, in_pieces(input, 3));
    }
}
