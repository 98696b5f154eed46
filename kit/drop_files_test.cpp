// Door information files in text: the helpers and every format read at
// start-up (written back at the end: drop_files_write_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_dropfile.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

/* --- The helpers --- */

TEST(DropHelpers, MakepathJoinsWithOneSeparator)
{
    // The rows cover an empty directory, which gets no separator at all, one without a final
    // separator, which gains "/", and ones already ending in "/" or a backslash, which gain
    // nothing.
    struct row {
        const char *dir, *name, *want;
    } rows[] = {
        {"", "DORINFO1.DEF", "DORINFO1.DEF"},
        {"/bbs", "DORINFO1.DEF", "/bbs/DORINFO1.DEF"},
        {"/bbs/", "DORINFO1.DEF", "/bbs/DORINFO1.DEF"},
        {"C:\\BBS\\", "DORINFO1.DEF", "C:\\BBS\\DORINFO1.DEF"},
        {"./", "chain.txt", "./chain.txt"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.dir);
        EXPECT_STREQ(r.want, makepath(r.dir, r.name));
    }
    /* Any directory the system allows with any name: nothing is cut. */
    std::string dir(PATH_MAX - 1, 'd');
    std::string name(NAME_MAX, 'n');
    // The left side is a std::string, so EXPECT_EQ compares characters and not pointers. With
    // Linux's limits of 4096 and 255 the result is 4095 + 1 + 255 = 4351 characters, more than a
    // buffer of PATH_MAX could hold.
    EXPECT_EQ(dir + "/" + name, makepath(dir.c_str(), name.c_str()));
}

TEST(DropHelpers, NameRuleCapitalisesEachWord)
{
    // A word starts at the beginning or after a space. An apostrophe or hyphen does not start one,
    // so "o'neil-smith" keeps its small n and s, and a leading digit takes the first place, so
    // "9lives" keeps its small l. Runs of spaces stay as they are, while a line end is dropped.
    struct row {
        const char *in, *want;
    } rows[] = {
        {"JOHN Q DOE", "John Q Doe"},
        {"o'neil-smith", "O'neil-smith"},
        {"mary  ann", "Mary  Ann"},
        {" leading", " Leading"},
        {"McDONALD\n", "Mcdonald"},
        {"555-123-4567", "555-123-4567"},
        {"9lives cat", "9lives Cat"},
        {"", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.in);
        // toname changes the text in place, so each literal is first copied to writable memory.
        // strcpy checks no length: a new row must fit in 64 bytes with its terminating null.
        char buf[64];
        strcpy(buf, r.in);
        toname(buf);
        EXPECT_STREQ(r.want, buf);
    }
}

