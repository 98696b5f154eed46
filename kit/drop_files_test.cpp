// Door information files: the helpers, every format read at start-up,
// written back at the end, and read again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/od_internal.h"
#include "platform/console.h"
#include "platform/line.h"
#include "testing/session.h"

namespace {

/* Starts the kit in the session's directory: -1 when start-up returned,
 * else the exit code it ended the program with. */
int start(session &s)
{
    con_set_mode(CON_NONE);
    return s.run_code([] { od_init(); });
}

int finish(session &s, int code = 10, int term_call = 0)
{
    return s.run_code([=] { od_exit(code, (char)term_call); });
}

std::string lines_with(const std::vector<std::string> &lines, const std::string &end)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + end;
    return text;
}

std::string crlf(const std::vector<std::string> &lines)
{
    return lines_with(lines, "\r\n");
}

std::string text_of(const char *m, size_t room)
{
    return std::string(m, strnlen(m, room));
}

/* Every data member of the control block and the carried state, one per
 * line, for comparing two readings in one assertion. */
std::string members()
{
    std::string out;
#define T(m) out += #m "=" + text_of(od_control.m, sizeof od_control.m) + "\n"
#define N(m) out += #m "=" + std::to_string(od_control.m) + "\n"
    T(info_path); N(port); N(baud);
    T(system_name); T(sysop_name); N(system_calls); T(system_last_caller); T(timelog_start_date);
    for (int i = 0; i < 24; i++)
        out += "hour" + std::to_string(i) + "=" + std::to_string(od_control.timelog_busyperhour[i]) + "\n";
    for (int i = 0; i < 7; i++)
        out += "day" + std::to_string(i) + "=" + std::to_string(od_control.timelog_busyperday[i]) + "\n";
    T(user_name); T(user_location); T(user_password); T(user_dataphone); T(user_homephone);
    T(user_lasttime); T(user_lastdate); N(user_attribute);
    for (int i = 0; i < 4; i++)
        out += "flags" + std::to_string(i) + "=" + std::to_string(od_control.user_flags[i]) + "\n";
    N(user_credit); N(user_pending); N(user_messages); N(user_lastread); N(user_security);
    N(user_numcalls); N(user_uploads); N(user_downloads); N(user_upk); N(user_downk);
    N(user_todayk); N(user_time_used); N(user_screen_length); N(user_last_pwdchange);
    N(user_attrib2);
    N(event_status); T(event_starttime); N(event_errorlevel); N(event_days); N(event_force);
    T(event_last_run);
    N(caller_netmailentered); N(caller_echomailentered); T(caller_logintime);
    T(caller_logindate); N(caller_timelimit); N(caller_loginsec); N(caller_credit);
    N(caller_userrecord); N(caller_readthru); N(caller_numpages); N(caller_downlimit);
    T(caller_timeofcreation); T(caller_logonpassword); N(caller_wantchat); N(caller_ansi);
    N(ra_deducted_time);
    for (int i = 0; i < 50; i++)
        out += "menu" + std::to_string(i) + "=" + text_of(od_control.ra_menustack[i], 9) + "\n";
    N(ra_menustackpointer); T(ra_userhandle); T(ra_comment); T(ra_firstcall);
    for (int i = 0; i < 25; i++)
        out += "combined" + std::to_string(i) + "=" +
               std::to_string(od_control.ra_combinedrecord[i]) + "\n";
    T(ra_birthday); T(ra_subdate); N(ra_screenwidth); N(ra_error_free); N(ra_sysop_next);
    N(ra_emsi_session); T(ra_emsi_crtdef); T(ra_emsi_protocols); T(ra_emsi_capabilities);
    T(ra_emsi_requests); T(ra_emsi_software); N(ra_hold_attr1); N(ra_hold_attr2);
    N(ra_hold_len);
    N(od_extended_info); N(od_ra_info); N(od_avatar); N(od_info_type); N(od_rbbs_node);
    N(caller_usernum); T(caller_callsign); N(caller_sex);
#undef T
#undef N
    out += "is_sysop=" + std::to_string(is_sysop) + "\nis_cosys=" + std::to_string(is_cosys) + "\n";
    for (int i = 0; i < 15; i++)
        out += "carried" + std::to_string(i) + "=" + text_of(storestr[i], 81) + "\n";
    return out;
}

/* --- Fixtures --- */

