// The door console: the input buffer, output to both screens, key and line
// input, screen clearing and flushing.
#include <gtest/gtest.h>

#include <cstring>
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

// The ring has 64 places but holds 63 bytes, as equal head and tail mean empty. A byte that finds
// it full is dropped and those already waiting stay as they are.
TEST(InputBuffer, HoldsSixtyThreeAndDropsTheNext)
{
    for (int i = 0; i < 63; i++)
        add_to_buffer((char)('A' + i));
    add_to_buffer('!');
    // The last value is 65 + 62 = 127, so no byte here depends on whether char is signed.
    for (int i = 0; i < 63; i++)
        ASSERT_EQ('A' + i, get_char()) << i;
    EXPECT_EQ(0, get_char());

    /* Full again: after one read there is room for exactly one more. */
    for (int i = 0; i < 64; i++)
        add_to_buffer('x');
    // This read frees one place: y takes it and z is dropped, which leaves 62 x and the y.
    EXPECT_EQ('x', get_char());
    add_to_buffer('y');
    add_to_buffer('z');
    std::string rest;
    // A 0 from get_char ends the loop, so this way of draining works only while no zero byte is
    // stored.
    for (int c; (c = get_char()) != 0;)
        rest += (char)c;
    EXPECT_EQ(std::string(62, 'x') + "y", rest);
}

// Sixty bytes in and out bring both indexes to 60 with the buffer empty, so the ten digits that
// follow take places 60 to 63 and then 0 to 5.
TEST(InputBuffer, WrapsWithoutLosingOrRepeating)
{
    for (int i = 0; i < 60; i++)
        add_to_buffer('.');
    for (int i = 0; i < 60; i++)
        get_char();
    for (int i = 0; i < 10; i++)
        add_to_buffer((char)('0' + i));
    // 60 + 10 = 70, and 70 - 64 = 6. The number holds only when the buffer's indexes started at 0.
    EXPECT_EQ(6, io.b_head);
    std::string got;
    for (int c; (c = get_char()) != 0;)
        got += (char)c;
    EXPECT_EQ("0123456789", got);
    EXPECT_EQ(io.b_head, io.b_tail);
}

// Read as a signed char, 0xE9 would come back as -23 instead of 233.
TEST(InputBuffer, HighBytesComeBackUnsigned)
{
    add_to_buffer((char)0xE9);
    EXPECT_EQ(0xE9, get_char());
}

// With argument 0 the call returns at once: a stored zero byte is used up and looks the same as no
// key, and the next call gets the a. With argument 1 it goes on past the zero byte until it has a
// real key, the b.
TEST(GetKey, ZeroByteReadsAsNoKey)
{
    session s;
    s.door_sys();
    s.run_code([] {
        od_init();
        add_to_buffer(0);
        add_to_buffer('a');
        EXPECT_EQ(0, od_get_key(0));
        EXPECT_EQ('a', od_get_key(0));
        EXPECT_EQ(0, od_get_key(0));
        add_to_buffer(0);
        add_to_buffer('b');
        EXPECT_EQ('b', od_get_key(1));
    });
}

// The key arrives at tick 40, so the first call finds nothing and the second has to wait for it.
TEST(GetKey, WaitsForTheCallersKey)
{
    session s;
    s.door_sys();
    s.caller(40, "k");
    s.run_code([&] {
        od_init();
        EXPECT_EQ(0, od_get_key(0));
        EXPECT_EQ('k', od_get_key(1));
    });
}

// The arguments of od_disp after the text are the length and the echo flag. The length decides
// what is sent, so a zero byte goes out like any other and a length of 0 sends nothing.
TEST(Output, EchoGoesToTheLocalScreenOnlyWhenAsked)
{
    session s;
    s.door_sys();
    s.run_code([&] {
        od_init();
        scr_clear_window();
        EXPECT_EQ("ab\n\rc", sent([] { od_disp_str("ab\n\rc"); }));
        EXPECT_EQ("xyz", sent([] { od_disp("xyz", 3, 0); }));
        EXPECT_EQ("", sent([] { od_disp("xyz", 0, 1); }));
        EXPECT_EQ("\0\x07"s, sent([] { od_disp("\0\x07", 2, 1); }));
    });
    // The blank in the third place shows that nothing followed ab on this row.
    EXPECT_EQ("ab ", s.row(1).substr(0, 3));
    /* The 0 byte is drawn as its glyph; BEL moves nothing. */
    EXPECT_EQ("c\0 "s, s.row(2).substr(0, 3));
}

