// Colour, cursor, clear-line and repeat codes for plain, ANSI, AVATAR and
// ANSI+AVATAR callers, and what each does to the local screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"
#include "testing/session.h"

using namespace std::string_literals;

namespace {

/* A remote caller with the kit started; the test sets the abilities. */
void start_remote(session &s, const std::function<void()> &body)
{
    s.door_sys("JOHN DOE", false);
    int code = s.run_code([&] {
        od_init();
        body();
    });
    EXPECT_EQ(-1, code);
}

// Both flags are written on every call, so no ability carries over from the previous row of a
// table that runs in one session.
void set_abilities(int avatar, int ansi)
{
    od_control.od_avatar = (signed char)avatar;
    od_control.caller_ansi = (signed char)ansi;
}

// One row of the table below. The first four values set up the call; the last three are the bytes
// the caller must get, the local attribute and io.cur_attrib once it returns.
struct colour_case {
    const char *name;
    int avatar, ansi;
    int before; /* cur_attrib */
    int colour;
    std::string bytes;
    int local_attr; /* the local attribute afterwards (0x07 before) */
    int cur_after;
};

} // namespace

// ANSI codes carry only what differs from cur_attrib, but a bright or blink bit that goes off
// forces a reset with everything restated: 0x9E to 0x1E gives 0;1;33;44. AVATAR sends the whole
// attribute byte after 0x16 0x01. With both abilities AVATAR goes first and updates cur_attrib, so
// the ANSI step has nothing left to send, except for 0xFF, which gets the full ANSI code even when
// cur_attrib already holds it.
TEST(Colour, SequencesByTerminalAndPreviousColour)
{
    // In an attribute the low three bits are the foreground, bit 3 is bright, bits 4 to 6 are the
    // background and bit 7 is blink. 0x1E is therefore bright, foreground 6 and background 1. ANSI
    // numbers its colours in another order, so these become 33 and 44, and background 4 in 0x4F
    // becomes 41.
    const colour_case cases[] = {
        {"ansi first colour", 0, 1, 0xFF, 0x07, "\x1b[0;37;40m", 0x07, 0x07},
        {"avatar first colour", 1, 0, 0xFF, 0x07, "\x16\x01\x07"s, 0x07, 0x07},
        {"bright on", 0, 1, 0x07, 0x0F, "\x1b[1m", 0x0F, 0x0F},
        {"bright off resets", 0, 1, 0x0F, 0x07, "\x1b[0;37;40m", 0x07, 0x07},
        {"blink on", 0, 1, 0x07, 0x87, "\x1b[5m", 0x87, 0x87},
        {"bright, fore and back", 0, 1, 0x07, 0x1E, "\x1b[1;33;44m", 0x1E, 0x1E},
        {"blink off resets", 0, 1, 0x9E, 0x1E, "\x1b[0;1;33;44m", 0x1E, 0x1E},
        {"background only", 0, 1, 0x1F, 0x4F, "\x1b[41m", 0x4F, 0x4F},
        {"ansi same colour sets local", 0, 1, 0x1E, 0x1E, "", 0x1E, 0x1E},
        {"avatar same colour", 1, 0, 0x1E, 0x1E, "", 0x07, 0x1E},
        {"avatar new colour", 1, 0, 0x07, 0x1E, "\x16\x01\x1e"s, 0x1E, 0x1E},
        {"ansi FF on FF", 0, 1, 0xFF, 0xFF, "\x1b[0;1;5;37;47m", 0xFF, 0xFF},
        {"avatar FF on FF", 1, 0, 0xFF, 0xFF, "", 0x07, 0xFF},
        {"both FF on FF", 1, 1, 0xFF, 0xFF, "\x1b[0;1;5;37;47m", 0xFF, 0xFF},
        {"both FF on 07", 1, 1, 0x07, 0xFF, "\x16\x01\xff\x1b[0;1;5;37;47m"s, 0xFF, 0xFF},
        {"both: ansi step finds nothing", 1, 1, 0x07, 0x1E, "\x16\x01\x1e"s, 0x1E, 0x1E},
        {"neither", 0, 0, 0x07, 0x1E, "", 0x07, 0x07},
        {"only the low byte counts", 0, 1, 0x07, 0x10F, "\x1b[1m", 0x0F, 0x0F},
    };
    session s;
    start_remote(s, [&] {
        for (const colour_case &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            // Set directly instead of through od_set_attrib, so the starting colour sends no bytes
            // and the row does not depend on the one before.
            io.cur_attrib = c.before;
            // A known local colour shows whether the call touched the screen: the rows that expect
            // 0x07 after asking for another colour prove that it did not.
            scr_set_attr(0x07);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([&] { od_set_attrib(c.colour); })));
            EXPECT_EQ(c.local_attr, scr_attr());
            EXPECT_EQ(c.cur_after, io.cur_attrib);
        }
    });
}