const std::vector<std::string> dorinfo_lines = {
    "THE SPRINGFIELD BBS", "JOHN", "SYSOPSON", "COM2", "2400 BAUD,N,8,1", " 0",
    "HOMER", "SIMPSON", "SPRINGFIELD, USA", "1", "100", "45",
};

const std::vector<std::string> chain_lines = {
    "17", "THE HANDLE", "BART SIMPSON", "EL BARTO", "c5", "M", "c7", "03/04/26", "80", "24",
    "30", "0", "1", "1", "1", "    1799.00", "c17", "c18", "c19", "38400", "2", "c22",
    "PASSWORD", "c24", "c25", "c26", "c27", "c28", "c29", "c30",
};

const std::vector<std::string> sfdoors_lines = {
    "5", "LISA SIMPSON", "SAX", "c4", "19200", "1", "60", "c8", "c9", "TRUE", "20", "3", "4",
    "c14", "c15", "c16", "FALSE", "c18", "c19", "c20", "TRUE", "c22", "c23", "c24", "c25",
    "c26", "c27", "100", "200", "300", "555-1234", "SPRINGFIELD",
};

const std::vector<std::string> doorsys_lines = {
    "COM2:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "MARGE SIMPSON",
    "SPRINGFIELD, USA", "555-123-4567", "555-765-4321", "SECRET", "65535", "12", "12/01/26",
    "3600", "60", "GR", "24", "N", "1", "1", "12/31/99", "7", "3", "4", "0",
};

const std::vector<std::string> callinfo_lines = {
    "NED FLANDERS", "i2", "SPRINGFIELD", "40", "33", "MONO", "DIDDLY", "i8", "i9", "i10",
    "i11", "i12", "i13", "i14", "i15", "i16", "555-0000", "i18", "i19", "i20", "i21", "i22",
    "25", "i24", "i25", "i26", "i27", "i28", "COM3", "i30", "14400",
};

const std::vector<std::string> door32_lines = {
    "2", "-1", "38400", "Mystic BBS", "12", "NED FLANDERS", "NEDDY", "50", "90", "1", "3",
};

/* EXITINFO.BBS of the given size: every integer and raw byte a pattern,
 * every string a valid length and letters, the speed 2400. */
std::string exitinfo_fixture(size_t size)
{
    std::string b(std::max<size_t>(size, 1493), '\0');
    for (size_t i = 0; i < b.size(); i++)
        b[i] = (char)(i * 37 + 11);
    struct str {
        size_t at, max;
    };
    std::vector<str> strings = {
        {6, 35}, {170, 8}, {241, 35}, {277, 25}, {303, 15}, {319, 12}, {332, 12}, {345, 5},
        {351, 8}, {400, 5}, {409, 8}, {420, 5}, {426, 8}, {453, 5}, {459, 15},
        {476 + 453, 35}, {476 + 489, 80}, {476 + 570, 8}, {476 + 604, 8}, {476 + 613, 8},
    };
    for (size_t k = 0; k < 50; k++)
        strings.push_back({476 + 2 + 9 * k, 8});
    for (size_t k = 0; k < 5; k++)
        strings.push_back({476 + 709 + 41 * k, 40});
    for (const str &s : strings) {
        b[s.at] = (char)(s.max / 2 + 1);
        for (size_t c = 1; c <= s.max; c++)
            b[s.at + c] = (char)('a' + (s.at + c) % 26);
    }
    b[0] = (char)0x60; /* 2400 */
    b[1] = (char)0x09;
    b.resize(size);
    return b;
}

uint16_t le16(const std::string &b, size_t at)
{
    return (uint16_t)((unsigned char)b[at] | (unsigned char)b[at + 1] << 8);
}

} // namespace

/* --- The helpers --- */

TEST(DropHelpers, MakepathJoinsWithOneSeparator)
{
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
    /* The buffer holds 80 bytes: a longer path is cut, never overrun. */
    std::string dir(100, 'd');
    EXPECT_EQ(79u, strlen(makepath(dir.c_str(), "door.sys")));
}

TEST(DropHelpers, NameRuleCapitalisesEachWord)
{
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
        char buf[64];
        strcpy(buf, r.in);
        toname(buf);
        EXPECT_STREQ(r.want, buf);
    }
}

