// Door information files in text written back at the end of a call, and
// read again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

TEST(DropWrite, ChainTxtRewrittenLineByLine)
{
    session s;
    s.write_file("chain.txt", lines_with(chain_lines, "\n"));
    ASSERT_EQ(-1, start(s));
    od_control.caller_timelimit = 20;
    ASSERT_EQ(10, finish(s));
    /* Only the time left changed, in the board's own width; the rest goes
     * back as the board wrote it, its line ends too. */
    std::vector<std::string> want = chain_lines;
    want[15] = "    1200.00";
    EXPECT_EQ(lines_with(want, "\n"), s.read_file("chain.txt"));
    EXPECT_FALSE(s.file_exists("CHAIN.TXT"));
    EXPECT_FALSE(s.file_exists("chain.txt.tmp"));
}

TEST(DropWrite, ChainTxtLocalCall)
{
    std::vector<std::string> l = chain_lines;
    l[19] = "KB";
    l[15] = "    1799.00";
    session s;
    s.line = ""; /* a local call has no line: none named, the sysop at the console */
    s.write_file("CHAIN.TXT", crlf(l));
    ASSERT_EQ(-1, start(s));
    ASSERT_EQ(10, finish(s));
    EXPECT_EQ(crlf(l), s.read_file("CHAIN.TXT"));
}

TEST(DropWrite, SfdoorsRewritten)
{
    session s;
    s.write_file("SFDOORS.DAT", crlf(sfdoors_lines));
    ASSERT_EQ(-1, start(s));
    od_control.ra_sysop_next = 1;
    ASSERT_EQ(10, finish(s));
    std::vector<std::string> want = sfdoors_lines;
    want[16] = "TRUE";
    EXPECT_EQ(crlf(want), s.read_file("SFDOORS.DAT"));
}

/* The lines the call changed are written in the board's own form (GR
 * and NG where it writes those, the seconds left beside the minutes),
 * with its line ends; the others, and the lines after the 29 the kit
 * reads, go back to the board byte for byte. */
TEST(DropWrite, DoorSysFullFormRewritesTwentyNineLinesAndKeepsTheRest)
{
    std::vector<std::string> l = doorsys_lines;
    l.push_back("line 30 is not read");
    l.push_back("nor 31");
    session s;
    s.write_file("door.sys", lines_with(l, "\n"));
    ASSERT_EQ(-1, start(s));
    od_control.caller_timelimit = 13;
    od_control.caller_ansi = 0;
    ASSERT_EQ(10, finish(s));
    std::vector<std::string> want = doorsys_lines;
    want[17] = "780";
    want[18] = "13";
    want[19] = "NG";
    EXPECT_EQ(lines_with(want, "\n") + "line 30 is not read\nnor 31\n", s.read_file("door.sys"));
    EXPECT_FALSE(s.file_exists("DOOR.SYS"));
}

/* DOOR.SYS with every listed line at the longest the kit keeps, into
 * file, and into want as it comes back after a call of 13 minutes left. */
static void longest_door_sys(std::string *file, std::string *want)
{
    for (size_t i = 0; i < doorsys_lines.size(); i++) {
        /* the kit keeps 254 characters of a line and its end as it was,
         * also when the CR of a CR LF lies past them (line 3 is longer) */
        const char *end = i % 2 ? "\n" : "\r\n";
        size_t longest = i == 2 ? 300 : 254;
        std::string line = doorsys_lines[i] + std::string(longest - doorsys_lines[i].size(), ' ');
        std::string kept = line.substr(0, 254);
        if (i == 17)
            kept = "780" + kept.substr(doorsys_lines[i].size());
        else if (i == 18)
            kept = "13" + kept.substr(doorsys_lines[i].size());
        *file += line + end;
        *want += kept + end;
    }
}

/* Every listed line at the longest the kit keeps fills the kept lines to
 * the brim: each goes back as read, with its own line end, the changed
 * ones in their padding, and the lines after them whole. */