// A Pascal string carries its length in the first byte and has no terminating null, so a 9-byte
// field holds at most 8 characters, and its C copy needs 9 bytes as well.
TEST(DropHelpers, PascalStringsKeepTheirLimit)
{
    char text[9];
    // The x bytes lie past the length of 3, so copying the whole field instead of the counted part
    // would show up in the result.
    const unsigned char ok[9] = {3, 'a', 'b', 'c', 'x', 'x', 'x', 'x', 'x'};
    pasc2c(text, ok, sizeof text);
    EXPECT_STREQ("abc", text);
    const unsigned char full[9] = {8, '1', '2', '3', '4', '5', '6', '7', '8'};
    pasc2c(text, full, sizeof text);
    EXPECT_STREQ("12345678", text);
    // A length of 9 is more than the 8 bytes that follow it. Such a field reads as empty; it is
    // not cut to 8 characters.
    const unsigned char too_long[9] = {9, '1', '2', '3', '4', '5', '6', '7', '8'};
    pasc2c(text, too_long, sizeof text);
    EXPECT_STREQ("", text);

    /* Writing cuts to the maximum and leaves the field's other bytes. */
    unsigned char field[9] = {0, 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    c2pasc(field, sizeof field, "ab");
    // The literal is split after the length byte because a hex escape takes in every hex digit
    // that follows: unsplit, the a and b would become part of the number.
    EXPECT_EQ(0, memcmp(field, "\x02" "abqqqqqq", 9));
    c2pasc(field, sizeof field, "a name far too long");
    // The length byte is the cut length, 8, not that of the source text, and the characters kept
    // are "a name f".
    EXPECT_EQ(0, memcmp(field, "\x08" "a name f", 9));
}

/* --- Reading each format --- */

TEST(DropRead, DorinfoFillsItsMembers)
{
    session s;
    s.write_file("DORINFO1.DEF", crlf(dorinfo_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DORINFO, od_control.od_info_type);
    // The fixture is in capitals, so the mixed case here also shows that names pass through the
    // word rule.
    EXPECT_STREQ("The Springfield Bbs", od_control.system_name);
    // First and last name stand on separate lines of this format and are joined with a space; the
    // same goes for the caller's name below.
    EXPECT_STREQ("John Sysopson", od_control.sysop_name);
    // Ports count from 0 in the control block and from 1 in the file, so COM2 is 1.
    EXPECT_EQ(1, od_control.port);
    // The number is taken from the front of "2400 BAUD,N,8,1" and the rest of the line is ignored.
    EXPECT_EQ(2400, od_control.baud);
    EXPECT_STREQ("Homer Simpson", od_control.user_name);
    EXPECT_STREQ("Springfield, Usa", od_control.user_location);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(100, od_control.user_security);
    EXPECT_EQ(45, od_control.caller_timelimit);
}

TEST(DropRead, DorinfoLocalCallAndOddLines)
{
    std::vector<std::string> l = dorinfo_lines;
    l[3] = "COM0";
    l[4] = "0 BAUD,N,8,1";
    l[6] = "ABCDEFGHIJKLMNOPQRSTUVWXY"; /* 25 letters */
    l[9] = "0";
    l[10] = "none";
    l[11] = "x";
    session s;
    s.line = ""; /* a local call has no line: none named, the sysop at the console */
    s.write_file("DORINFO1.DEF", crlf(l));
    // A value other than 0 beforehand lets the check below tell a stored 0 from a member left
    // untouched.
    od_control.user_security = 7;
    ASSERT_EQ(-1, start(s));
    // The usual subtraction of 1 turns COM0 into -1, the port value of a local call.
    EXPECT_EQ(-1, od_control.port);
    EXPECT_EQ(0, od_control.baud);
    // The first name is cut to 17 letters, a to q, before the space and the last name are added,
    // so a long first name does not push the last name out.
    EXPECT_STREQ("Abcdefghijklmnopq Simpson", od_control.user_name);
    EXPECT_EQ(0, od_control.caller_ansi);
    EXPECT_EQ(0, od_control.user_security); /* "Decimal or 0" */
    EXPECT_EQ(0, od_control.caller_timelimit);
    // A local call must not open a line, so the count of line openings stays at 0.
    EXPECT_EQ(0, line_calls()->init);
}

TEST(DropRead, ChainTxtFillsItsMembers)
{
    session s;
    s.write_file("chain.txt", crlf(chain_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_CHAIN, od_control.od_info_type);
    EXPECT_EQ(17, od_control.caller_usernum);
    EXPECT_STREQ("The Handle", od_control.ra_userhandle);
    EXPECT_STREQ("Bart Simpson", od_control.user_name);
    EXPECT_STREQ("El Barto", od_control.caller_callsign);
    EXPECT_EQ('M', od_control.caller_sex);
    EXPECT_STREQ("03/04/26", od_control.user_lastdate);
    EXPECT_EQ(80, od_control.ra_screenwidth);
    EXPECT_EQ(24, od_control.user_screen_length);
    EXPECT_EQ(30, od_control.user_security);
    // The two flags come from neighbouring lines, 12 and 13, which hold "0" and "1" in the
    // fixture, so reading them in the wrong order would fail here.
    EXPECT_EQ(0, sys.is_sysop);
    EXPECT_EQ(1, sys.is_cosys);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(29, od_control.caller_timelimit); /* 1799 seconds */
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_EQ(1, od_control.port);
    EXPECT_STREQ("Password", od_control.user_password);
    // Lines without a member of their own are carried in file order. Here they are c5, c7, c17 to
    // c19, c22 and c24 to c30: thirteen, so the last lands in slot 12.
    EXPECT_STREQ("c5", sys.storestr[0]);
    EXPECT_STREQ("c30", sys.storestr[12]);
}

TEST(DropRead, ChainTxtSecondsAndSpeed)
{
    // Seconds are divided by 60 and the remainder is dropped: 1799 gives 29, 40000 gives 666 and
    // 59 gives 0. A speed that is not a number, such as "KB", reads as 0 and makes the call local.
    struct row {
        const char *seconds, *speed;
        int minutes;
        unsigned baud;
    } rows[] = {
        {"    1799.00", "KB", 29, 0},
        {"    40000.00", "38400", 666, 38400}, /* past 32767 seconds */
        {"59", "2400", 0, 2400},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.seconds);
        // Each row is a fresh start-up in the same process, so what the previous row left in the
        // program has to be cleared first.
        forget_program();
        std::vector<std::string> l = chain_lines;
        l[13] = "0"; /* no ANSI: no colour code, no supervisor pass at start */
        l[15] = r.seconds;
        l[19] = r.speed;
        session s;
        if (r.baud == 0)
            s.line = ""; /* a local call: no line named, the sysop at the console */
        s.write_file("CHAIN.TXT", crlf(l));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.minutes, od_control.caller_timelimit);
        EXPECT_EQ(r.baud, od_control.baud);
    }
}

TEST(DropRead, SfdoorsFillsItsMembers)
{
    session s;
    s.write_file("SFDOORS.DAT", crlf(sfdoors_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_SFDOORS, od_control.od_info_type);
    EXPECT_EQ(5, od_control.caller_usernum);
    EXPECT_STREQ("Lisa Simpson", od_control.user_name);
    EXPECT_STREQ("Sax", od_control.user_password);
    EXPECT_EQ(19200, od_control.baud);
    EXPECT_EQ(0, od_control.port);
    EXPECT_EQ(60, od_control.caller_timelimit);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(20, od_control.user_security);
    EXPECT_EQ(3, od_control.user_uploads);
    EXPECT_EQ(4, od_control.user_downloads);
    EXPECT_EQ(0, od_control.ra_sysop_next);
    EXPECT_EQ(1, od_control.ra_error_free);
    // The three kilobyte counts differ, so each line is shown to reach its own member.
    EXPECT_EQ(100, od_control.user_todayk);
    EXPECT_EQ(200, od_control.user_upk);
    EXPECT_EQ(300, od_control.user_downk);
    EXPECT_STREQ("555-1234", od_control.user_homephone);
    EXPECT_STREQ("Springfield", od_control.user_location);
    EXPECT_STREQ("c27", sys.storestr[14]); /* all fifteen slots */
}

TEST(DropRead, DoorSysFullForm)
{
    session s;
    s.write_file("DOOR.SYS", crlf(doorsys_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type);
    EXPECT_EQ(1, od_control.port);
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_STREQ("Marge Simpson", od_control.user_name);
    EXPECT_STREQ("Springfield, Usa", od_control.user_location);
    EXPECT_STREQ("555-123-4567", od_control.user_homephone);
    EXPECT_STREQ("555-765-4321", od_control.user_dataphone);
    EXPECT_STREQ("Secret", od_control.user_password);
    // This is the largest value 16 unsigned bits hold; read into a signed 16-bit number it would
    // come out as -1.
    EXPECT_EQ(65535, od_control.user_security);
    EXPECT_EQ(12, od_control.user_numcalls);
    EXPECT_STREQ("12/01/26", od_control.user_lastdate);
    EXPECT_EQ(60, od_control.caller_timelimit);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(24, od_control.user_screen_length);
    EXPECT_STREQ("12/31/99", od_control.ra_subdate);
    EXPECT_EQ(7, od_control.caller_usernum);
    EXPECT_EQ(3, od_control.user_uploads);
    EXPECT_EQ(4, od_control.user_downloads);
    EXPECT_EQ(0, od_control.user_todayk);
    EXPECT_EQ(0x23, line_calls()->last_params);
}

TEST(DropRead, DoorSysShortForm)
{
    session s;
    // The short form is five lines: name, port, speed, minutes and graphics. The port is again one
    // less than the digit in the file, and "M" leaves ANSI off.
    s.write_file("DOOR.SYS", crlf({"MAGGIE SIMPSON", "2", "9600", "30", "M"}));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS_SHORT, od_control.od_info_type);
    EXPECT_STREQ("Maggie Simpson", od_control.user_name);
    EXPECT_EQ(1, od_control.port);
    EXPECT_EQ(9600, od_control.baud);
    EXPECT_EQ(30, od_control.caller_timelimit);
    EXPECT_EQ(0, od_control.caller_ansi);
}

TEST(DropRead, DoorSysFirstLineDecidesTheForm)
{
    // The full form is chosen when the first line starts with "COM" and a digit; the colon is not
    // needed. "COM" alone has no fourth character and "COMPUTER USER" has a P there, so both are
    // taken for a caller's name.
    struct row {
        const char *first;
        unsigned type;
        int port;
        unsigned baud;
    } rows[] = {
        {"COM2:", OD_INFO_DOORSYS, 1, 38400},
        {"COM0:", OD_INFO_DOORSYS, -1, 0}, /* local whatever line 5 says */
        /* Only the fourth character gives the port. */
        {"COM10:", OD_INFO_DOORSYS, 0, 38400},
        {"COM2", OD_INFO_DOORSYS, 1, 38400}, /* as WWIV writes it */
        {"COM", OD_INFO_DOORSYS_SHORT, 2, 8}, /* short: line 2 "38400", line 3 "8" */
        {"COMPUTER USER", OD_INFO_DOORSYS_SHORT, 2, 8},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.first);
        forget_program();
        std::vector<std::string> l = doorsys_lines;
        l[0] = r.first;
        session s;
        if (r.baud == 0)
            s.line = ""; /* a local call: no line named, the sysop at the console */
        s.write_file("DOOR.SYS", crlf(l));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.type, od_control.od_info_type);
        EXPECT_EQ(r.port, od_control.port);
        EXPECT_EQ(r.baud, od_control.baud);
    }
}