TEST(DropHelpers, PascalStringsKeepTheirLimit)
{
    char text[9];
    const unsigned char ok[9] = {3, 'a', 'b', 'c', 'x', 'x', 'x', 'x', 'x'};
    pasc2c(text, ok, sizeof text);
    EXPECT_STREQ("abc", text);
    const unsigned char full[9] = {8, '1', '2', '3', '4', '5', '6', '7', '8'};
    pasc2c(text, full, sizeof text);
    EXPECT_STREQ("12345678", text);
    const unsigned char too_long[9] = {9, '1', '2', '3', '4', '5', '6', '7', '8'};
    pasc2c(text, too_long, sizeof text);
    EXPECT_STREQ("", text);

    /* Writing cuts to the maximum and leaves the field's other bytes. */
    unsigned char field[9] = {0, 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    c2pasc(field, sizeof field, "ab");
    EXPECT_EQ(0, memcmp(field, "\x02" "abqqqqqq", 9));
    c2pasc(field, sizeof field, "a name far too long");
    EXPECT_EQ(0, memcmp(field, "\x08" "a name f", 9));
}

/* --- Reading each format --- */

TEST(DropRead, DorinfoFillsItsMembers)
{
    session s;
    s.write_file("DORINFO1.DEF", crlf(dorinfo_lines));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DORINFO, od_control.od_info_type);
    EXPECT_STREQ("The Springfield Bbs", od_control.system_name);
    EXPECT_STREQ("John Sysopson", od_control.sysop_name);
    EXPECT_EQ(1, od_control.port);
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
    s.write_file("DORINFO1.DEF", crlf(l));
    od_control.user_security = 7;
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(-1, od_control.port);
    EXPECT_EQ(0, od_control.baud);
    EXPECT_STREQ("Abcdefghijklmnopq Simpson", od_control.user_name);
    EXPECT_EQ(0, od_control.caller_ansi);
    EXPECT_EQ(0, od_control.user_security); /* "Decimal or 0" */
    EXPECT_EQ(0, od_control.caller_timelimit);
    EXPECT_EQ(0, line_mem_calls()->init);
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
    EXPECT_EQ(0, is_sysop);
    EXPECT_EQ(1, is_cosys);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(29, od_control.caller_timelimit); /* 1799 seconds */
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_EQ(1, od_control.port);
    EXPECT_STREQ("Password", od_control.user_password);
    EXPECT_STREQ("c5", storestr[0]);
    EXPECT_STREQ("c30", storestr[12]);
}

TEST(DropRead, ChainTxtSecondsAndSpeed)
{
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
        forget_program();
        std::vector<std::string> l = chain_lines;
        l[13] = "0"; /* no ANSI: no colour code, no supervisor pass at start */
        l[15] = r.seconds;
        l[19] = r.speed;
        session s;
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
    EXPECT_EQ(100, od_control.user_todayk);
    EXPECT_EQ(200, od_control.user_upk);
    EXPECT_EQ(300, od_control.user_downk);
    EXPECT_STREQ("555-1234", od_control.user_homephone);
    EXPECT_STREQ("Springfield", od_control.user_location);
    EXPECT_STREQ("c27", storestr[14]); /* all fifteen slots */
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
    EXPECT_EQ(0x23, line_mem_calls()->last_params);
}

TEST(DropRead, DoorSysShortForm)
{
    session s;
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
    struct row {
        const char *first;
        unsigned type;
        int port;
        unsigned baud;
    } rows[] = {
        {"COM2:", OD_INFO_DOORSYS, 1, 38400},
        {"COM0:", OD_INFO_DOORSYS, -1, 0}, /* local whatever line 5 says */
        {"COM10:", OD_INFO_DOORSYS_SHORT, 2, 8}, /* short: line 2 "38400", line 3 "8" */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.first);
        forget_program();
        std::vector<std::string> l = doorsys_lines;
        l[0] = r.first;
        session s;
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
    EXPECT_EQ(14400, od_control.baud);
}

TEST(DropRead, Door32FillsItsMembers)
{
    session s;
    s.write_file("door32.sys", lines_with(door32_lines, "\n"));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOOR32, od_control.od_info_type);
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_STREQ("Ned Flanders", od_control.user_name);
    EXPECT_STREQ("Neddy", od_control.ra_userhandle);
    EXPECT_EQ(50, od_control.user_security);
    EXPECT_EQ(90, od_control.caller_timelimit);
    EXPECT_EQ(1, od_control.caller_ansi);
    EXPECT_EQ(0, od_control.od_avatar);
    EXPECT_STREQ("memory", line_mode()); /* the mode chosen stands */
}