TEST(DropWrite, DoorSysOfLongestLinesComesBackAsKept)
{
    std::string file, want;
    longest_door_sys(&file, &want);
    std::string after = std::string(400, 'z') + "\r\nlast\n";
    session s;
    s.write_file("DOOR.SYS", file + after);
    ASSERT_EQ(-1, start(s));
    EXPECT_STREQ("Marge Simpson", od_control.user_name);
    od_control.caller_timelimit = 13;
    ASSERT_EQ(10, finish(s));
    EXPECT_EQ(want + after, s.read_file("DOOR.SYS"));
}

/* After the longest lines, 8192 bytes of what follows them are kept and
 * go back whole, a Ctrl-Z that ends the last line among them; a byte more
 * and the file is left as the board wrote it. */
TEST(DropWrite, BytesAfterTheLinesKeptUpToTheirLimit)
{
    const struct {
        const char *name;
        bool ctrl_z_ends_lines; /* in place of the last line's CR LF */
        std::string after;
        bool written;
    } cases[] = {
        {"8192 bytes", false, std::string(8191, 'z') + "\n", true},
        {"8193 bytes", false, std::string(8192, 'z') + "\n", false},
        {"a Ctrl-Z and 8191 bytes", true, "\x1a" + std::string(8191, 'z'), true},
        {"a Ctrl-Z and 8192 bytes", true, "\x1a" + std::string(8192, 'z'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file, want;
        longest_door_sys(&file, &want);
        if (c.ctrl_z_ends_lines) {
            file.resize(file.size() - 2);
            want.resize(want.size() - 2);
        }
        session s;
        s.write_file("DOOR.SYS", file + c.after);
        ASSERT_EQ(-1, start(s));
        od_control.caller_timelimit = 13;
        ASSERT_EQ(10, finish(s));
        EXPECT_EQ((c.written ? want : file) + c.after, s.read_file("DOOR.SYS"));
    }
}

TEST(DropWrite, DoorSysShortFormLocalCallReadsBackLocal)
{
    session s;
    s.line = ""; /* a local call has no line: none named, the sysop at the console */
    s.write_file("DOOR.SYS", crlf({"MAGGIE SIMPSON", "0", "0", "30", "GR"}));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0, od_control.baud);
    signed char port = od_control.port;
    ASSERT_EQ(10, finish(s));
    EXPECT_EQ(crlf({"MAGGIE SIMPSON", "0", "0", "30", "GR"}), s.read_file("DOOR.SYS"));

    forget_program();
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS_SHORT, od_control.od_info_type);
    EXPECT_EQ(port, od_control.port);
    EXPECT_EQ(0, od_control.baud);
}

TEST(DropWrite, WrittenThenReadGivesTheSameMembers)
{
    struct row {
        const char *name;
        std::string text;
    } rows[] = {
        {"CHAIN.TXT", crlf(chain_lines)},
        {"SFDOORS.DAT", crlf(sfdoors_lines)},
        {"DOOR.SYS", crlf(doorsys_lines)},
        {"DOOR.SYS", crlf({"MAGGIE SIMPSON", "2", "9600", "30", "M"})},
        {"DOOR.SYS", lines_with(doorsys_lines, "\n")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        forget_program();
        session s;
        s.write_file(r.name, r.text);
        ASSERT_EQ(-1, start(s));
        std::string first = members();
        ASSERT_EQ(10, finish(s));
        std::string written = s.read_file(r.name);
        forget_program();
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(first, members());
        /* And a second round changes nothing more. */
        ASSERT_EQ(10, finish(s));
        EXPECT_EQ(written, s.read_file(r.name));
    }
}

TEST(DropWrite, ReadOnlyFormatsAreLeftAlone)
{
    struct row {
        const char *name;
        std::string text;
    } rows[] = {
        {"DORINFO1.DEF", crlf(dorinfo_lines)},
        {"CALLINFO.BBS", crlf(callinfo_lines)},
        {"DOOR32.SYS", crlf(door32_lines)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        forget_program();
        session s;
        s.write_file(r.name, r.text);
        ASSERT_EQ(-1, start(s));
        od_control.caller_timelimit = 1;
        ASSERT_EQ(10, finish(s));
        EXPECT_EQ(r.text, s.read_file(r.name));
    }
}