TEST(DropRead, CallinfoFillsItsMembers)
{
    session s;
    s.write_file("CALLINFO.BBS", crlf(callinfo_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_CALLINFO, od_control.od_info_type);
    EXPECT_STREQ("Ned Flanders", od_control.user_name);
    EXPECT_STREQ("Springfield", od_control.user_location);
    EXPECT_EQ(40, od_control.user_security);
    EXPECT_EQ(33, od_control.caller_timelimit);
    EXPECT_EQ(0, od_control.caller_ansi);
    EXPECT_STREQ("Diddly", od_control.user_password);
    EXPECT_STREQ("555-0000", od_control.user_homephone);
    EXPECT_EQ(25, od_control.user_screen_length);
    EXPECT_EQ(2, od_control.port);
    // The speed is on the last line, two lines below the port, so the reader has to go through the
    // whole file to get it.
    EXPECT_EQ(14400, od_control.baud);
}

TEST(DropRead, Door32FillsItsMembers)
{
    session s;
    // This file has a lower-case name and bare LF line ends, while the table test below uses
    // capitals and CRLF, so both spellings of each are read.
    s.write_file("door32.sys", lines_with(door32_lines, "\n"));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOOR32, od_control.od_info_type);
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_STREQ("Ned Flanders", od_control.user_name);
    EXPECT_STREQ("Neddy", od_control.ra_userhandle);
    EXPECT_EQ(50, od_control.user_security);
    EXPECT_EQ(90, od_control.caller_timelimit);
    EXPECT_EQ(1, od_control.caller_ansi);
    // Emulation 1 turns on ANSI alone; AVATAR needs emulation 2, as the table below shows.
    EXPECT_EQ(0, od_control.od_avatar);
    EXPECT_STREQ("memory", line_mode()); /* the mode chosen stands */
}

