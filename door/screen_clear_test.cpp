// Screens that clear on the terminals callers use today. libvterm stands
// for xterm, PuTTY, tmux and the telnet clients' terminals: like them it
// takes a form feed as a line feed, so only the ANSI clear beside it
// clears. A CP437 caller's bytes reach it with the CP437 glyphs in UTF-8,
// as such a terminal set to CP437 shows them.
#include <gtest/gtest.h>

#include <string>

#include "door/booth_fixtures.h"
#include "testing/session.h"
#include "testing/vterm_screen.h"

using namespace booth_test;

namespace {

/* Row y of the terminal, trailing blanks removed (ASCII only). */
std::string terminal_row(const vterm_screen &v, int y)
{
    std::string row;
    for (int x = 1; x <= SCR_COLS; x++) {
        uint32_t cp = v.code_point(x, y);
        row += cp < 0x80 ? (char)cp : '?';
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

} // namespace

/* A CP437 ANSI caller checks the tally: the welcome's title line, the
 * menu and the chooser are each cleared away, so the tally stands at the
 * top of the terminal, as on the local screen. Before, the form feeds
 * alone left the menu under the title and each screen under the last. */
TEST(ScreenClear, Cp437AnsiCallerOnAnXtermLikeTerminalSeesEachScreenAlone)
{
    session s;
    auto p = pets_poll();
    poll_vote(p.get(), poll_enrol(p.get(), "John Doe"), 0, 1);
    s.door_sys("JOHN DOE", true, 60);
    s.write_file("kelvo.dat", poll_bytes(*p));
    keys(s, {" ", "C", "1\r"});
    s.drop_carrier(60);
    EXPECT_EQ(1, s.run());

    vterm_screen v;
    v.write(cp437_as_utf8(s.output()));
    EXPECT_EQ("Pets", terminal_row(v, 1));
    EXPECT_EQ("(Created by: Some Author)", terminal_row(v, 2));
    EXPECT_EQ("  1    100%   Dogs", terminal_row(v, 4));
    EXPECT_EQ("Press any key to continue...", terminal_row(v, 7));
    for (int y = 8; y <= SCR_ROWS; y++)
        EXPECT_EQ("", terminal_row(v, y)) << "row " << y;
}

/* A caller without ANSI gets the form feed alone, in either set. */
TEST(ScreenClear, CallerWithoutAnsiGetsTheFormFeedAlone)
{
    for (const char *charset : {"cp437", "utf8"}) {
        SCOPED_TRACE(charset);
        forget_program();
        session s;
        s.charset = charset;
        s.door_sys("JOHN DOE", false, 60);
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
        keys(s, {" ", "C"});
        s.drop_carrier(40);
        EXPECT_EQ(1, s.run());
        std::string out = s.output();
        EXPECT_NE(std::string::npos, out.find("\n\r\x0c\x0c\n\r")) << show_bytes(out);
        EXPECT_EQ(std::string::npos, out.find("\x1b[2J")) << show_bytes(out);
    }
}
