// Whole calls through the door's start-up and main menu: the bytes the
// caller receives, the menu keys, the roster limit and damaged poll files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "door/booth_fixtures.h"
#include "kit/od_kit.h"
#include "platform/console/keyboard.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

// Wraps the numbers in the escape sequence that sets colours: sgr("1;31") gives ESC, then
// "[1;31m". The expected screens spell out each colour change, so a needless or missing one fails
// the byte comparison.
std::string sgr(const std::string &numbers)
{
    return "\x1b[" + numbers + "m";
}

/* A screen clear as an ANSI caller gets it. */
const std::string ansi_clear = "\x0c\x1b[2J\x1b[H";

// The cast picks the string constructor that takes a count and a character; n must not be
// negative, since it would turn into a huge count.
std::string blanks(int n)
{
    return std::string((size_t)n, ' ');
}

// Works on whole strings rather than characters; a count of 0 gives an empty string.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

/* Everything up to and including the first menu prompt. */
std::string up_to_first_prompt(const std::string &out, const std::string &prompt)
{
    size_t at = out.find(prompt);
    // Without the prompt the whole output comes back, so a call that never reached the menu fails
    // the comparison with everything it sent on show.
    return at == std::string::npos ? out : out.substr(0, at + prompt.size());
}

// Builds the expected bytes piece by piece in the order they are sent, then compares them with the
// output up to the first prompt. What the caller gets after the prompt is not part of this test.
TEST(MenuBytes, AnsiCallerGetsTitleBoxAndMenuExactly)
{
    session s;
    s.door_sys("JOHN DOE", true, 60);
    // The space passes the welcome screen and X leaves the menu, which gives exit code 10, "caller
    // left".
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());

    const std::string red_edge = sgr("1;37;41");
    // Goes before the box's lines from the second on: black on black for the five blanks, so that
    // the red starts at the edge and not at the left of the screen.
    const std::string margin = sgr("0;30;40") + blanks(5);
    std::string want = sgr("0;37;40") + "[VOXTRELLAN INTERACTIVE VOTING DOOR]\n\r" + ansi_clear + ansi_clear;
    // White on black is already set by the first line, so bold alone is sent. The drop file's JOHN
    // DOE is greeted as John Doe.
    want += sgr("1") + "\n\r" + blanks(30) + "Welcome John Doe";
    want += sgr("0;30;40") + "\n\r" + blanks(5);
    want += red_edge + " \xC9" + repeat("\xCD", 66) + "\xBB \n\r";
    // The inside of the box is 66 columns on every line, as wide as the top edge: here 27 + 10 +
    // 29, below it 21 + 24 + 21, and 31 + 3 + 32 for the version.
    want += margin + red_edge + " \xBA" + blanks(27) + "VOXTRELLAN" + blanks(29) + "\xBA \n\r";
    want += margin + red_edge + " \xBA" + sgr("33") + blanks(21) + "INTERACTIVE VOTING BOOTH" +
            blanks(21) + sgr("37") + "\xBA \n\r";
    // Bold can be dropped here just by a reset, so the full "0;37;41" is sent for the version, and
    // "1" brings bold back for the right edge.
    want += margin + red_edge + " \xBA" + sgr("0;37;41") + blanks(31) + "1.1" + blanks(32) +
            sgr("1") + "\xBA \n\r";
    want += margin + red_edge + " \xC8" + repeat("\xCD", 66) + "\xBC \n\r\n\r";
    // Bold carries over from the box's edge; the foreground and the background are what changes.
    want += sgr("33;40") + blanks(23) + "Your Vote Counts On " + sgr("37") + " !\n\r";
    want += "\n\r\n\r";
    const char *labels[] = {" Vote On a Topic\n\r", " Check Polling Results\n\r",
                            " Add a New Question\n\r", " Page the Sysop\n\r"};
    const char letters[] = {'V', 'C', 'A', 'P'};
    for (int i = 0; i < 4; i++)
        want += sgr("0;37;40") + blanks(29) + "[" + sgr("1;31") + letters[i] + sgr("0;37;40") +
                "]" + sgr("1;33") + labels[i];
    // The exit line stands outside the loop because its label is plain red, where the other four
    // have bold yellow ones, and blank lines follow it.
    want += sgr("0;37;40") + blanks(29) + "[" + sgr("1;31") + "X" + sgr("0;37;40") + "]" +
            sgr("31") + " Exit Voxtrellan\n\r\n\r\n\r\n\r";
    want += sgr("1;33") + "\n\rMake Selection: (60 mins)";

    std::string got = up_to_first_prompt(s.output(), "Make Selection: (60 mins)");
    EXPECT_EQ(show_bytes(want), show_bytes(got));
}