TEST(DropRead, Door32EmulationAndSpeed)
{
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
        {"CALLINFO.BBS", callinfo_lines},
        {"DOOR32.SYS", door32_lines},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.name);
        forget_program();
        r.lines.pop_back();
        session s;
        s.write_file(r.name, crlf(r.lines));
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s));
        EXPECT_EQ("Critical Error [RideDevev]: Invalid door caller information file\n\n",
                  testing::internal::GetCapturedStdout());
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
        /* The speed keeps its low 16 bits, as the 16-bit member always did. */
        {"telnet COM1 115200", "door.sys", "\n", {{0, "COM1:"}, {4, "115200"}}, 0, 49664,
         "Marge Simpson"},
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
        s.write_file(r.file_name, lines_with(l, r.end));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type);
        EXPECT_EQ(r.port, od_control.port);
        EXPECT_EQ(r.baud, od_control.baud);
        EXPECT_EQ(r.name, od_control.user_name);
        EXPECT_EQ(60, od_control.caller_timelimit);
        EXPECT_EQ(1, od_control.caller_ansi);
        EXPECT_EQ(0, od_control.user_todayk);
        EXPECT_EQ(7, od_control.caller_usernum);
        if (std::string(r.what) == "300-character lines") {
            EXPECT_EQ(std::string(79, 'x'), storestr[0]);
        }
    }
}

TEST(DropRead, SfdoorsFlagsCompareExactly)
{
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

/* --- EXITINFO.BBS --- */

TEST(DropRead, ExitinfoSizes)
{
    struct row {
        size_t size;
        unsigned type;
        int extended, ra;
    } rows[] = {
        {475, OD_INFO_CHAIN, 0, 0},
        {476, OD_INFO_EXITINFO, 1, 0},
        {1492, OD_INFO_EXITINFO, 1, 0},
        {1493, OD_INFO_EXITINFO_EXT, 1, 1},
        {2000, OD_INFO_EXITINFO_EXT, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        forget_program();
        session s;
        s.write_file("CHAIN.TXT", crlf(chain_lines));
        std::string b = exitinfo_fixture(r.size);
        if (b.size() > 475)
            b[475] = 1; /* the caller wants a chat */
        s.write_file("EXITINFO.BBS", b);
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.type, od_control.od_info_type);
        EXPECT_EQ(r.extended, od_control.od_extended_info);
        EXPECT_EQ(r.ra, od_control.od_ra_info);
        EXPECT_EQ(r.ra, od_control.caller_wantchat);
        EXPECT_EQ(r.extended ? 2400 : 38400, od_control.baud);
    }
}

TEST(DropRead, ExitinfoFillsMembersFromTheImage)
{
    session s;
    s.write_file("DORINFO1.DEF", crlf(dorinfo_lines));
    std::string b = exitinfo_fixture(1493);
    b[360] = 0x08 | 0x02;  /* ANSI, screen clearing */
    b[392] = 0x02;         /* AVATAR */
    b[241] = (char)36;     /* a name longer than its field: empty */
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(2400, od_control.baud);
    EXPECT_STREQ("", od_control.user_name);
    EXPECT_EQ(std::string(b, 7, (size_t)b[6]), od_control.system_last_caller);
    for (int h = 0; h < 24; h++)
        EXPECT_EQ((int16_t)le16(b, 179 + 2 * h), od_control.timelog_busyperhour[h]) << h;
    for (int d = 0; d < 7; d++)
        EXPECT_EQ((int16_t)le16(b, 227 + 2 * d), od_control.timelog_busyperday[d]) << d;
    EXPECT_EQ((int16_t)le16(b, 435), od_control.caller_timelimit);
    EXPECT_EQ(le16(b, 373), od_control.user_security);
    EXPECT_NE(0, od_control.caller_ansi);
    EXPECT_NE(0, od_control.od_avatar);
    EXPECT_EQ(std::string(b, 476 + 454, (size_t)b[476 + 453]), od_control.ra_userhandle);
    EXPECT_EQ(std::string(b, 476 + 2 + 9 * 49 + 1, (size_t)b[476 + 2 + 9 * 49]),
              od_control.ra_menustack[49]);
    EXPECT_EQ((signed char)b[476 + 916], od_control.ra_hold_len);
}

/* --- Writing back --- */

TEST(DropWrite, ChainTxtRewrittenLineByLine)
{
    session s;
    s.write_file("chain.txt", lines_with(chain_lines, "\n"));
    ASSERT_EQ(-1, start(s));
    od_control.caller_timelimit = 20;
    ASSERT_EQ(10, finish(s));
    std::vector<std::string> want = chain_lines;
    want[1] = "The Handle";
    want[2] = "Bart Simpson";
    want[3] = "El Barto";
    want[15] = "    1200.00";
    want[22] = "Password";
    EXPECT_EQ(crlf(want), s.read_file("chain.txt"));
    EXPECT_FALSE(s.file_exists("CHAIN.TXT"));
    EXPECT_FALSE(s.file_exists("chain.txt.tmp"));
}

TEST(DropWrite, ChainTxtLocalCall)
{
    std::vector<std::string> l = chain_lines;
    l[19] = "KB";
    l[15] = "    1799.00";
    session s;
    s.write_file("CHAIN.TXT", crlf(l));
    ASSERT_EQ(-1, start(s));
    ASSERT_EQ(10, finish(s));
    std::string text = s.read_file("CHAIN.TXT");
    EXPECT_NE(std::string::npos, text.find("\r\n0\r\n    1740.00\r\n")) << show_bytes(text);
    EXPECT_NE(std::string::npos, text.find("\r\nKB\r\n2\r\n")) << show_bytes(text);
}

TEST(DropWrite, SfdoorsRewritten)
{
    session s;
    s.write_file("SFDOORS.DAT", crlf(sfdoors_lines));
    ASSERT_EQ(-1, start(s));
    od_control.ra_sysop_next = 1;
    ASSERT_EQ(10, finish(s));
    std::vector<std::string> want = sfdoors_lines;
    want[1] = "Lisa Simpson";
    want[2] = "Sax";
    want[16] = "TRUE";
    want[31] = "Springfield";
    EXPECT_EQ(crlf(want), s.read_file("SFDOORS.DAT"));
}

TEST(DropWrite, DoorSysFullFormHasTwentyNineLines)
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
    want[9] = "Marge Simpson";
    want[10] = "Springfield, Usa";
    want[13] = "Secret";
    want[18] = "13";
    want[19] = "M";
    EXPECT_EQ(crlf(want), s.read_file("door.sys"));
    EXPECT_FALSE(s.file_exists("DOOR.SYS"));
}