TEST(DropRead, Door32EmulationAndSpeed)
{
    // Emulation 0 sets neither flag, 2 sets both, and 1 and 4 set ANSI only. Where the speed is
    // "0" but a line is in use, the speed becomes 38400 and not 0, since 0 stands for a local
    // call.
    struct row {
        const char *comm, *speed, *emulation;
        unsigned baud;
        int ansi, avatar;
    } rows[] = {
        {"2", "38400", "0", 38400, 0, 0},
        {"2", "38400", "2", 38400, 1, 1},
        {"2", "38400", "4", 38400, 1, 0},
        {"1", "0", "1", 38400, 1, 0},  /* remote with no speed still uses the line */
        /* The session's line is chosen as --line would choose it, and the
         * chosen line wins over comm type 0 (local without --line: below). */
        {"0", "0", "1", 38400, 1, 0},
        {"0", "19200", "1", 19200, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.comm) + " " + r.speed + " " + r.emulation);
        forget_program();
        std::vector<std::string> l = door32_lines;
        l[0] = r.comm;
        l[2] = r.speed;
        l[9] = r.emulation;
        session s;
        s.write_file("DOOR32.SYS", crlf(l));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.baud, od_control.baud);
        // The table holds 0 or 1, so the members are reduced to that before comparing; any other
        // non-zero value also counts as set.
        EXPECT_EQ(r.ansi, od_control.caller_ansi != 0);
        EXPECT_EQ(r.avatar, od_control.od_avatar != 0);
    }
}