TEST(Output, PrintfFormatsAndCutsAt254)
{
    session s;
    s.door_sys();
    s.run_code([&] {
        od_init();
        EXPECT_EQ("n=42 mins\n\r", sent([] { od_printf("n=%d %s\n\r", 42, "mins"); }));
        // 46 characters more than od_printf passes on; the excess is dropped from the end.
        std::string big(300, 'a');
        EXPECT_EQ(std::string(254, 'a'), sent([&] { od_printf("%s", big.c_str()); }));
    });
}

/* The supervisor pass before the text goes out may run a chat whose hook
 * prints too: the first text still goes out whole. */
TEST(Output, PrintfSurvivesAChatThatPrints)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.sysop(50, KBD_ESC); /* Esc ends the chat */
    std::string out;
    s.run_code([&] {
        od_init();
        // The hook calls od_printf while the first call is still under way, so a formatted text
        // kept in storage common to both would be replaced by the hook's.
        od_control.od_cbefore_chat = [] { od_printf("%s", "hook"); };
        kbd_push(od_control.key_chat);
        out = sent([] { od_printf("%d %s", 3, "votes counted"); });
    });
    const std::string ended = "Chat mode ended...\n\r\n\r";
    size_t at = out.find(ended);
    ASSERT_NE(std::string::npos, at) << show_bytes(out);
    EXPECT_EQ("3 votes counted", show_bytes(out.substr(at + ended.size())));
}

/* A form feed for every terminal; one that takes ANSI gets the clear of
 * today's terminals after it. The local screen is cleared alike. */
TEST(ClearScreen, FormFeedAndForAnsiTheAnsiClear)
{
    // Bit 0x02 of user_attribute decides: 0x06 and 0x02 clear, while 0x04 sends nothing and leaves
    // the local screen alone. The abilities alone choose between the two forms.
    struct {
        const char *name;
        int avatar, ansi;
        int user_attribute;
        std::string bytes;
        bool cleared;
    } cases[] = {
        {"plain", 0, 0, 0x06, "\x0c", true},
        {"ansi", 0, 1, 0x06, "\x0c\x1b[2J\x1b[H", true},
        {"avatar", 1, 0, 0x06, "\x0c", true},
        {"both", 1, 1, 0x02, "\x0c\x1b[2J\x1b[H", true},
        {"caller refuses clearing", 1, 1, 0x04, "", false},
    };
    session s;
    s.door_sys();
    s.run_code([&] {
        od_init();
        // Taken after od_init and compared after each row, so a clear that reached rows 24 and 25
        // would show.
        std::string status24 = s.row(24), status25 = s.row(25);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            od_control.od_avatar = (signed char)c.avatar;
            od_control.caller_ansi = (signed char)c.ansi;
            od_control.user_attribute = (signed char)c.user_attribute;
            io.cur_attrib = 0x1E;
            // The five letters leave the cursor in column 6 of row 5, which is where it must still
            // be when the clear is refused.
            scr_goto(1, 5);
            scr_write("hello", 5);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([] { od_clr_scr(); })));
            EXPECT_EQ(c.cleared ? ' ' : 'h', s.row(5)[0]);
            EXPECT_EQ(c.cleared ? 1 : 6, scr_where_x());
            EXPECT_EQ(c.cleared ? 1 : 5, scr_where_y());
            EXPECT_EQ(status24, s.row(24));
            EXPECT_EQ(status25, s.row(25));
        }
    });
}

TEST(ClearScreen, AvatarCallerGetsLocalColourBack)
{
    session s;
    s.door_sys();
    s.run_code([&] {
        od_init();
        od_control.od_avatar = 1;
        od_control.caller_ansi = 0;
        od_set_attrib(0x1E);
        // Changes the local colour behind the kit's back, so that it differs from cur_attrib when
        // the clear begins.
        scr_set_attr(0x07);
        EXPECT_EQ("\x0c", sent([] { od_clr_scr(); }));
        EXPECT_EQ(0x1E, io.cur_attrib);
    });
}