// The code is searched for anywhere in the output, so whatever else start-up sends around it does
// not matter.
TEST(Colour, StartUpSendsFullAnsiReset)
{
    session s;
    s.door_sys("JOHN DOE", true);
    s.run_code([] { od_init(); });
    EXPECT_NE(std::string::npos, s.output().find("\x1b[0;37;40m")) << show_bytes(s.output());
}

// Both codes put the row before the column. ANSI writes decimal numbers, so row 300 goes out as
// 300; AVATAR has one byte for each, so 300 is cut to 300 - 256 = 44, or 0x2c. In neither case
// does the local cursor move. A caller with both abilities gets both codes.
TEST(Cursor, SequencesByTerminal)
{
    struct {
        const char *name;
        int avatar, ansi, row, col;
        std::string bytes;
        int x, y; /* local cursor afterwards, from 1,1 */
    } cases[] = {
        {"ansi", 0, 1, 5, 10, "\x1b[5;10H", 10, 5},
        {"avatar", 1, 0, 5, 10, "\x16\x08\x05\x0a"s, 10, 5},
        {"both, avatar first", 1, 1, 5, 10, "\x16\x08\x05\x0a\x1b[5;10H"s, 10, 5},
        {"neither", 0, 0, 5, 10, "", 1, 1},
        {"ansi row above 255", 0, 1, 300, 2, "\x1b[300;2H", 1, 1},
        {"avatar row above 255", 1, 0, 300, 2, "\x16\x08\x2c\x02"s, 1, 1},
    };
    session s;
    start_remote(s, [&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            // Starting from the corner makes an untouched local cursor visible as 1,1. scr_goto
            // takes x and then y, the reverse of od_set_cursor's row and column.
            scr_goto(1, 1);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([&] { od_set_cursor(c.row, c.col); })));
            EXPECT_EQ(c.x, scr_where_x());
            EXPECT_EQ(c.y, scr_where_y());
        }
    });
}