TEST(DropRead, MissingListedLineEndsTheProgram)
{
    struct row {
        const char *name;
        std::vector<std::string> lines;
    } rows[] = {
        {"DORINFO1.DEF", dorinfo_lines},
        {"CHAIN.TXT", chain_lines},
        {"SFDOORS.DAT", sfdoors_lines},
        {"DOOR.SYS", doorsys_lines},
        {"DOOR.SYS", {"MAGGIE SIMPSON", "2", "9600", "30", "M"}}, /* the short form */
        {"DOOR.SYS", {"COM2:"}}, /* an empty file: not even the line that picks the form */
        {"CALLINFO.BBS", callinfo_lines},
        {"DOOR32.SYS", door32_lines},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.name);
        forget_program();
        // Each fixture ends on the last line its format requires, so dropping one line is enough
        // to make the file invalid. A fixture with spare lines at its end would still start and
        // fail this test. The row is changed in place, which is why the loop takes it by plain
        // reference.
        r.lines.pop_back();
        session s;
        s.write_file(r.name, crlf(r.lines));
        testing::internal::CaptureStdout();
        // Here 0 is the exit code of a program that ended during start-up; a start-up that
        // returned would give -1.
        EXPECT_EQ(0, start(s));
        EXPECT_EQ("Critical Error [RideDevev]: Invalid door caller information file\n\n",
                  testing::internal::GetCapturedStdout());
        // A start-up that fails must leave the board's file byte for byte as it was, although
        // ending the program normally rewrites it.
        EXPECT_EQ(crlf(r.lines), s.read_file(r.name));
    }
}

/* Files as boards of today write them. */
TEST(DropRead, DoorSysAsBoardsWriteItToday)
{
    struct row {
        const char *what, *file_name, *end;
        std::vector<std::pair<int, std::string>> changes;
        int port;
        unsigned baud;
        std::string name;
    } rows[] = {
        {"LF line ends", "DOOR.SYS", "\n", {}, 1, 38400, "Marge Simpson"},
        {"lower-case name", "door.sys", "\r\n", {}, 1, 38400, "Marge Simpson"},
        {"telnet COM0 speed 0", "door.sys", "\n", {{0, "COM0:"}, {4, "0"}}, -1, 0, "Marge Simpson"},
        {"telnet COM0 115200", "door.sys", "\n", {{0, "COM0:"}, {4, "115200"}}, -1, 0,
         "Marge Simpson"},
        {"telnet COM1 38400", "door.sys", "\n", {{0, "COM1:"}, {4, "38400"}}, 0, 38400,
         "Marge Simpson"},
        /* A speed past the 16-bit member is kept as 65535, never wrapped. */
        {"telnet COM1 115200", "door.sys", "\n", {{0, "COM1:"}, {4, "115200"}}, 0, 65535,
         "Marge Simpson"},
        {"WWIV: COM1, LF", "DOOR.SYS", "\n", {{0, "COM1"}}, 0, 38400, "Marge Simpson"},
        {"trailing blanks", "DOOR.SYS", "\r\n",
         {{0, "COM1: "}, {4, "38400  "}, {9, "MARGE SIMPSON   "}, {19, "GR "}}, 0, 38400,
         "Marge Simpson"},
        {"300-character lines", "DOOR.SYS", "\r\n",
         {{1, std::string(300, 'x')}, {9, "MARGE " + std::string(294, 'Q')}}, 1, 38400,
         "Marge Q" + std::string(28, 'q')},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        std::vector<std::string> l = doorsys_lines;
        for (const auto &c : r.changes)
            l[c.first] = c.second;
        session s;
        if (r.baud == 0)
            s.line = ""; /* a local call: no line named, the sysop at the console */
        s.write_file(r.file_name, lines_with(l, r.end));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type);
        EXPECT_EQ(r.port, od_control.port);
        EXPECT_EQ(r.baud, od_control.baud);
        // The long name is "MARGE " and 294 Q's; 35 characters are kept, that is 6 for "Marge ",
        // one capital Q and 28 small ones.
        EXPECT_EQ(r.name, od_control.user_name);
        EXPECT_EQ(60, od_control.caller_timelimit);
        EXPECT_EQ(1, od_control.caller_ansi);
        EXPECT_EQ(0, od_control.user_todayk);
        EXPECT_EQ(7, od_control.caller_usernum);
        if (std::string(r.what) == "300-character lines") {
            EXPECT_EQ(std::string(79, 'x'), sys.storestr[0]);
        }
    }
}

TEST(DropRead, SfdoorsFlagsCompareExactly)
{
    // Only the exact word "FALSE" clears the flag. Small letters and even an empty line count as
    // set, while trailing blanks are removed before the comparison.
    struct row {
        const char *line;
        int flag;
    } rows[] = {{"FALSE", 0}, {"TRUE", 1}, {"false", 1}, {"FALSE  ", 0}, {"", 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        forget_program();
        std::vector<std::string> l = sfdoors_lines;
        l[9] = r.line;
        session s;
        s.write_file("SFDOORS.DAT", crlf(l));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.flag, od_control.caller_ansi);
    }
}