// Input can wait in two places, the kit's buffer and the line, and od_clear_keybuffer has to empty
// both.
TEST(ClearKeyBuffer, DropsBufferedAndLineInput)
{
    session s;
    s.door_sys();
    s.caller(5, "abc");
    s.run_code([&] {
        od_init();
        // Waiting for the a makes sure the caller's burst has arrived, with b and c still unread.
        EXPECT_EQ('a', od_get_key(1));
        line_mem_feed("xyz", 3);
        // The count so far is kept because the test is about one more purge, whatever start-up
        // did.
        int purges = line_calls()->purge;
        od_clear_keybuffer();
        EXPECT_EQ(purges + 1, line_calls()->purge);
        EXPECT_EQ(0, od_get_key(0));
        // Both indexes go back to 0; being equal would already mean empty.
        EXPECT_EQ(0, io.b_head);
        EXPECT_EQ(0, io.b_tail);
    });
}

// A key is stored when it lies within lo to hi and there is room: of 1x23 with a length of 2, the
// x is out of range and the 3 is too many. Backspace erases, echoed as back, blank, back, unless
// the range includes it; then it is stored. Escape sequences are dropped whole even where ESC is
// in range, and a control byte that cuts one short is then read as a key itself.
TEST(InputStr, EditsOneLine)
{
    struct {
        const char *name;
        const char *typed;
        int max;
        unsigned char lo, hi;
        std::string line, echo;
    } cases[] = {
        {"range and length", "1x23\r", 2, '0', '9', "12", "12\n\r"},
        {"backspace on empty line ignored", "\bab\r", 10, 0x20, 0x7E, "ab", "ab\n\r"},
        {"backspace in range stored", "\bab\r", 10, 0x01, 0xFF, "\bab", "\bab\n\r"},
        {"backspace replaces the last", "ab\bc\r", 10, 0x20, 0x7E, "ac", "ab\b \bc\n\r"},
        {"backspace then enter cuts", "ab\b\r", 10, 0x20, 0x7E, "a", "ab\b \b\n\r"},
        {"high byte within an unsigned range", "\xe9\r", 5, 0x80, 0xFF, "\xe9", "\xe9\n\r"},
        {"length 0 takes nothing", "abc\r", 0, 0x20, 0x7E, "", "\n\r"},
        {"the caller's DEL erases", "abc\x7f\x7f" "d\r", 10, 0x20, 0xFF, "ad", "abc\b \b\b \bd\n\r"},
        {"DEL on an empty line", "\x7f" "a\r", 10, 0x20, 0xFF, "a", "a\n\r"},
        {"cursor keys dropped whole", "a\x1b[A\x1b[Db\r", 10, 0x20, 0x7E, "ab", "ab\n\r"},
        {"function keys, SS3 form", "\x1bOPx\x1bOQ\r", 10, 0x01, 0xFF, "x", "x\n\r"},
        {"parameters and intermediates", "\x1b[15~\x1b[1;5C\x1b[2 qz\r", 10, 0x01, 0xFF, "z", "z\n\r"},
        {"sequence cut short by Enter", "a\x1b[12\r", 10, 0x20, 0x7E, "a", "a\n\r"},
        {"sequence cut short by a control", "\x1b[1\bx\r", 10, 0x01, 0xFF, "\bx", "\bx\n\r"},
        {"Alt with a letter dropped whole", "\x1bxy\r", 10, 0x20, 0x7E, "y", "y\n\r"},
        {"Alt before a sequence dropped whole", "\x1b\x1b[By\r", 10, 0x20, 0x7E, "y", "y\n\r"},
        {"a lone ESC in range is kept", "\x1b\x1b[B\x1b\r", 10, 0x01, 0xFF, "\x1b", "\x1b\n\r"},
    };
    session s;
    s.door_sys();
    // The texts arrive ten ticks apart in table order and the calls below read them in the same
    // order. Each ends in Enter; without it a call would run on into the next row's text.
    uint32_t tick = 10;
    for (const auto &c : cases) {
        s.caller(tick, c.typed);
        tick += 10;
    }
    s.run_code([&] {
        od_init();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            char line[16];
            // The filler makes a missing terminator visible: without one, the text compared below
            // would run on into the Zs.
            memset(line, 'Z', sizeof line);
            EXPECT_EQ(show_bytes(c.echo), show_bytes(sent([&] { od_input_str(line, c.max, c.lo, c.hi); })));
            EXPECT_EQ(show_bytes(c.line), show_bytes(line));
        }
    });
}