// A plain caller gets blanks up to column 79 and as many backspaces, so the count is 80 less the
// column: 40 of each from column 40 and none in column 80. Unlike the cursor code, a caller with
// both abilities gets the AVATAR code alone.
TEST(ClearLine, EachTerminalClearsLocallyToColumn79)
{
    struct {
        const char *name;
        int avatar, ansi, col;
        std::string bytes;
    } cases[] = {
        {"plain from column 1", 0, 0, 1, std::string(79, ' ') + std::string(79, '\b')},
        {"plain from column 40", 0, 0, 40, std::string(40, ' ') + std::string(40, '\b')},
        {"plain in column 80", 0, 0, 80, ""},
        {"ansi", 0, 1, 40, "\x1b[K"},
        {"avatar", 1, 0, 40, "\x16\x07"s},
        {"both", 1, 1, 40, "\x16\x07"s},
        {"avatar in column 80", 1, 0, 80, "\x16\x07"s},
    };
    session s;
    start_remote(s, [&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            scr_set_attr(0x07);
            // All 80 cells start as X in 0x07, so both the character and the attribute tell a
            // cleared cell from an untouched one.
            for (int x = 1; x <= 80; x++)
                scr_put_cell(x, 3, 'X', 0x07);
            scr_set_attr(0x1F);
            // The plain form's count depends on this local column. Moving here, outside sent,
            // keeps the move out of the bytes compared.
            scr_goto(c.col, 3);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([] { od_clr_line(); })));
            // The cursor must end where it began.
            EXPECT_EQ(c.col, scr_where_x());
            EXPECT_EQ(3, scr_where_y());
            // For column 40 this is 39 X, 40 blanks and the X left in column 80. For column 80 the
            // blank part is empty and the whole row stays X.
            std::string want_row = std::string(c.col - 1, 'X') + std::string(80 - c.col, ' ') + "X";
            std::string want_attr = std::string(c.col - 1, '\x07') + std::string(80 - c.col, '\x1f') + "\x07";
            EXPECT_EQ(want_row, s.row(3));
            EXPECT_EQ(show_bytes(want_attr), show_bytes(s.attrs(3)));
        }
    });
}

// AVATAR sends 0x19, the character and the count, three bytes even for a count of 0, where a plain
// caller gets nothing. ANSI alone has no repeat code here and gets the run written out.
TEST(Repeat, EachTerminalDrawsTheRunLocally)
{
    // The s suffix matters for the count of 0: without it the string would end at its zero byte
    // and the expected code would be one byte short.
    struct {
        const char *name;
        int avatar, ansi, times;
        std::string bytes;
    } cases[] = {
        {"plain", 0, 0, 5, "-----"},
        {"ansi sends plain", 0, 1, 5, "-----"},
        {"avatar", 1, 0, 5, "\x19-\x05"s},
        {"both", 1, 1, 5, "\x19-\x05"s},
        {"avatar count 0", 1, 0, 0, "\x19-\x00"s},
        {"plain count 0", 0, 0, 0, ""},
        {"plain count 255", 0, 0, 255, std::string(255, '-')},
        {"avatar count 255", 1, 0, 255, "\x19-\xff"s},
    };
    session s;
    start_remote(s, [&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            scr_clear_window();
            scr_goto(1, 2);
            EXPECT_EQ(show_bytes(c.bytes),
                      show_bytes(sent([&] { od_repeat('-', (unsigned char)c.times); })));
            /* 80 columns a row, starting in row 2. */
            std::string drawn;
            // Four rows give 320 cells, enough for the longest run: 255 fills three rows and 15
            // cells of the fourth.
            for (int y = 2; y <= 5; y++)
                drawn += s.row(y);
            EXPECT_EQ(std::string(c.times, '-') + std::string(320 - c.times, ' '), drawn);
            // After 255 characters the column is 255 % 80 + 1 = 16 and the row 2 + 3 = 5.
            EXPECT_EQ(c.times % 80 + 1, scr_where_x());
            EXPECT_EQ(2 + c.times / 80, scr_where_y());
        }
    });
}

// Both abilities are switched on after od_init, so it is the local call and not a plain terminal
// that keeps the codes from going out.
TEST(Colour, LocalCallSendsNothingButDrawsLocally)
{
    session s;
    s.dorinfo_local();
    s.run_code([&] {
        od_init();
        od_control.caller_ansi = 1;
        od_control.od_avatar = 1;
        od_set_attrib(0x1E);
        EXPECT_EQ(0x1E, scr_attr());
        od_set_cursor(4, 7);
        EXPECT_EQ(7, scr_where_x());
        od_repeat('*', 3);
        // Column 7 is index 6 of the row's text.
        EXPECT_EQ("***", s.row(4).substr(6, 3));
        od_clr_line();
    });
    EXPECT_EQ("", show_bytes(s.output()));
    EXPECT_EQ(0, line_calls()->tx);
}