TEST(DropWrite, DoorSysShortFormLocalCallReadsBackLocal)
{
    session s;
    s.write_file("DOOR.SYS", crlf({"MAGGIE SIMPSON", "0", "0", "30", "GR"}));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0, od_control.baud);
    ASSERT_EQ(10, finish(s));
    EXPECT_EQ(crlf({"Maggie Simpson", "-1", "0", "30", "G"}), s.read_file("DOOR.SYS"));

    forget_program();
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS_SHORT, od_control.od_info_type);
    EXPECT_NE(-1, od_control.port);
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

TEST(DropWrite, ExitinfoDiffersOnlyInChangedMembers)
{
    session s;
    s.write_file("CHAIN.TXT", crlf(chain_lines));
    std::string b = exitinfo_fixture(1493);
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    std::string first = members();
    od_control.caller_timelimit = 0x1234;
    ASSERT_EQ(10, finish(s));

    std::string after = s.read_file("EXITINFO.BBS");
    std::string want = b;
    want[435] = 0x34;
    want[436] = 0x12;
    EXPECT_EQ(show_bytes(want), show_bytes(after));
    EXPECT_EQ(crlf(chain_lines), s.read_file("CHAIN.TXT"));

    /* Read again: the same members but the one changed. */
    forget_program();
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0x1234, od_control.caller_timelimit);
    od_control.caller_timelimit = (int16_t)le16(b, 435);
    EXPECT_EQ(first, members());
}

TEST(DropWrite, ExitinfoOverlongStringComesBackEmpty)
{
    session s;
    s.write_file("CHAIN.TXT", crlf(chain_lines));
    std::string b = exitinfo_fixture(1493);
    b[241] = (char)200;
    s.write_file("EXITINFO.BBS", b + "tail");
    ASSERT_EQ(-1, start(s));
    ASSERT_EQ(10, finish(s));
    std::string want = b + "tail";
    want[241] = 0;
    EXPECT_EQ(show_bytes(want), show_bytes(s.read_file("EXITINFO.BBS")));
}

TEST(DropWrite, ExitinfoBasicPartOnly)
{
    session s;
    s.write_file("CHAIN.TXT", crlf(chain_lines));
    std::string b = exitinfo_fixture(476);
    b[475] = 1;
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0, od_control.caller_wantchat);
    ASSERT_EQ(10, finish(s));
    std::string want = b;
    want[475] = 0; /* the member as it stands */
    EXPECT_EQ(show_bytes(want), show_bytes(s.read_file("EXITINFO.BBS")));
}
