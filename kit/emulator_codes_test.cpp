/* The local terminal emulator's substitution codes: Ctrl-F and Ctrl-K
 * letters, each replaced by its field, on the local screen and to the
 * caller alike. */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/emulator_test.h"
#include "kit/od_emu.h"
#include "kit/od_kit.h"
#include "kit/remote_call_test.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

// One code as it stands in a file, and the text it must turn into. The same want is compared with
// the bytes sent to the caller and with row 1 of the screen, so it fits only codes that both sides
// see alike.
struct code_case {
    const char *name;
    std::string input;
    std::string want; /* text on both screens */
};


// Gives the fields different texts and numbers, so that a code showing the wrong field fails its
// case. It is called after remote_call, so that these values are the ones in force when a code is
// fed.
void set_user()
{
    od_control_block &c = od_control;
    strcpy(c.user_name, "NIGHT OWL");
    strcpy(c.user_location, "Tallinn, EE");
    strcpy(c.user_password, "SECRET");
    strcpy(c.user_dataphone, "555-0100");
    strcpy(c.user_homephone, "555-0199");
    strcpy(c.user_lastdate, "03-14-94");
    strcpy(c.user_lasttime, "21:05");
    strcpy(c.ra_userhandle, "Owl");
    strcpy(c.ra_firstcall, "01-02-93");
    strcpy(c.ra_birthday, "07-08-70");
    strcpy(c.ra_subdate, "12-31-99");
    strcpy(c.event_starttime, "04:30");
    strcpy(c.system_last_caller, "Last Caller");
    // Bits 6 and 2 are set and bit 7 is clear, so Ctrl-F 0 must show ON and Ctrl-F 1 must show
    // OFF.
    c.user_attribute = 0x40 | 0x04;
    // Only bit 1 is set: the cases for bits 0 and 2, on either side of it, must show OFF.
    c.user_attrib2 = 0x02;
    // Bit 0 is the leftmost character: 0x05 has bits 0 and 2 set and shows as X-X-----, while the
    // 0x80 of the last byte shows as -------X.
    c.user_flags[0] = 0x05;
    c.user_flags[1] = 0x00;
    c.user_flags[2] = 0xFF;
    c.user_flags[3] = 0x80;
    // Above 32767: read as a signed 16-bit number it would show as -25536.
    c.user_credit = 40000;
    c.user_messages = 12;
    c.user_lastread = 345;
    c.user_security = 100;
    c.user_numcalls = 77;
    c.user_uploads = 3;
    c.user_downloads = 9;
    c.user_upk = 120;
    c.user_downk = 4500;
    c.user_time_used = 17;
    c.user_screen_length = 24;
    c.caller_ansi = 1;
    c.caller_timelimit = 42;
    // Above 65535: cut to 16 bits it would show as 57920.
    c.system_calls = 123456;
}

/* Each code fed to a fresh remote call: its text reaches the caller and
 * the screen (where the code stood), and with check_cursor the cursor
 * ends after it. */
void expect_codes(const std::vector<code_case> &cases, bool check_cursor)
{
    for (const code_case &c : cases) {
        SCOPED_TRACE(c.name);
        fill_screen();
        remote_call();
        set_user();
        od_emu_reset();
        // What is on the line before the code is fed is left out of the comparison by this length.
        size_t before = sent().size();
        feed(c.input);
        EXPECT_EQ(show_bytes(c.want), show_bytes(sent().substr(before)));
        // The a is the letter fill_screen left in row 1. Seen right after the text, it shows that
        // the code drew nothing more; with an empty want the row must still begin with it.
        EXPECT_EQ(show_bytes(c.want + "a"), show_bytes(row_text(1).substr(0, c.want.size() + 1)));
        if (check_cursor) {
            // Columns count from 1: after the nine characters of NIGHT OWL the cursor is at 10,
            // after a code that shows nothing it is still at 1.
            EXPECT_EQ((int)c.want.size() + 1, scr_where_x());
        }
    }
}