// The same start-up without ANSI: form feeds alone clear the screen and a three-line ASCII box
// replaces the coloured one. The title is 35 characters long, which is why the edge has 35 dashes.
TEST(MenuBytes, PlainCallerGetsThreeLineBoxAndNoColour)
{
    session s;
    s.door_sys("JOHN DOE", false, 42);
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());

    std::string box = blanks(24) + "+" + repeat("-", 35) + "+\n\r";
    std::string want = "[VOXTRELLAN INTERACTIVE VOTING DOOR]\n\r\x0c\x0c\n\r";
    want += box + blanks(24) + "|VOXTRELLAN INTERACTIVE VOTING BOOTH|\n\r" + box;
    want += "\n\r\n\r";
    want += blanks(29) + "[V] Vote On a Topic\n\r";
    want += blanks(29) + "[C] Check Polling Results\n\r";
    want += blanks(29) + "[A] Add a New Question\n\r";
    want += blanks(29) + "[P] Page the Sysop\n\r";
    want += blanks(29) + "[X] Exit Voxtrellan\n\r\n\r\n\r\n\r";
    want += "\n\rMake Selection: (42 mins)";

    std::string got = up_to_first_prompt(s.output(), "Make Selection: (42 mins)");
    EXPECT_EQ(show_bytes(want), show_bytes(got));
    EXPECT_EQ(std::string::npos, s.output().find("Welcome"));
    // Searches the whole call, farewell included, so an escape byte sent after the first prompt
    // fails too.
    EXPECT_EQ(std::string::npos, s.output().find('\x1b'));
}

// No poll file exists before this call, so the save has to create it at its full size with the
// caller as its first voter.
TEST(MenuBytes, FarewellNamesTheBoardAndTheFileIsSaved)
{
    session s;
    dorinfo_remote(s, "JOHN", "DOE", "SYSOP", "NAME");
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_EQ("\x0c\n\r                     Returning you to Test Board...\n\r",
              after_last(s.output(), "Make Selection: (60 mins)"));
    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ((size_t)POLL_SIZE, s.read_file("kelvo.dat").size());
    EXPECT_EQ(1, p->num_users);
    EXPECT_STREQ("John Doe", p->user[0]);
}

/* --- Menu keys: each case a call of its own --- */

struct key_case {
    const char *name;
    const char *key;
    const char *shows; /* text the key's screen shows */
};

// Google Test finds this overload by the argument's type and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const key_case &c, std::ostream *os)
{
    *os << c.name;
}

class MenuKey : public ::testing::TestWithParam<key_case> {};

TEST_P(MenuKey, LowerAndUpperCaseDoTheSame)
{
    const key_case &c = GetParam();
    session s;
    s.door_sys("JOHN DOE", false, 60);
    // One list of keys serves every case: the two returns lead back from whichever screen the key
    // opened, and one left over at the menu merely redraws it. The closing small x checks the exit
    // key in lower case as well.
    keys(s, {" ", c.key, "\r", "\r", "x"});
    EXPECT_EQ(10, s.run());
    EXPECT_NE(std::string::npos, s.output().find(c.shows)) << show_bytes(s.output());
}

// The lambda makes the case's name the end of the test's name, as in
// Keys/MenuKey.LowerAndUpperCaseDoTheSame/LowerV, so the names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKey,
    ::testing::Values(key_case{"UpperV", "V", "Choose A Topic:"},
                      key_case{"LowerV", "v", "Choose A Topic:"},
                      key_case{"UpperC", "C", "Choose A Topic:"},
                      key_case{"LowerC", "c", "Choose A Topic:"},
                      key_case{"UpperA", "A", "What is the TOPIC of your question?"},
                      key_case{"LowerA", "a", "What is the TOPIC of your question?"},
                      key_case{"UpperP", "P", "Why would you like to chat?"},
                      key_case{"LowerP", "p", "Why would you like to chat?"}),
    [](const ::testing::TestParamInfo<key_case> &i) { return i.param.name; });

