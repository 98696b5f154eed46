// Door information files as boards of today write them: names with a
// caller's escapes or blanks, speeds past 16 bits, DOOR.SYS of 52 lines
// and fields the record cannot hold, which go back to the board as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

/* fixture with line i (0-based) replaced. */
std::vector<std::string> with(std::vector<std::string> lines,
                              const std::vector<std::pair<int, std::string>> &changes)
{
    for (const auto &c : changes)
        lines[(size_t)c.first] = c.second;
    return lines;
}

} // namespace

/* A caller who signed up as "Eve<ESC>]0;pwned<BEL>" must not carry the
 * escape into the poll or onto later callers' screens. */
TEST(DropNames, ControlBytesBecomeQuestionMarks)
{
    const std::string eve = "EVE\x1b]0;PWNED\x07";
    const std::string town = "TOWN\x7f\x01";
    struct row {
        const char *file;
        std::vector<std::string> lines;
        std::string name, location;
    } rows[] = {
        {"DOOR.SYS", with(doorsys_lines, {{9, eve}, {10, town}}), "Eve?]0;pwned?", "Town??"},
        {"DORINFO1.DEF", with(dorinfo_lines, {{6, eve}, {7, "\x1b"}, {8, town}}),
         "Eve?]0;pwned? ?", "Town??"},
        {"CHAIN.TXT", with(chain_lines, {{2, eve}}), "Eve?]0;pwned?", ""},
        {"SFDOORS.DAT", with(sfdoors_lines, {{1, eve}, {31, town}}), "Eve?]0;pwned?", "Town??"},
        {"CALLINFO.BBS", with(callinfo_lines, {{0, eve}, {2, town}}), "Eve?]0;pwned?", "Town??"},
        {"DOOR32.SYS", with(door32_lines, {{5, eve}}), "Eve?]0;pwned?", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        forget_program();
        session s;
        s.write_file(r.file, crlf(r.lines));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.name, od_control.user_name);
        EXPECT_EQ(r.location, od_control.user_location);
    }
}

/* A name never ends in a blank: a one-word handle with an empty last
 * name, a name cut in front of a blank, a name of blanks. */
TEST(DropNames, NoNameEndsInABlank)
{
    struct row {
        const char *what, *file;
        std::vector<std::string> lines;
        std::string name;
    } rows[] = {
        {"one-word handle", "DORINFO1.DEF", with(dorinfo_lines, {{6, "CALLER"}, {7, ""}}), "Caller"},
        {"blank last name", "DORINFO1.DEF", with(dorinfo_lines, {{6, "CALLER"}, {7, "   "}}),
         "Caller"},
        {"cut before a blank", "DOOR.SYS",
         with(doorsys_lines, {{9, std::string(34, 'A') + " B"}}), "A" + std::string(33, 'a')},
        {"only blanks", "DOOR.SYS", with(doorsys_lines, {{9, "     "}}), ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file(r.file, crlf(r.lines));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.name, od_control.user_name);
    }
    forget_program();
    session s;
    s.write_file("DORINFO1.DEF", crlf(with(dorinfo_lines, {{1, "ONEWORD"}, {2, ""}})));
    ASSERT_EQ(-1, start(s));
    EXPECT_STREQ("Oneword", od_control.sysop_name);
}

/* Every format's speed is read whole: 131072 or 2^32 never wraps to 0,
 * which would make a caller's call a local one; the member holds at most
 * 65535. */
TEST(DropSpeeds, SpeedsAreReadWholeAndKeptInRange)
{
    struct row {
        const char *file;
        std::vector<std::string> lines;
        int speed_line;
        const char *suffix;
    } formats[] = {
        {"DORINFO1.DEF", dorinfo_lines, 4, " BAUD,N,8,1"},
        {"CHAIN.TXT", chain_lines, 19, ""},
        {"SFDOORS.DAT", sfdoors_lines, 4, ""},
        {"DOOR.SYS", doorsys_lines, 4, ""},
        {"CALLINFO.BBS", callinfo_lines, 30, ""},
        {"DOOR32.SYS", door32_lines, 2, ""},
    };
    struct speed {
        const char *text;
        unsigned baud;
    } speeds[] = {
        {"131072", 65535}, {"65536", 65535}, {"4294967296", 65535}, {"115200", 65535},
        {"65535", 65535},  {"2400", 2400},
    };
    for (const row &f : formats) {
        for (const speed &sp : speeds) {
            SCOPED_TRACE(std::string(f.file) + " " + sp.text);
            forget_program();
            session s;
            s.write_file(f.file, crlf(with(f.lines, {{f.speed_line, sp.text + std::string(f.suffix)}})));
            ASSERT_EQ(-1, start(s));
            EXPECT_EQ(sp.baud, od_control.baud);
            EXPECT_EQ(1, line_calls()->init); /* a remote call uses the line */
        }
    }
}