TEST(Emulator, UserCodes)
{
    // A literal is split after \x06 where the code is a hex digit, since C++ would read that digit
    // as part of the escape. In HighBit, 0xC1 is A with bit 7 set and must show nothing, not the
    // name. In EscIsCode the ESC is used up as the code, so the x after it is plain text.
    const std::vector<code_case> cases = {
        {"Bit6", "\x06" "0", "ON"},
        {"Bit7", "\x06" "1", "OFF"},
        {"Attrib2Bit0", "\x06" "2", "OFF"},
        {"Handle", "\x06" "3", "Owl"},
        {"FirstCall", "\x06" "4", "01-02-93"},
        {"Birthday", "\x06" "5", "07-08-70"},
        {"SubDate", "\x06" "6", "12-31-99"},
        {"Seven", "\x06" "7", ""},
        {"Avatar", "\x06" "8", "ON"},
        {"Files", "\x06" "9", "3:9"},
        {"Kilobytes", "\x06:", "120:4500"},
        {"Attrib2Bit2", "\x06;", "OFF"},
        {"Less", "\x06<", ""},
        {"At", "\x06@", ""},
        {"Name", "\x06" "A", "NIGHT OWL"},
        {"Location", "\x06" "B", "Tallinn, EE"},
        {"Password", "\x06" "C", "SECRET"},
        {"DataPhone", "\x06" "D", "555-0100"},
        {"HomePhone", "\x06" "E", "555-0199"},
        {"LastDate", "\x06" "F", "03-14-94"},
        {"LastTime", "\x06" "G", "21:05"},
        {"Flags0", "\x06" "H", "X-X-----"},
        {"Flags1", "\x06" "I", "--------"},
        {"Flags2", "\x06" "J", "XXXXXXXX"},
        {"Flags3", "\x06" "K", "-------X"},
        {"Credit", "\x06" "L", "40000"},
        {"Messages", "\x06" "M", "12"},
        {"LastRead", "\x06" "N", "345"},
        {"Security", "\x06" "O", "100"},
        {"Calls", "\x06" "P", "77"},
        {"Uploads", "\x06" "Q", "3"},
        {"UpK", "\x06" "R", "120"},
        {"Downloads", "\x06" "S", "9"},
        {"DownK", "\x06" "T", "4500"},
        {"TimeUsed", "\x06" "U", "17"},
        {"ScreenLength", "\x06" "V", "24"},
        {"FirstName", "\x06" "W", "NIGHT"},
        {"Ansi", "\x06" "X", "ON"},
        {"Pausing", "\x06" "Y", "ON"},
        {"Clearing", "\x06" "Z", "OFF"},
        {"Lowercase", "\x06" "a", ""},
        {"BelowZero", "\x06/", ""},
        {"HighBit", "\x06\xC1", ""},
        {"EscIsCode", "\x06\x1b" "x", "x"},
        {"InText", "<\x06" "A>", "<NIGHT OWL>"},
        {"TwoCodes", "\x06" "W/\x06" "O", "NIGHT/100"},
    };
    expect_codes(cases, true);
}

TEST(Emulator, FirstNameWithoutSpaceIsWholeName)
{
    fill_screen();
    remote_call();
    strcpy(od_control.user_name, "SYSOP");
    od_emu_reset();
    size_t before = sent().size();
    feed("\x06W");
    EXPECT_EQ("SYSOP", sent().substr(before));
    EXPECT_EQ("SYSOPa", row_text(1).substr(0, 6));
}

// The field has no terminating zero, so its size alone can end the copy. The L's in user_location
// would show up in the output if the copy ran on into that field.
TEST(Emulator, UnterminatedFieldStopsAtItsEnd)
{
    fill_screen();
    remote_call();
    memset(od_control.user_name, 'N', sizeof od_control.user_name);
    memset(od_control.user_location, 'L', sizeof od_control.user_location);
    od_emu_reset();
    size_t before = sent().size();
    feed("\x06" "A");
    EXPECT_EQ(std::string(sizeof od_control.user_name, 'N'), sent().substr(before));
}

TEST(Emulator, SystemCodes)
{
    const std::vector<code_case> cases = {
        {"TimeUsed", "\x0bM", "17"},
        {"Zeros", "\x0bN", "00"},
        {"TimeLeft", "\x0bQ", "42"},
        {"Speed", "\x0bR", "38400"},
        {"Event", "\x0bV", "04:30"},
        {"Unknown", "\x0b" "C", ""},
        {"Lowercase", "\x0bx", ""},
    };
    // The cursor is not compared for these codes, only the text on both sides.
    expect_codes(cases, false);
}

// These have their own loop because the two sides differ: the brackets reach the caller with
// nothing between them, while the screen has the field inside them.
TEST(Emulator, SystemCodesForTheSysopOnly)
{
    const std::vector<code_case> cases = {
        {"Calls", "[\x0b" "A]", "[123456]"},
        {"LastCaller", "[\x0b" "B]", "[Last Caller]"},
    };
    for (const code_case &c : cases) {
        SCOPED_TRACE(c.name);
        fill_screen();
        remote_call();
        set_user();
        od_emu_reset();
        size_t before = sent().size();
        feed(c.input);
        EXPECT_EQ("[]", sent().substr(before));
        EXPECT_EQ(show_bytes(c.want + "a"), show_bytes(row_text(1).substr(0, c.want.size() + 1)));
    }
}

TEST(Emulator, CtrlKXHangsUpWithCode2)
{
    session s;
    s.door_sys();
    std::string before_exit;
    int code = s.run_code([&] {
        od_init();
        od_emu_reset();
        feed("bye");
        // Taken inside the run, because the next feed ends the program and does not come back
        // here.
        before_exit = s.output();
        feed("\x0bX" "never");
    });
    EXPECT_EQ(2, code);
    // The last bye is the one fed above, whatever start-up sent before it. Its place also holds in
    // the full output, which only has more bytes after it.
    size_t bye = before_exit.rfind("bye");
    ASSERT_NE(std::string::npos, bye);
    /* Neither the Ctrl-K nor the X went on, and nothing after them. */
    std::string after = s.output().substr(bye + 3);
    // Only these two are looked for, so other bytes sent while the program ends do not fail the
    // test.
    EXPECT_EQ(std::string::npos, after.find('\x0b'));
    EXPECT_EQ(std::string::npos, after.find("never"));
    EXPECT_EQ(1, line_calls()->dtr_low); /* hung up */
}

} // namespace