/* The supervisor pass before the colour code goes out may run a whole chat,
 * with colour changes of its own: the code sent afterwards is still the
 * whole one for the colour asked for, with nothing of the chat's in it, and
 * both screens and cur_attrib end in that colour. */
TEST(Colour, ChatDuringTheChangeLeavesTheSequenceWhole)
{
    struct {
        const char *name;
        int avatar, ansi;
        std::string bytes; /* after the chat's closing text */
    } cases[] = {
        {"ansi: the blink-off reset", 0, 1, "\x1b[0;1;33;44m"},
        {"avatar", 1, 0, "\x16\x01\x1e"s},
    };
    // One Esc is queued for each row of the table; a new row needs another here, or its chat has
    // nothing to end it.
    session s;
    s.sysop(50, KBD_ESC); /* Esc ends each chat */
    s.sysop(100, KBD_ESC);
    start_remote(s, [&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            // Starting with blink on makes the ANSI change to 0x1E need the reset form, the
            // longest code to keep in one piece.
            od_set_attrib(0x9E);
            // The key waits in the keyboard queue until the supervisor pass inside the next
            // od_set_attrib takes it and starts the chat.
            kbd_push(od_control.key_chat);
            std::string out = sent([] { od_set_attrib(0x1E); });
            EXPECT_EQ(0x1E, io.cur_attrib);
            EXPECT_EQ(0x1E, scr_attr());
            const std::string ended = "Chat mode ended...\n\r\n\r";
            size_t at = out.find(ended);
            // This has to stop the body: with npos, the sum in the substr below would wrap round
            // to a small index and compare the wrong text.
            ASSERT_NE(std::string::npos, at) << show_bytes(out);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(out.substr(at + ended.size())));
        }
    });
}

/* The same for the cursor, clear-line and repeat codes: a chat in the
 * supervisor pass before the code goes out, whose hook sends such a code
 * of its own, leaves the first code whole. */
TEST(Cursor, ChatDuringTheCodeLeavesItWhole)
{
    // Each hook issues the same kind of code as the call it interrupts, with other values, so
    // values shared between the two would show. In the clear-line row the hook moves the cursor to
    // column 1, yet the call must still clear from column 75: 80 - 75 = 5 blanks and 5 backspaces.
    struct {
        const char *name;
        int avatar, ansi;
        od_hook hook;
        void (*call)(void);
        std::string bytes;
    } cases[] = {
        {"ansi cursor", 0, 1, [] { od_set_cursor(2, 3); }, [] { od_set_cursor(12, 40); }, "\x1b[12;40H"},
        {"avatar cursor", 1, 0, [] { od_set_cursor(2, 3); }, [] { od_set_cursor(12, 40); }, "\x16\x08\x0c\x28"s},
        {"plain clear line", 0, 0, [] { scr_goto(1, 5); od_clr_line(); },
         [] { scr_goto(75, 3); od_clr_line(); }, "     \b\b\b\b\b"},
        {"plain repeat", 0, 0, [] { od_repeat('=', 3); }, [] { od_repeat('-', 5); }, "-----"},
    };
    session s;
    // Four rows give Esc keys at ticks 50, 100, 150 and 200, one for each chat in turn.
    uint32_t tick = 50;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++, tick += 50)
        s.sysop(tick, KBD_ESC); /* Esc ends each chat */
    start_remote(s, [&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            set_abilities(c.avatar, c.ansi);
            od_control.od_cbefore_chat = c.hook;
            kbd_push(od_control.key_chat);
            std::string out = sent(c.call);
            const std::string ended = "Chat mode ended...\n\r\n\r";
            size_t at = out.find(ended);
            ASSERT_NE(std::string::npos, at) << show_bytes(out);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(out.substr(at + ended.size())));
        }
    });
}
