// Text from outside made fit for a terminal: CP437 as UTF-8, and text in
// the system's encoding with every control, C1 among them, as '?'.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"
#include "testing/fixtures.h"

namespace {

// The cleaning can shorten the text, as when C2 9B becomes one '?'. Returning through c_str() ends
// the result at the new NUL and not at the old size.
std::string system_text(std::string text)
{
    pr_system_text(text.data());
    return text.c_str();
}

TEST(Printable, SystemTextKeepsItsCharactersButNoControl)
{
    // Malformed sequences are judged byte by byte: in ED A0 80 the first two bytes lie outside
    // 0x80-0x9F and stay, and 80 becomes '?'. After F4 the bytes 90 80 80 are all in that range,
    // hence three.
    const struct {
        const char *name, *in, *out;
    } rows[] = {
        {"plain ASCII", "/srv/bbs/node1", "/srv/bbs/node1"},
        {"C0 and DEL", "a\x1b[2Jb\x07\x7f\n", "a?[2Jb???"},
        {"a raw CSI and OSC", "n\x9b" "31m\x9d" "0;pwned\x9c", "n?31m?0;pwned?"},
        {"every C1 byte alone", "\x80\x85\x8f\x90\x9f", "?????"},
        {"C1 as UTF-8 characters, one '?' each", "a\xc2\x9b" "b\xc2\x80", "a?b?"},
        {"UTF-8 letters whose bytes include 0x80-0x9F",
         "\xc3\x9b\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\x9b\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"the first characters past C1", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
        {"Latin-1 letters stay", "Jos\xe9 M\xfcller", "Jos\xe9 M\xfcller"},
        {"a cut character: its C1 byte goes", "\xe2\x82", "\xe2?"},
        {"an overlong CSI", "\xc1\x9b", "\xc1?"},
        {"a surrogate", "\xed\xa0\x80", "\xed\xa0?"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\xf4???"},
        {"a lead byte at the end", "abc\xc3", "abc\xc3"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::string got = system_text(r.in);
        EXPECT_EQ(r.out, got);
        // Checks the rule itself, apart from the expected string, so a mistake in a row cannot
        // hide a control.
        EXPECT_EQ(std::string::npos, c1_control_at(got));
    }
}

TEST(Printable, Cp437BecomesUtf8WithItsControlsAsQuestionMarks)
{
    // 0x9B and 0x9D are the cent and yen signs in CP437, not CSI and OSC, so they must come out as
    // characters. The last code, 0xFF, is the no-break space, C2 A0.
    const struct {
        const char *name, *in, *out;
    } rows[] = {
        {"ASCII", "Ann Lee", "Ann Lee"},
        {"the codes in C1's place are letters", "J\x84rg \x9b\x9d",
         "J\xc3\xa4rg \xc2\xa2\xc2\xa5"},
        {"C0 and DEL", "E\x1b]0;x\x07\x7f", "E?]0;x??"},
        {"boxes and the last code", "\xc9\xcd\xff", "\xe2\x95\x94\xe2\x95\x90\xc2\xa0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        char out[64];
        EXPECT_EQ(strlen(r.out), pr_cp437_to_utf8(out, sizeof out, r.in));
        EXPECT_EQ(r.out, std::string(out));
    }
}

/* A character that does not fit is left off whole, never cut. */
TEST(Printable, Cp437NeverCutsACharacterAtTheEndOfTheRoom)
{
    // The full result is 1 + 3 + 3 bytes and a NUL, exactly 8. Room 7 loses the second box
    // character, room 5 just holds the first, room 4 leaves "A", and room 1 has space for the NUL
    // alone.
    char out[8];
    const struct {
        size_t room;
        const char *out;
    } rows[] = {{8, "A\xe2\x95\x94\xe2\x95\x90"}, {7, "A\xe2\x95\x94"}, {5, "A\xe2\x95\x94"},
                {4, "A"}, {1, ""}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.room);
        EXPECT_EQ(strlen(r.out), pr_cp437_to_utf8(out, r.room, "A\xc9\xcd"));
        EXPECT_EQ(r.out, std::string(out));
    }
}

} // namespace