TEST(MenuKeys, OtherKeysRedrawTheMenuAndNothingElse)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    keys(s, {" ", "\r", "5", "Z", "D", "d", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    // One prompt for the first drawing and one for each of the five keys between the space and X:
    // 1 + 5 = 6. D and d count among them, as this caller is not the sysop.
    EXPECT_EQ(6, count_of(out, "Make Selection: (60 mins)"));
    EXPECT_EQ(0, count_of(out, "Delete"));
    EXPECT_EQ(0, count_of(out, "Choose A Topic"));
}

TEST(MenuKeys, KeysTypedAheadOfTheMenuAreThrownAway)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    /* V and X arrive together with the key that passes the welcome
     * screen: the menu's drawing discards them. */
    s.caller(10, " VX");
    // This later X is what should end the call. An X kept from the early keys would give the same
    // exit code, so the proof is the missing topic list: V came before it and would have opened
    // that screen first.
    s.caller(20, "X");
    EXPECT_EQ(10, s.run());
    EXPECT_EQ(0, count_of(s.output(), "Choose A Topic"));
}

// The sysop sits at the local console, so the keys come from there and not from the line. D opens
// the delete screen, 1 picks the single question and Y confirms.
TEST(MenuSysop, SysopSeesAndUsesTheDeleteEntry)
{
    session s;
    s.dorinfo_local("SYSOP NAME", "SYSOP NAME");
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats"});
    s.write_file("kelvo.dat", poll_bytes(*p));
    local_keys(s, {" ", "D", "1\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_EQ(0, poll_from(s.read_file("kelvo.dat"))->num_questions);
}

// The same right for a sysop who calls in over the line; the entry must stand between the page and
// the exit lines.
TEST(MenuSysop, SysopSeesTheDeleteLine)
{
    session s;
    dorinfo_remote(s, "SYSOP", "NAME", "SYSOP", "NAME");
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_NE(std::string::npos,
              s.output().find(blanks(29) + "[P] Page the Sysop\n\r" + blanks(29) +
                              "[D] Delete a Booth\n\r" + blanks(29) + "[X] Exit"))
        << show_bytes(s.output());
}

TEST(MenuSysop, OtherCallerHasNoDeleteLineAndDIsIgnored)
{
    session s;
    dorinfo_remote(s, "JANE", "ROE", "SYSOP", "NAME");
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats"});
    s.write_file("kelvo.dat", poll_bytes(*p));
    // The keys that delete the question for the sysop: here D, 1, return and Y are all unknown to
    // the menu, and the question must still be in the file.
    keys(s, {" ", "D", "1\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_EQ(std::string::npos, s.output().find("Delete"));
    EXPECT_EQ(1, poll_from(s.read_file("kelvo.dat"))->num_questions);
}

/* Most drop files name no sysop, and a caller's name line may be blank:
 * an empty or blank name is nobody's, so it never gives the sysop's
 * rights. A sysop name the door was given before the kit started (the
 * --sysop option) stands where the file names none. */
TEST(MenuSysop, OnlyANamedSysopGetsTheDeleteLine)
{
    // Bytes 0 and 1 hold the speed with the low byte first: 0x00 and 0x96 make 0x9600, which is
    // 38400.
    std::string exitinfo_long_name(476, '\0');
    exitinfo_long_name[0] = 0x00; /* 38400 */
    exitinfo_long_name[1] = (char)0x96;
    exitinfo_long_name[435] = 60; /* minutes */
    exitinfo_long_name[241] = 36; /* one more than the name's 35 */
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        const char *preset;
        bool sysop;
    } rows[] = {
        {"DOOR.SYS, empty name", {{"DOOR.SYS", ""}}, "", false},
        {"DOOR.SYS, blank name", {{"DOOR.SYS", "   "}}, "", false},
        {"DORINFO1.DEF, blank caller and sysop",
         {{"DORINFO1.DEF", "B\r\n \r\n\r\nCOM1\r\n38400\r\n0\r\n\r\n \r\nX\r\n0\r\n9\r\n60\r\n"}},
         "", false},
        {"EXITINFO.BBS name too long", {{"DOOR.SYS", "JOHN DOE"}, {"EXITINFO.BBS", exitinfo_long_name}},
         "", false},
        {"DOOR.SYS, named by --sysop", {{"DOOR.SYS", "JOHN DOE"}}, "john doe", true},
        {"DOOR.SYS, another than --sysop", {{"DOOR.SYS", "JANE ROE"}}, "John Doe", false},
        {"DOOR.SYS, blank caller, --sysop", {{"DOOR.SYS", ""}}, "John Doe", false},
        {"DORINFO1.DEF names its own sysop",
         {{"DORINFO1.DEF", "B\r\nJOHN\r\nDOE\r\nCOM1\r\n38400\r\n0\r\nJOHN\r\nDOE\r\nX\r\n0\r\n9\r\n60\r\n"}},
         "Jane Roe", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // od_control is global to the process, so what one row's call left there must be gone
        // before the next row starts.
        forget_program();
        session s;
        for (const auto &f : r.files) {
            // For DOOR.SYS the row gives the caller's name and the rest of the file is built
            // around it; for other files it gives the whole contents.
            s.write_file(f.first, f.first == "DOOR.SYS" ? door_sys_text(f.second, false) : f.second);
        }
        // Stands in for the --sysop option, so it has to come before the run, in which the drop
        // file is read.
        strcpy(od_control.sysop_name, r.preset);
        keys(s, {" ", "X"});
        EXPECT_EQ(10, s.run());
        // The comparison ignores case: the preset "john doe" is expected to match the caller JOHN
        // DOE.
        EXPECT_EQ(r.sysop, s.output().find("Delete a Booth") != std::string::npos)
            << show_bytes(s.output());
    }
}

/* A WWIV sysop with --caller-name handle is one voter, with the Delete
 * line, whichever file WWIV writes; with the real name (the default) the
 * DOOR.SYS and CHAIN.TXT caller is not the sysop WWIV names. */
TEST(MenuSysop, WwivSysopByHandleInEveryFile)
{
    struct row {
        const char *file;
        int which; /* --caller-name */
        const char *voter;
        bool sysop;
    } rows[] = {
        {"door.sys", OD_CALLER_HANDLE, "Rob Sysop", true},
        {"chain.txt", OD_CALLER_HANDLE, "Rob Sysop", true},
        {"dorinfo1.def", OD_CALLER_HANDLE, "Rob Sysop", true},
        {"door.sys", OD_CALLER_REAL, "Robert Smith", false},
        {"chain.txt", OD_CALLER_REAL, "Robert Smith", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        forget_program();
        session s;
        s.write_file(r.file, board_file(std::string("wwiv-5.9/node1/") + r.file));
        // Has to follow forget_program and precede the run: the choice decides which of the file's
        // names becomes the caller's, and with it both the voter and the sysop's rights.
        od_set_caller_name(r.which);
        keys(s, {" ", "X"});
        EXPECT_EQ(10, s.run());
        EXPECT_EQ(r.sysop, s.output().find("Delete a Booth") != std::string::npos)
            << show_bytes(s.output());
        // The poll is new in every row, so the caller is voter 0.
        EXPECT_EQ(r.voter, std::string(poll_from(s.read_file("kelvo.dat"))->user[0]));
    }
}

/* After a call that only pressed X, WWIV's DOOR.SYS goes back byte for
 * byte as WWIV wrote it; a minute the sysop gave changes the seconds and
 * the minutes left, and nothing else. */
TEST(MenuEnd, WwivDoorSysComesBackAsWwivWroteIt)
{
    struct row {
        const char *what;
        bool more_time;
        // Line number and new text of each line that may differ. The two must agree with each
        // other: 254 minutes are 15240 seconds.
        std::vector<std::pair<int, std::string>> changed;
    } rows[] = {
        {"only X", false, {}},
        {"a minute more", true, {{18, "15240"}, {19, "254"}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        std::string board = board_file("wwiv-5.9/node1/door.sys");
        s.write_file("door.sys", board);
        if (r.more_time)
            s.sysop(5, KBD_UP);
        keys(s, {" ", "X"});
        EXPECT_EQ(10, s.run());
        EXPECT_EQ(show_bytes(with_lines(board, r.changed)), show_bytes(s.read_file("door.sys")));
    }
}

TEST(MenuArgs, FirstArgumentNamesTheDropFileDirectory)
{
    session s;
    s.door_sys("JOHN DOE", false, 33);
    std::string text = s.read_file("DOOR.SYS");
    s.write_file("node1/DOOR.SYS", text);
    // The drop file is moved, not copied: a door that ignored its argument would find nothing in
    // the current directory and the test would fail.
    unlink((s.dir + "/DOOR.SYS").c_str());
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run({s.dir + "/node1"}));
    EXPECT_NE(std::string::npos, s.output().find("Make Selection: (33 mins)"));
    EXPECT_TRUE(s.file_exists("kelvo.dat")); /* the poll stays in the current directory */
}

/* The whole argument counts, however long: ".../node10" (60 characters)
 * is never read as ".../node1", and node 1's file is left alone. */
TEST(MenuArgs, TheWholeArgumentCounts)
{
    session s;
    // Pads the path so that node10 has exactly 60 characters: with a scratch directory of 20, 32
    // letters are added, and 20 + 1 + 32 + 7 = 60. The directory may have at most 52 characters,
    // as the unsigned count would wrap below zero.
    std::string base = s.dir + "/" + std::string(60 - 7 - s.dir.size() - 1, 'n');
    std::string node1 = base + "/node1", node10 = base + "/node10";
    ASSERT_EQ(60u, node10.size());
    std::string theirs = door_sys_text("ANN LEE", false, 120);
    // write_file and read_file take names relative to the scratch directory, so its path and the
    // slash are cut off the front.
    s.write_file(node1.substr(s.dir.size() + 1) + "/DOOR.SYS", theirs);
    s.write_file(node10.substr(s.dir.size() + 1) + "/DOOR.SYS", door_sys_text("JOHN DOE", false, 33));
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run({node10}));
    // The two files differ in their minutes, 33 and 120, so the prompt tells which one was read.
    EXPECT_NE(std::string::npos, s.output().find("Make Selection: (33 mins)"));
    EXPECT_EQ(theirs, s.read_file(node1.substr(s.dir.size() + 1) + "/DOOR.SYS"));
}

TEST(MenuTime, MinutesFollowTheKitsCount)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.caller(10, " ");
    s.sysop(20, KBD_UP); /* the sysop grants a minute */
    // Return is no menu key, so it just redraws the menu, and the second prompt shows the granted
    // minute.
    s.caller(30, "\r");  /* the menu is drawn again */
    s.caller(40, "X");
    EXPECT_EQ(10, s.run());
    EXPECT_EQ(1, count_of(s.output(), "Make Selection: (60 mins)"));
    EXPECT_EQ(1, count_of(s.output(), "Make Selection: (61 mins)"));
}

// The carrier drops before any key is pressed. The poll is loaded after the welcome screen, so
// there is nothing to save and no file may appear.
TEST(MenuEnd, CarrierLostAtTheWelcomeScreenWritesNoPollFile)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.drop_carrier(10);
    EXPECT_EQ(1, s.run());
    EXPECT_FALSE(s.file_exists("kelvo.dat"));
}

TEST(MenuEnd, CarrierLostAfterAVoteSavesIt)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    s.write_file("kelvo.dat", poll_bytes(*p));
    // Topic 1, then answer 2. The screens count from 1 and the arrays from 0, so the vote lands in
    // votes[0][1], Dogs.
    keys(s, {" ", "V", "1\r", "2\r"});
    s.drop_carrier(60);
    EXPECT_EQ(1, s.run());
    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(1, after->votes[0][1]);
    EXPECT_EQ(1, after->voted[0][0]);
}

/* --- The roster at its limit --- */

std::unique_ptr<poll_data> roster_of(int n)
{
    // Fills a poll with n voters, "Voter 0" onwards; n may be at most 200, the roster's limit.
    // Every third one votes, by turns for Cats and Dogs (0 Cats, 3 Dogs, 6 Cats), so the file has
    // varied contents to compare.
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    for (int i = 0; i < n; i++) {
        int u = poll_enrol(p.get(), ("Voter " + std::to_string(i)).c_str());
        if (i % 3 == 0)
            poll_vote(p.get(), u, 0, i % 2);
    }
    return p;
}

TEST(MenuRoster, TwoHundredthCallerIsEnrolled)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*roster_of(199)));
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(200, p->num_users);
    EXPECT_STREQ("John Doe", p->user[199]);
}