/* The rest of a key's sequence must follow its ESC closely: ESC_TICKS
 * (5) ticks at most, measured on the kit's clock. Later bytes are keys of
 * their own. */
TEST(InputStr, LoneEscTimesOutOnTheTickClock)
{
    // The limit runs from the latest byte and not from the ESC: in the row with bytes at 0, 3 and
    // 8 the last comes 8 ticks after the ESC but only 5 after the one before, and still belongs to
    // the sequence. When the limit passes, what came so far is dropped and later bytes are stored
    // as typed.
    struct {
        const char *name;
        std::vector<std::pair<uint32_t, std::string>> typed; /* tick after the first, bytes */
        std::string line;
    } cases[] = {
        {"whole sequence at once", {{0, "\x1b[A"}, {40, "\r"}}, ""},
        {"[ in time", {{0, "\x1b"}, {5, "[A"}, {40, "\r"}}, ""},
        {"[ too late", {{0, "\x1b"}, {7, "[A"}, {40, "\r"}}, "[A"},
        {"final byte in time", {{0, "\x1b["}, {3, "1"}, {8, "~"}, {40, "\r"}}, ""},
        {"final byte too late", {{0, "\x1b[1"}, {7, "~x"}, {40, "\r"}}, "~x"},
        {"SS3 byte too late", {{0, "\x1bO"}, {7, "P"}, {40, "\r"}}, "P"},
    };
    session s;
    s.door_sys();
    uint32_t start = 10;
    for (const auto &c : cases) {
        for (const auto &t : c.typed)
            s.caller(start + t.first, t.second);
        // Each row's Enter comes 40 ticks after its start, so 100 ticks keep the rows apart.
        start += 100;
    }
    s.run_code([&] {
        od_init();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            char line[16];
            // The range leaves out ESC, so a lone one does not appear in the line; only the bytes
            // that came too late do.
            od_input_str(line, 10, 0x20, 0x7E);
            EXPECT_EQ(c.line, std::string(line));
        }
    });
}

/* DEL is never stored in a text, whatever the range, from the sysop's
 * keyboard either (Ctrl+Backspace there). */
TEST(InputStr, DelIsNeverStored)
{
    session s;
    s.door_sys();
    s.sysop(10, kbd_code_for_char(0x7F));
    s.sysop_text(11, "ok\r");
    std::string line_read;
    s.run_code([&] {
        od_init();
        char line[16];
        // 0x7F lies inside this range, so the range is not what keeps it out.
        od_input_str(line, 10, 0x20, 0xFF);
        line_read = line;
    });
    EXPECT_EQ("ok", line_read);
}

// Runs output, clearing, line input and key polling in one local call, then checks that the line's
// counters never moved, not even the one for opening it.
TEST(LocalCall, NoLineFunctionIsUsed)
{
    session s;
    s.dorinfo_local();
    s.sysop_text(5, "hi\r");
    s.run_code([&] {
        od_init();
        od_disp_str("local");
        od_printf(" %d", 7);
        // Has the bit that allows clearing, so od_clr_scr does its work instead of returning
        // early.
        od_control.user_attribute = 0x06;
        od_clr_scr();
        char line[10];
        od_input_str(line, 9, 0x20, 0x7E);
        EXPECT_STREQ("hi", line);
        od_clear_keybuffer();
        EXPECT_EQ(0, od_get_key(0));
    });
    const struct line_call_counts *calls = line_calls();
    EXPECT_EQ(0, calls->init);
    EXPECT_EQ(0, calls->tx);
    EXPECT_EQ(0, calls->purge);
    EXPECT_EQ(0, calls->status);
    EXPECT_EQ(0, calls->rx);
    EXPECT_EQ("", s.output());
    // The clear removed the earlier text and put the cursor in the corner, so the echoed input
    // starts row 1.
    EXPECT_EQ("hi", s.row(1).substr(0, 2));
}
