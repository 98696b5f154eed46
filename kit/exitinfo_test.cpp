// EXITINFO.BBS: read over the text information file at start-up, written
// back in place at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "testing/session.h"

namespace {

/* EXITINFO.BBS of the given size: every integer and raw byte a pattern,
 * every string a valid length and letters, the speed 2400. */
std::string exitinfo_fixture(size_t size)
{
    // The image is built at least 1493 bytes long, even for a smaller size, so that the writes
    // below at offsets up to 1389 stay in range; the resize at the end cuts it.
    std::string b(std::max<size_t>(size, 1493), '\0');
    // 37 is odd, so no two bytes within 256 of each other get the same value, and a member read
    // from a nearby wrong offset shows up.
    for (size_t i = 0; i < b.size(); i++)
        b[i] = (char)(i * 37 + 11);
    // at is the offset of the length byte, max the number of characters that follow it.
    struct str {
        size_t at, max;
    };
    std::vector<str> strings = {
        {6, 35}, {170, 8}, {241, 35}, {277, 25}, {303, 15}, {319, 12}, {332, 12}, {345, 5},
        {351, 8}, {400, 5}, {409, 8}, {420, 5}, {426, 8}, {453, 5}, {459, 15},
        {476 + 453, 35}, {476 + 489, 80}, {476 + 570, 8}, {476 + 604, 8}, {476 + 613, 8},
    };
    // 50 strings of 9 bytes each, a length byte and 8 characters; the last starts at 919 and ends
    // at 927, just before the string at 929.
    for (size_t k = 0; k < 50; k++)
        strings.push_back({476 + 2 + 9 * k, 8});
    for (size_t k = 0; k < 5; k++)
        strings.push_back({476 + 709 + 41 * k, 40});
    for (const str &s : strings) {
        // Half the field plus one: 35 gives 18, 8 gives 5. The letters still fill the whole field,
        // so bytes past a string's end are not zero and a write-back that disturbs them is
        // noticed.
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
    // Without the casts a signed char such as 0xEA would extend its sign over the high byte. Bytes
    // 0xEA, 0x0F at 435 give 0x0FEA.
    return (uint16_t)((unsigned char)b[at] | (unsigned char)b[at + 1] << 8);
}

} // namespace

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
        // The 475-byte image has no byte at this offset. At 476 and 1492 the byte is set, yet the
        // member must stay 0, as it is filled only from an extended file.
        if (b.size() > 475)
            b[475] = 1; /* the caller wants a chat */
        s.write_file("EXITINFO.BBS", b);
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.type, od_control.od_info_type);
        EXPECT_EQ(r.extended, od_control.od_extended_info);
        EXPECT_EQ(r.ra, od_control.od_ra_info);
        EXPECT_EQ(r.ra, od_control.caller_wantchat);
        // 2400 comes from EXITINFO.BBS and 38400 from CHAIN.TXT, so the speed tells which file had
        // the last word.
        EXPECT_EQ(r.extended ? 2400 : 38400, od_control.baud);
    }
}

TEST(DropRead, ExitinfoFillsMembersFromTheImage)
{
    session s;
    s.write_file("DORINFO1.DEF", crlf(dorinfo_lines));
    std::string b = exitinfo_fixture(1493);
    // Set by hand because the pattern leaves 0x13 here, which lacks 0x08.
    b[360] = 0x08 | 0x02;  /* ANSI, screen clearing */
    b[392] = 0x02;         /* AVATAR */
    b[241] = (char)36;     /* a name longer than its field: empty */
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(2400, od_control.baud);
    EXPECT_STREQ("", od_control.user_name);
    EXPECT_EQ(std::string(b, 7, (size_t)b[6]), od_control.system_last_caller);
    // The cast matters for words above 0x7FFF: hour 2 holds 0xA37E, which the member shows as
    // -23682. The 24 hours end at 226, and the seven days follow from 227 to 240.
    for (int h = 0; h < 24; h++)
        EXPECT_EQ((int16_t)le16(b, 179 + 2 * h), od_control.timelog_busyperhour[h]) << h;
    for (int d = 0; d < 7; d++)
        EXPECT_EQ((int16_t)le16(b, 227 + 2 * d), od_control.timelog_busyperday[d]) << d;
    EXPECT_EQ((int16_t)le16(b, 435), od_control.caller_timelimit);
    EXPECT_EQ(le16(b, 373), od_control.user_security);
    EXPECT_NE(0, od_control.caller_ansi);
    EXPECT_NE(0, od_control.od_avatar);
    EXPECT_EQ(std::string(b, 476 + 454, (size_t)b[476 + 453]), od_control.ra_userhandle);
    // The last of the 50 entries, so a wrong stride would show: its length byte is at 919 and its
    // text starts at 920.
    EXPECT_EQ(std::string(b, 476 + 2 + 9 * 49 + 1, (size_t)b[476 + 2 + 9 * 49]),
              od_control.ra_menustack[49]);
    EXPECT_EQ((signed char)b[476 + 916], od_control.ra_hold_len);
}