// The full roster is noticed once the poll is loaded, so the call ends after the welcome screen
// without a menu and a single key is enough.
TEST(MenuRoster, TwoHundredAndFirstCallerEndsWithTwelveAndTheFileKeepsTheSame200)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    std::string before = poll_bytes(*roster_of(200));
    s.write_file("kelvo.dat", before);
    keys(s, {" "});
    EXPECT_EQ(12, s.run());
    EXPECT_EQ(before, s.read_file("kelvo.dat"));
    EXPECT_EQ("[VOXTRELLAN INTERACTIVE VOTING DOOR]\n\r\x0c", s.output());
}

// "Voter 7" is already enrolled, so the full roster must not turn him away: exit code 10 here, not
// 12. His name in the drop file is in capitals and still has to match.
TEST(MenuRoster, EnrolledCallerIsFoundWhenTheRosterIsFull)
{
    session s;
    s.door_sys("VOTER 7", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*roster_of(200)));
    keys(s, {" ", "X"});
    EXPECT_EQ(10, s.run());
}

/* --- Damaged poll files --- */

TEST(MenuDamagedFile, CountsOutOfRangeLoadSafely)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    std::string b(POLL_SIZE, 'q'); /* no text terminated */
    put16(b, 0, 999);
    for (int q = 0; q < 20; q++) {
        // Even questions claim 300 answers and odd ones -40, to cover both ends of the range. The
        // checks below expect 20 for the first and 0 for the second.
        put16(b, 3122 + 2 * q, q % 2 ? -40 : 300);
        put16(b, 27162 + 2 * q, 0);
    }
    put16(b, 28002, -1);
    for (int i = 35204; i < POLL_SIZE; i++)
        b[(size_t)i] = 0;
    // The four bytes past POLL_SIZE must survive the save, which is checked below.
    s.write_file("kelvo.dat", b + "tail");
    keys(s, {" ", "V", "1\r", "\r", "\r", "X"});
    EXPECT_EQ(10, s.run());

    std::string out = s.output();
    // Text without a terminator is cut at 59 characters, and the claimed 999 questions at 20, so
    // topic 20 is listed and 21 is not.
    EXPECT_NE(std::string::npos, out.find("    20.) " + std::string(59, 'q') + "\n\r"));
    EXPECT_EQ(std::string::npos, out.find("    21.)"));
    std::string after = s.read_file("kelvo.dat");
    EXPECT_EQ("tail", after.substr(POLL_SIZE));
    EXPECT_EQ(20, get16(after, 0));
    EXPECT_EQ(20, get16(after, 3122));
    EXPECT_EQ(0, get16(after, 3122 + 2));
    // The -1 written here has to count as no voters; enrolling the caller then makes it 1.
    EXPECT_EQ(1, get16(after, 28002));
}

TEST(MenuDamagedFile, ResultsOfAQuestionWithZeroTotalShowZeroPercent)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    int u = poll_enrol(p.get(), "John Doe");
    p->voted[u][0] = 1; /* flag set, yet no votes counted */
    // Set directly and not through poll_vote, so the total stays zero. Were the answers summed
    // instead, Dogs would show 3 of 3, 100%; the expected row has 3 votes and 0%, without a
    // division by zero.
    p->votes[0][1] = 3;
    s.write_file("kelvo.dat", poll_bytes(*p));
    keys(s, {" ", "C", "1\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_NE(std::string::npos, s.output().find("  0      0%   Cats\n\r  3      0%   Dogs\n\r"))
        << show_bytes(s.output());
}

} // namespace
