// A caller on a UTF-8 terminal (--charset utf8): the menu looks on that
// terminal as it does on the local CP437 screen, cell by cell; what the
// caller types comes back as CP437; AVATAR is off.
#include <gtest/gtest.h>

#include <string>

#include "door/booth_fixtures.h"
#include "kit/od_emu.h"
#include "kit/od_kit.h"
#include "kit/remote_call_test.h"
#include "platform/cp437.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"
#include "testing/script.h"
#include "testing/session.h"
#include "testing/vterm_screen.h"

using namespace booth_test;

namespace {

/* The first cell where the terminal and our screen differ, "" when none
 * does. */
std::string first_difference(const vterm_screen &v)
{
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++) {
            scr_cell ours = scr_get_cell(x, y);
            VTermScreenCell theirs = v.cell(x, y);
            uint32_t want = cp437_to_unicode(ours.ch);
            if (v.code_point(x, y) == want && vterm_pc_attr(v, theirs) == ours.attr)
                continue;
            return "cell " + std::to_string(x) + "," + std::to_string(y) + ": CP437 U+" +
                   std::to_string(want) + " attr " + std::to_string(ours.attr) + ", UTF-8 U+" +
                   std::to_string(v.code_point(x, y)) + " attr " +
                   std::to_string(vterm_pc_attr(v, theirs));
        }
    return "";
}

/* What an ANSI caller receives up to the main menu (the carrier drops
 * there). */
std::string call_to_menu(const std::string &charset)
{
    forget_program();
    session s;
    s.charset = charset;
    s.door_sys("JOHN DOE", true, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" "});
    s.drop_carrier(30);
    EXPECT_EQ(1, s.run());
    return s.output();
}

/* The bytes as a CP437 terminal shows them, on our screen (the whole 25
 * rows): the kit's own emulator draws them, as for a displayed file. */
void show_as_cp437_terminal(const std::string &bytes)
{
    forget_program();
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    remote_call();
    od_emu_reset();
    for (char c : bytes)
        od_emulate(c);
    line_mem_reset();
}

/* The menu on a UTF-8 terminal (libvterm, bytes as received) against the
 * same menu sent to a CP437 caller and drawn as a CP437 terminal draws
 * it: every cell's character and colour, and the cursor. */
TEST(Utf8Caller, MenuShowsAsOnACp437Terminal)
{
    std::string cp437 = call_to_menu("cp437");
    std::string utf8 = call_to_menu("utf8");
    ASSERT_NE(cp437, utf8);
    vterm_screen v;
    v.write(utf8);
    show_as_cp437_terminal(cp437);
    EXPECT_EQ("", first_difference(v));
    int x, y;
    v.cursor(&x, &y);
    EXPECT_EQ(scr_where_x(), x);
    EXPECT_EQ(scr_where_y(), y);
    /* The box is there, and the clear took place: nothing of the title
     * line sent before it is left on the terminal. */
    EXPECT_EQ(0x2554u, v.code_point(7, 3));
    EXPECT_EQ(0x20u, v.code_point(2, 1));
}

/* The CP437 caller gets CP437: the translation takes place only with
 * utf8. A screen clear is the same in both sets. */
TEST(Utf8Caller, Cp437CallerGetsCp437AndTheSameClear)
{
    std::string out = call_to_menu("cp437");
    EXPECT_NE(std::string::npos, out.find("\n\r\x0c\x1b[2J\x1b[H\x0c\x1b[2J\x1b[H\x1b[1m\n\r"))
        << show_bytes(out);
    EXPECT_NE(std::string::npos, out.find("\xc9\xcd\xcd")) << show_bytes(out);
    EXPECT_EQ(std::string::npos, out.find("\xe2\x95\x94"));
}

TEST(Utf8Caller, TypedAccentedLettersReachThePollAsCp437)
{
    session s;
    s.charset = "utf8";
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", "Caf\xc3\xa9\r", "\xc2\xbfQu\xc3\xa9 \xe2\x82\xac?\r", "S\xc3\xad\r", "\r", "Y",
             "X"});
    EXPECT_EQ(10, s.run());

    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    EXPECT_STREQ("Caf\x82", p->quest_title[0]);
    EXPECT_STREQ("\xa8Qu\x82 ?", p->quest_text[0]); /* no euro sign in CP437 */
    EXPECT_STREQ("S\xa1", p->quest_answers[0][0]);
    /* The echo is UTF-8 again; the local screen keeps CP437. */
    EXPECT_NE(std::string::npos, s.output().find(" > Caf\xc3\xa9\n\r")) << show_bytes(s.output());
}

/* A board that records an AVATAR terminal (DOOR32.SYS emulation 2): a
 * CP437 caller gets AVATAR codes, a UTF-8 caller ANSI ones instead, and
 * no AVATAR code nor its picture. */
TEST(Utf8Caller, AvatarIsOff)
{
    for (const char *charset : {"cp437", "utf8"}) {
        SCOPED_TRACE(charset);
        forget_program();
        session s;
        s.charset = charset;
        s.write_file("DOOR32.SYS", "2\r\n-1\r\n38400\r\nMystic BBS\r\n12\r\nNED FLANDERS\r\nNEDDY\r\n"
                                   "50\r\n90\r\n2\r\n3\r\n");
        s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
        keys(s, {" "});
        s.drop_carrier(30);
        EXPECT_EQ(1, s.run());
        std::string out = s.output();
        bool utf8 = std::string(charset) == "utf8";
        EXPECT_EQ(!utf8, od_control.od_avatar != 0);
        EXPECT_EQ(!utf8, out.find("\x16\x01") != std::string::npos) << show_bytes(out);
        EXPECT_EQ(std::string::npos, out.find("\xe2\x96\xac")) << show_bytes(out); /* the picture of 0x16 */
        /* Colours go in ANSI instead. */
        EXPECT_EQ(utf8, out.find("\x1b[1;37;41m") != std::string::npos) << show_bytes(out);
    }
}

}  // namespace

/* --charset auto on a UTF-8 terminal (libvterm answering the door's
 * question itself): the call goes on in UTF-8, and the é typed is stored
 * as CP437's. */
TEST(Utf8Caller, AutoFindsTheUtf8TerminalAndStoresItsLetters)
{
    session s;
    s.charset = "auto";
    s.door_sys("JOHN DOE", true, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    s.terminal_answers(1, [](const std::string &received) {
        vterm_screen v;
        v.write(received);
        char out[64];
        return std::string(out, vterm_output_read(v.vt, out, sizeof out));
    });
    keys(s, {" ", "A", "Caf\xc3\xa9\r", "Q\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_STREQ("Caf\x82", poll_from(s.read_file("kelvo.dat"))->quest_title[0]);
    EXPECT_NE(std::string::npos, s.output().find(" \xe2\x95\x94\xe2\x95\x90")) << show_bytes(s.output());
}

/* A CP437 terminal on a line set to UTF-8: its letters are no UTF-8,
 * and are stored as the CP437 characters they are. */
TEST(Utf8Caller, Cp437TerminalsLettersAreKept)
{
    session s;
    s.charset = "utf8";
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", "UT\x82" "b\r", "Gr\x81\xe1" "e\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    EXPECT_STREQ("UT\x82" "b", p->quest_title[0]);
    EXPECT_STREQ("Gr\x81\xe1" "e", p->quest_text[0]);
}