TEST(DropWrite, ExitinfoDiffersOnlyInChangedMembers)
{
    session s;
    s.write_file("CHAIN.TXT", crlf(chain_lines));
    std::string b = exitinfo_fixture(1493);
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    // Taken before the change below, to compare with the second reading.
    std::string first = members();
    od_control.caller_timelimit = 0x1234;
    ASSERT_EQ(10, finish(s));

    std::string after = s.read_file("EXITINFO.BBS");
    std::string want = b;
    // Low byte first. The pattern had 0x0FEA here, so both bytes must change.
    want[435] = 0x34;
    want[436] = 0x12;
    EXPECT_EQ(show_bytes(want), show_bytes(after));
    EXPECT_EQ(crlf(chain_lines), s.read_file("CHAIN.TXT"));

    /* Read again: the same members but the one changed. */
    forget_program();
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0x1234, od_control.caller_timelimit);
    // Puts the old value back in memory only, so that the one deliberate difference drops out of
    // the comparison.
    od_control.caller_timelimit = (int16_t)le16(b, 435);
    EXPECT_EQ(first, members());
}

// A length of 200 in a field of 35 reads as empty, and only the length byte is written back as 0.
// The 35 characters behind it and the four bytes past the 1493 known ones must survive.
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

// With 476 bytes the chat byte is not read but is written: the file's 1 becomes the member's 0,
// and the file must not grow to the extended size.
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

/* Names and texts lose their control bytes (and names their trailing
 * blanks) in the members; the board gets its own bytes back unless the
 * call changed the member. */
TEST(DropRead, ExitinfoTextsAreCleanedAndComeBackAsRead)
{
    struct row {
        const char *what;
        size_t at;
        std::string field;
        const char *member_name;
        std::string want;
    } rows[] = {
        {"name with escapes", 241, "EVE\x1b]0;X\x07", "user_name", "EVE?]0;X?"},
        {"name ending in blanks", 241, "Ann Lee  ", "user_name", "Ann Lee"},
        {"location with DEL", 277, "Town\x7f", "user_location", "Town?"},
        {"last caller", 6, "Bob\x1b", "system_last_caller", "Bob?"},
        {"handle", 476 + 453, "Zed\x1b[2J", "ra_userhandle", "Zed?[2J"},
        {"comment", 476 + 489, "hi\x1b[2J", "ra_comment", "hi?[2J"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file("CHAIN.TXT", crlf(chain_lines));
        std::string b = exitinfo_fixture(1493);
        b[r.at] = (char)r.field.size();
        // Replaces as many bytes as it removes, so later offsets do not shift and the fixture's
        // letters remain behind the new text.
        b.replace(r.at + 1, r.field.size(), r.field);
        s.write_file("EXITINFO.BBS", b);
        ASSERT_EQ(-1, start(s));
        std::string m = members();
        // The closing newline makes the match exact at the end: "Ann Lee" with its blanks still
        // there would fail.
        EXPECT_NE(std::string::npos, m.find(std::string(r.member_name) + "=" + r.want + "\n")) << m;
        ASSERT_EQ(10, finish(s));
        // The member differs from the file here, yet the call did not touch it, so the escapes and
        // blanks must return unchanged.
        EXPECT_EQ(show_bytes(b), show_bytes(s.read_file("EXITINFO.BBS")));
    }

    // The other half of the rule: a member the call did change replaces the file's bytes.
    forget_program();
    session s;
    s.write_file("CHAIN.TXT", crlf(chain_lines));
    std::string b = exitinfo_fixture(1493);
    // The literal is split because \x05 followed by E would be read as one longer hex escape. The
    // 6 counts the length byte and five characters.
    b.replace(241, 6, std::string("\x05" "EVE\x1b\x07", 6));
    s.write_file("EXITINFO.BBS", b);
    ASSERT_EQ(-1, start(s));
    strcpy(od_control.user_name, "Eve");
    ASSERT_EQ(10, finish(s));
    EXPECT_EQ(std::string("\x03" "Eve", 4), s.read_file("EXITINFO.BBS").substr(241, 4));
}