/* WWIV's DOOR.SYS: "COM1" and LF line ends make the full form, not a short
 * one naming the caller "Com1"; the rewrite changes only the seconds and
 * minutes left, and every other line, "COM1", the protocol letter on line
 * 27 and lines 30 to 52 among them, goes back byte for byte with its LF. */
TEST(DropWrite, WwivDoorSysComesBackWhole)
{
    session s;
    s.write_file("door.sys", lines_with(wwiv_doorsys_lines, "\n"));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type);
    EXPECT_STREQ("Marge Simpson", od_control.user_name);
    EXPECT_EQ(0, od_control.port);
    EXPECT_EQ(38400, od_control.baud);
    EXPECT_EQ(60, od_control.caller_timelimit);
    EXPECT_EQ(0, od_control.user_uploads); /* "Z" is no number */
    od_control.caller_timelimit = 42;
    ASSERT_EQ(10, finish(s));

    EXPECT_EQ(lines_with(with(wwiv_doorsys_lines, {{17, "2520"}, {18, "42"}}), "\n"),
              s.read_file("door.sys"));
}

/* A line whose value the record cannot hold goes back as it was read; a
 * member the call changed is written as always. */
TEST(DropWrite, FieldsTheRecordCannotHoldComeBackAsRead)
{
    const std::string long_name = "MARGARET " + std::string(30, 'Q'); /* 39 characters */
    struct row {
        const char *what, *file;
        std::vector<std::string> lines;
        int line;
        void (*during_call)();
        const char *written; /* nullptr: as read */
    } rows[] = {
        {"letter for a number", "DOOR.SYS", with(doorsys_lines, {{26, "Z"}}), 26, nullptr, nullptr},
        {"letter, then the member changed", "DOOR.SYS", with(doorsys_lines, {{26, "Z"}}), 26,
         [] { od_control.user_uploads = 5; }, "5"},
        {"number past the member", "DOOR.SYS", with(doorsys_lines, {{14, "70000"}}), 14, nullptr,
         nullptr},
        {"negative into unsigned", "DOOR.SYS", with(doorsys_lines, {{15, "-3"}}), 15, nullptr,
         nullptr},
        {"speed past 65535", "DOOR.SYS", with(doorsys_lines, {{4, "115200"}}), 4, nullptr, nullptr},
        {"speed of a COM0: call", "DOOR.SYS", with(doorsys_lines, {{0, "COM0:"}, {4, "19200"}}), 4,
         nullptr, nullptr},
        {"two-digit port", "DOOR.SYS", with(doorsys_lines, {{0, "COM12:"}}), 0, nullptr, nullptr},
        {"name longer than the member", "DOOR.SYS", with(doorsys_lines, {{9, long_name}}), 9,
         nullptr, nullptr},
        {"name with an escape", "DOOR.SYS", with(doorsys_lines, {{9, "EVE\x1b[2J"}}), 9, nullptr,
         nullptr},
        {"name with an escape, renamed", "DOOR.SYS", with(doorsys_lines, {{9, "EVE\x1b[2J"}}), 9,
         [] { strcpy(od_control.user_name, "Eve"); }, "Eve"},
        {"long carried line", "DOOR.SYS", with(doorsys_lines, {{1, std::string(120, 'x')}}), 1,
         nullptr, nullptr},
        {"a word for the sex", "CHAIN.TXT", with(chain_lines, {{5, "MALE"}}), 5, nullptr, nullptr},
        {"a port of 200", "CHAIN.TXT", with(chain_lines, {{20, "200"}}), 20, nullptr, nullptr},
        {"speed past 65535", "SFDOORS.DAT", with(sfdoors_lines, {{4, "115200"}}), 4, nullptr,
         nullptr},
        {"no number", "SFDOORS.DAT", with(sfdoors_lines, {{11, "none"}}), 11, nullptr, nullptr},
        {"short form, port 10", "DOOR.SYS", {"MAGGIE SIMPSON", "10", "9600", "30", "M"}, 1, nullptr,
         nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file(r.file, crlf(r.lines));
        ASSERT_EQ(-1, start(s));
        std::string before = members();
        if (r.during_call)
            r.during_call();
        ASSERT_EQ(10, finish(s));
        std::string text = s.read_file(r.file);
        std::vector<std::string> got;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            got.push_back(text.substr(at, end - at));
        ASSERT_EQ(r.lines.size(), got.size());
        EXPECT_EQ(r.written ? std::string(r.written) : r.lines[(size_t)r.line], got[(size_t)r.line]);
        /* The file reads back to the same record. */
        if (!r.during_call) {
            forget_program();
            ASSERT_EQ(-1, start(s));
            EXPECT_EQ(before, members());
        }
    }
}
