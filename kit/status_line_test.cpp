// The local status line in rows 24 and 25, cell by cell, and how the
// supervisor keeps it up to date.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kernal_steps_test.h"
#include "kit/od_kit.h"
#include "kit/od_status.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "testing/session.h"

namespace {

// Draws the status line over a prepared call and compares rows 24 and 25 with templates, both text
// and colours. The first tests fill od_control by hand and call status_create, status_refresh or
// status_help directly. The later ones go through od_init and od_kernal in a session, with sysop
// keys queued at given ticks, to see when the supervisor draws. Columns count from 1 on the screen
// but from 0 in the strings read back, so a substr at 23 begins at column 24.
const char row24_template[] =
    "                                                                     [Line: 1]  ";
// The labels that never change. The security value goes in at column 11 and the time at column 24;
// the blanks from there to column 69 are where the flags appear.
const char row25_template[] =
    "Security:        Time:                                               [F9]=Help  ";
// 80 cells and the closing zero. A template of another length would shift or shorten every row
// compared with it.
static_assert(sizeof row24_template == 81 && sizeof row25_template == 81);

/* A row as it should read: text put over base from column x on. */
struct overlay {
    // Counts from 1, like the screen, so expect_row takes 1 off to index the string.
    int x;
    std::string text;
    unsigned char attr;
};

// Text and colours are built side by side, every cell starting as 0x70; a later part covers an
// earlier one. Each part must end by column 80, or the expected row grows longer than the
// screen's: "[Line: 255]" at column 70 has 11 characters and just fits.
void expect_row(const session &s, int y, const char *base, const std::vector<overlay> &parts)
{
    std::string text = base, attrs(80, '\x70');
    for (const overlay &o : parts) {
        text.replace((size_t)o.x - 1, o.text.size(), o.text);
        attrs.replace((size_t)o.x - 1, o.text.size(), std::string(o.text.size(), (char)o.attr));
    }
    EXPECT_EQ(text, s.row(y)) << "row " << y;
    EXPECT_EQ(show_bytes(attrs), show_bytes(s.attrs(y))) << "row " << y;
}

/* A caller as the board gave it, the door's window as start-up left it,
 * and some door output with the cursor in the middle of the window. */
void set_up_call()
{
    // Wipes what the case before has set, so flags not named below are 0. The node is 0 too, and
    // the status line shows that as "[Line: 1]", as the template has it.
    memset(&od_control, 0, sizeof od_control);
    strcpy(od_control.user_name, "John Doe");
    strcpy(od_control.user_location, "Springfield, USA");
    od_control.baud = 38400;
    od_control.user_security = 50;
    od_control.caller_timelimit = 45;
    od_control.od_user_keyboard_on = 1;
    od_control.od_status_on = 1;
    od_control.od_help_text =
        "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
    scr_reset();
    scr_set_window(1, 1, 80, 23);
    scr_set_attr(0x1E);
    // Thirty lines in a window of 23 rows make it scroll, so every row checked later has been
    // through real door output. The 18 is 16 letters and blanks plus the line break.
    for (int i = 0; i < 30; i++)
        scr_write("door output line\r\n", 18);
    scr_goto(5, 7);
}

// Put together from the name, place and speed in set_up_call; a change there has to be made here
// too.
const std::string name_part = "John Doe of Springfield, USA at 38400 baud";

// The set function runs after set_up_call and before the drawing; the overlays list all that
// differs from the two templates.
struct status_case {
    const char *name;
    std::function<void()> set;
    std::vector<overlay> row24, row25;
};

// Each case changes one thing and compares all 160 cells, so a label that strays or is drawn
// unasked is caught as well. The two labels that call for attention have 0xF0, which is 0x70 with
// the top bit set; the others keep 0x70.
TEST(StatusLine, WholeLineCellByCell)
{
    session s;
    std::vector<status_case> cases = {
        {"plain caller", [] {}, {{1, name_part, 0x70}}, {{11, "50", 0x70}, {24, "45 mins", 0x70}}},
        {"ansi caller", [] { od_control.caller_ansi = 1; }, {{1, name_part, 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}, {40, "[ANSI]", 0x70}}},
        {"ansi and avatar caller",
         [] {
             od_control.caller_ansi = 1;
             od_control.od_avatar = 1;
         },
         {{1, name_part, 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}, {40, "[ANSI]", 0x70}, {47, "[AVT]", 0x70}}},
        {"sysop next", [] { od_control.ra_sysop_next = 1; }, {{1, name_part, 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}, {35, "[SN]", 0x70}}},
        {"keyboard off", [] { od_control.od_user_keyboard_on = 0; },
         {{1, name_part, 0x70}, {58, "[Keyboard]", 0xF0}}, {{11, "50", 0x70}, {24, "45 mins", 0x70}}},
        {"want chat", [] { od_control.caller_wantchat = 1; }, {{1, name_part, 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}, {57, "[Want-Chat]", 0xF0}}},
        {"local call", [] { od_control.baud = 0; },
         {{1, "John Doe of Springfield, USA at 0 baud", 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}}},
        {"node 7", [] { od_control.od_rbbs_node = 7; }, {{1, name_part, 0x70}, {70, "[Line: 7]", 0x70}},
         {{11, "50", 0x70}, {24, "45 mins", 0x70}}},
        {"node 255", [] { od_control.od_rbbs_node = 255; },
         {{1, name_part, 0x70}, {70, "[Line: 255]", 0x70}}, {{11, "50", 0x70}, {24, "45 mins", 0x70}}},
    };
    for (const status_case &c : cases) {
        SCOPED_TRACE(c.name);
        set_up_call();
        // Has to follow set_up_call, which clears od_control and would undo it.
        c.set();
        status_create();
        expect_row(s, 24, row24_template, c.row24);
        expect_row(s, 25, row25_template, c.row25);
    }
}

// Drawing happens outside the door's window, so the window, cursor, colour and scrolling must be
// put back each time, or the door's next output would land in the wrong place. The three functions
// run one after another on the same screen, and each is checked by itself.
TEST(StatusLine, DrawingLeavesTheDoorsWindowCursorAndTextAlone)
{
    session s;
    set_up_call();
    od_control.caller_wantchat = 1;
    od_control.od_user_keyboard_on = 0;
    std::vector<std::string> door_rows;
    for (int y = 1; y <= 23; y++)
        door_rows.push_back(s.row(y) + s.attrs(y));
    std::vector<std::function<void()>> drawings = {status_create, status_refresh, status_help};
    for (auto &draw : drawings) {
        draw();
        int l, t, r, b;
        scr_get_window(&l, &t, &r, &b);
        EXPECT_EQ((std::vector<int>{1, 1, 80, 23}), (std::vector<int>{l, t, r, b}));
        EXPECT_EQ(5, scr_where_x());
        EXPECT_EQ(7, scr_where_y());
        EXPECT_EQ(0x1E, scr_attr());
        EXPECT_EQ(1, scr_scrolling());
        for (int y = 1; y <= 23; y++)
            EXPECT_EQ(door_rows[y - 1], s.row(y) + s.attrs(y)) << "row " << y;
    }
}

// "99 mins" is one character shorter than "100 mins", so without blanks written after it the old
// last letter would remain and the row would read "99 minss".
TEST(StatusLine, RefreshWipesTheDigitsOfALongerTime)
{
    session s;
    set_up_call();
    od_control.caller_timelimit = 100;
    status_create();
    EXPECT_EQ("100 mins", s.row(25).substr(23, 8));
    od_control.caller_timelimit = 99;
    status_refresh();
    EXPECT_EQ("99 mins    ", s.row(25).substr(23, 11));
}

// A refresh must remove labels as well as add them: three are on at first and off afterwards, two
// others the reverse, and the time shrinks to one digit.
TEST(StatusLine, RefreshRedrawsTheChangingFields)
{
    session s;
    set_up_call();
    od_control.caller_wantchat = 1;
    od_control.od_user_keyboard_on = 0;
    od_control.ra_sysop_next = 1;
    status_create();
    od_control.caller_wantchat = 0;
    od_control.od_user_keyboard_on = 1;
    od_control.ra_sysop_next = 0;
    od_control.caller_ansi = 1;
    od_control.od_avatar = 1;
    od_control.caller_timelimit = 7;
    status_refresh();
    expect_row(s, 24, row24_template, {{1, name_part, 0x70}});
    expect_row(s, 25, row25_template,
               {{11, "50", 0x70}, {24, "7 mins", 0x70}, {40, "[ANSI]", 0x70}, {47, "[AVT]", 0x70}});
}

// The name text is 35 + 4 + 25 + 14 = 78 characters and runs over the line label at column 70,
// leaving two blanks. With the keyboard off, its label goes on top of the text in columns 58 to
// 67, and the 11 characters of text from column 68 on stay.
TEST(StatusLine, LongNameOverwritesKeyboardAndLineLabels)
{
    session s;
    set_up_call();
    strcpy(od_control.user_name, std::string(35, 'N').c_str());
    strcpy(od_control.user_location, std::string(25, 'L').c_str());
    status_create();
    std::string text = std::string(35, 'N') + " of " + std::string(25, 'L') + " at 38400 baud";
    ASSERT_EQ(78u, text.size());
    EXPECT_EQ(text + "  ", s.row(24));
    od_control.od_user_keyboard_on = 0;
    status_create();
    EXPECT_EQ("[Keyboard]", s.row(24).substr(57, 10));
    EXPECT_EQ(text.substr(67), s.row(24).substr(67, 11));
}

// The change counter must stand still, which also rules out drawing something and wiping it again.
TEST(StatusLine, NothingDrawnWhileSwitchedOff)
{
    session s;
    set_up_call();
    od_control.od_status_on = 0;
    uint32_t changes = scr_changes();
    status_create();
    EXPECT_EQ(changes, scr_changes());
    EXPECT_EQ(std::string(80, ' '), s.row(24));
}

TEST(StatusLine, HelpLineReplacesTheFirstRowOnly)
{
    session s;
    set_up_call();
    status_create();
    std::string row25 = s.row(25) + s.attrs(25);
    status_help();
    EXPECT_EQ(od_control.od_help_text, s.row(24));
    EXPECT_EQ(std::string(80, '\x70'), s.attrs(24));
    EXPECT_EQ(row25, s.row(25) + s.attrs(25));
}

// The text is 280 characters long and only its first 80 may be shown. Row 25 is compared too,
// since that is where the rest would run on.
TEST(StatusLine, OverlongHelpTextStaysInItsRow)
{
    session s;
    set_up_call();
    status_create();
    std::vector<std::string> rows;
    for (int y = 1; y <= 25; y++)
        rows.push_back(s.row(y) + s.attrs(y));
    std::string help = std::string(80, 'h') + std::string(200, 'x');
    od_control.od_help_text = help.c_str();
    status_help();
    EXPECT_EQ(std::string(80, 'h'), s.row(24));
    for (int y = 1; y <= 25; y++) {
        if (y != 24) {
            EXPECT_EQ(rows[y - 1], s.row(y) + s.attrs(y)) << "row " << y;
        }
    }
}

// The flag is set by the program itself, so nothing but the timed refresh brings it to the screen.
// At tick 100 the label's 11 cells are still blank; at 101 it is there.
TEST(StatusLine, SupervisorRefreshesOnlyAfterMoreThan100Ticks)
{
    session s;
    s.door_sys();
    std::string at_100, at_101;
    s.run_code([&] {
        od_init();
        od_kernal(); /* the first pass sees the status line switched on */
        od_control.caller_wantchat = 1;
        passes_until(s, 100);
        at_100 = s.row(25).substr(56, 11);
        passes_until(s, 101);
        at_101 = s.row(25).substr(56, 11);
    });
    EXPECT_EQ(std::string(11, ' '), at_100);
    EXPECT_EQ("[Want-Chat]", at_101);
}

TEST(StatusLine, SupervisorDrawsNothingWhileSwitchedOff)
{
    session s;
    s.door_sys();
    s.sysop(50, KBD_ALT_N); /* sysop next: a refresh at once, were it on */
    uint32_t changes = 0, changes_after = 0;
    s.run_code([&] {
        od_init();
        // Set after od_init, which would put 200 back; the test runs to tick 400.
        od_control.od_inactivity = 0;
        od_kernal();
        od_control.od_status_on = 0;
        // Lets the supervisor see that the line is off before the count is taken, so that the
        // change itself is not counted.
        od_kernal();
        changes = scr_changes();
        passes_until(s, 400);
        changes_after = scr_changes();
    });
    EXPECT_EQ(changes, changes_after);
    // The key still does its work while the line is off; only the drawing is left out.
    EXPECT_EQ(1, od_control.ra_sysop_next);
}

TEST(StatusLine, SwitchedBackOnTheWholeLineIsDrawn)
{
    session s;
    s.door_sys();
    std::string row25;
    s.run_code([&] {
        od_init();
        od_kernal();
        od_control.od_status_on = 0;
        // This pass is needed: the supervisor must meet the switch off once, or it would see no
        // change when it is on again.
        od_kernal();
        od_control.user_security = 77;
        od_control.od_status_on = 1;
        od_kernal();
        row25 = s.row(25);
    });
    EXPECT_EQ("77", row25.substr(10, 2));
}

// While the help is up, the timed refresh must hold off: the time limit changes at tick 11, yet at
// 399, far more than 100 ticks later, row 25 is as it was before F9. F1 at tick 400 brings the
// line back with the new "30 mins".
TEST(StatusLine, HelpLineHoldsUntilF1)
{
    session s;
    s.door_sys();
    s.sysop(10, KBD_F9);
    s.sysop(400, KBD_F1);
    std::string row24_help, row25_during, row25_after;
    std::string row25_before;
    s.run_code([&] {
        od_init();
        od_control.od_inactivity = 0;
        passes_until(s, 5);
        row25_before = s.row(25);
        passes_until(s, 11);
        row24_help = s.row(24);
        od_control.caller_timelimit = 30;
        passes_until(s, 399);
        row25_during = s.row(25);
        passes_until(s, 401);
        row25_after = s.row(25);
    });
    EXPECT_EQ(od_control.od_help_text, row24_help);
    EXPECT_EQ(row25_before, row25_during);
    EXPECT_EQ("30 mins", row25_after.substr(23, 7));
}

} // namespace
