/*
 * Feeds terminal byte strings to the console's key decoder and compares both results, the bytes
 * used and the 16-bit key code. Most tests are tables whose rows go through check(), which calls
 * con_decode_key on the whole string once. The last tests turn to input cut short, where
 * con_decode_key answers 0 to ask for more and con_decode_key_final has to settle it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"

namespace {

// A nonzero used with code 0 means bytes consumed without giving a key. bytes is a std::string so
// that a row can hold a NUL.
struct key_case {
    const char *name;
    std::string bytes;
    size_t used;
    uint16_t code;
};

// EXPECT lets a failed row report both values and the later rows still run.
void check(const key_case &c)
{
    SCOPED_TRACE(c.name);
    // No row expects 0xFFFF, so a decoder that leaves code unwritten fails, even where 0 is
    // wanted.
    uint16_t code = 0xFFFF;
    size_t used = con_decode_key((const unsigned char *)c.bytes.data(), c.bytes.size(), &code);
    EXPECT_EQ(c.used, used);
    EXPECT_EQ(c.code, code) << std::hex << "got 0x" << code;
}

} // namespace

// The high byte is the PC scan code, the low byte the character: a and A share 0x1E and differ in
// 0x61 and 0x41.
TEST(ConsoleKeys, PlainCharacters)
{
    const key_case cases[] = {
        {"a", "a", 1, 0x1E61},
        {"A", "A", 1, 0x1E41},
        {"z", "z", 1, 0x2C7A},
        {"1", "1", 1, 0x0231},
        {"0", "0", 1, 0x0B30},
        {"space", " ", 1, 0x3920},
        {"comma", ",", 1, 0x332C},
        {"slash", "/", 1, 0x352F},
        {"question", "?", 1, 0x353F},
        {"only the first key is taken", "ab", 1, 0x1E61},
    };
    for (const auto &c : cases)
        check(c);
}

// Ctrl-@ needs the explicit length 1, since a string made from the plain literal would end at the
// NUL and be empty.
TEST(ConsoleKeys, ControlKeys)
{
    const key_case cases[] = {
        {"CR is Enter", "\r", 1, 0x1C0D},
        {"LF is Enter", "\n", 1, 0x1C0D},
        {"DEL is Backspace", "\x7f", 1, 0x0E08},
        {"BS is Backspace", "\b", 1, 0x0E08},
        {"Tab", "\t", 1, 0x0F09},
        {"Ctrl-C is a key", "\x03", 1, 0x2E03},
        {"Ctrl-A", "\x01", 1, 0x1E01},
        {"Ctrl-Z", "\x1a", 1, 0x2C1A},
        {"Ctrl-@", std::string("\0", 1), 1, 0x0300},
    };
    for (const auto &c : cases)
        check(c);
}

// When ESC and the next byte form no Alt key, only ESC is used and that byte stays for the next
// call. Alt codes have a zero low byte.
TEST(ConsoleKeys, EscapeAndAlt)
{
    // Literals such as "\x1b" "a" are split because a hex escape takes in all hex digits that
    // follow it; h needs no split.
    const key_case cases[] = {
        {"Esc then Esc", "\x1b\x1b", 1, 0x011B},
        {"Esc then Enter", "\x1b\r", 1, 0x011B},
        {"Esc then comma", "\x1b,", 1, 0x011B},
        {"Alt+A", "\x1b" "a", 2, 0x1E00},
        {"Alt+H", "\x1bh", 2, 0x2300},
        {"Alt+H upper case", "\x1bH", 2, 0x2300},
        {"Alt+J", "\x1bj", 2, 0x2400},
        {"Alt+K", "\x1bk", 2, 0x2500},
        {"Alt+L", "\x1bl", 2, 0x2600},
        {"Alt+N", "\x1bn", 2, 0x3100},
        {"Alt+C", "\x1b" "c", 2, 0x2E00},
        {"Alt+D", "\x1b" "d", 2, 0x2000},
        {"Alt+Z", "\x1bZ", 2, 0x2C00},
        {"Alt+1", "\x1b" "1", 2, 0x7800},
        {"Alt+9", "\x1b" "9", 2, 0x8000},
        {"Alt+0", "\x1b" "0", 2, 0x8100},
    };
    for (const auto &c : cases)
        check(c);
}

// The vt numbers have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. A parameter after
// the semicolon is the modifier: 2 Shift, 3 Alt, 5 Ctrl.
TEST(ConsoleKeys, FunctionKeys)
{
    const key_case cases[] = {
        {"F1 SS3", "\x1bOP", 3, 0x3B00},
        {"F2 SS3", "\x1bOQ", 3, 0x3C00},
        {"F3 SS3", "\x1bOR", 3, 0x3D00},
        {"F4 SS3", "\x1bOS", 3, 0x3E00},
        {"F1 vt", "\x1b[11~", 5, 0x3B00},
        {"F5 vt", "\x1b[15~", 5, 0x3F00},
        {"F6 vt", "\x1b[17~", 5, 0x4000},
        {"F9 vt", "\x1b[20~", 5, 0x4300},
        {"F10 vt", "\x1b[21~", 5, 0x4400},
        {"F11", "\x1b[23~", 5, 0x8500},
        {"F12", "\x1b[24~", 5, 0x8600},
        {"F1 linux", "\x1b[[A", 4, 0x3B00},
        {"F5 linux", "\x1b[[E", 4, 0x3F00},
        {"F1 xterm CSI", "\x1b[P", 3, 0x3B00},
        {"Shift+F1", "\x1b[1;2P", 6, 0x5400},
        {"Ctrl+F9", "\x1b[20;5~", 7, 0x6600},
        {"Alt+F10", "\x1b[21;3~", 7, 0x7100},
    };
    for (const auto &c : cases)
        check(c);
}

// Shift leaves an arrow's code unchanged, while Ctrl+Left has its own, 0x7300.
TEST(ConsoleKeys, CursorPad)
{
    const key_case cases[] = {
        {"up", "\x1b[A", 3, 0x4800},
        {"down", "\x1b[B", 3, 0x5000},
        {"right", "\x1b[C", 3, 0x4D00},
        {"left", "\x1b[D", 3, 0x4B00},
        {"up SS3", "\x1bOA", 3, 0x4800},
        {"down SS3", "\x1bOB", 3, 0x5000},
        {"right SS3", "\x1bOC", 3, 0x4D00},
        {"left SS3", "\x1bOD", 3, 0x4B00},
        {"shift up is up", "\x1b[1;2A", 6, 0x4800},
        {"ctrl left", "\x1b[1;5D", 6, 0x7300},
        {"home", "\x1b[H", 3, 0x4700},
        {"end", "\x1b[F", 3, 0x4F00},
        {"home SS3", "\x1bOH", 3, 0x4700},
        {"end SS3", "\x1bOF", 3, 0x4F00},
        {"home vt", "\x1b[1~", 4, 0x4700},
        {"end vt", "\x1b[4~", 4, 0x4F00},
        {"home rxvt", "\x1b[7~", 4, 0x4700},
        {"end rxvt", "\x1b[8~", 4, 0x4F00},
        {"insert", "\x1b[2~", 4, 0x5200},
        {"delete", "\x1b[3~", 4, 0x5300},
        {"page up", "\x1b[5~", 4, 0x4900},
        {"page down", "\x1b[6~", 4, 0x5100},
        {"shift tab", "\x1b[Z", 3, 0x0F00},
        {"keypad enter", "\x1bOM", 3, 0x1C0D},
        {"keypad 5", "\x1bOu", 3, 0x0635},
    };
    for (const auto &c : cases)
        check(c);
}

// The used count must stop where the bad sequence ends, or real keys are lost: ESC [ 1 CR uses 3
// and leaves the CR to be decoded as Enter.
TEST(ConsoleKeys, UnknownSequencesAreConsumedWhole)
{
    const key_case cases[] = {
        {"unknown tilde number", "\x1b[99~x", 5, 0},
        {"no number before tilde", "\x1b[~", 3, 0},
        {"private marker", "\x1b[?1;2cA", 7, 0},
        {"mouse-like final", "\x1b[Mabc", 3, 0},
        {"unknown SS3 final", "\x1bOz", 3, 0},
        {"linux console unknown", "\x1b[[Z", 4, 0},
        {"huge parameter", "\x1b[99999999999999999999~", 23, 0},
        {"control byte ends a sequence", "\x1b[1\r", 3, 0},
        {"UTF-8 without a CP437 glyph", "\xe2\x82\xac", 3, 0},
        {"stray continuation byte", "\x80" "a", 1, 0},
        {"invalid lead byte", "\xff", 1, 0},
        {"lead byte then ASCII", "\xc3" "a", 1, 0},
    };
    for (const auto &c : cases)
        check(c);
}

// These 202 bytes never reach a final byte, so the decoder has to give up instead of waiting for
// more.
TEST(ConsoleKeys, OverlongSequenceIsDroppedAtTheLimit)
{
    std::string seq = "\x1b[" + std::string(200, '1');
    uint16_t code = 1;
    size_t used = con_decode_key((const unsigned char *)seq.data(), seq.size(), &code);
    EXPECT_GT(used, 0u);
    // 64 is also the size of the console's buffer of held keys, con_state::keys.
    EXPECT_LE(used, 64u);
    EXPECT_EQ(0, code);
}

// These characters carry no scan code: the high byte is 0 and the low byte is the CP437 code.
TEST(ConsoleKeys, Utf8LettersBecomeCp437)
{
    const key_case cases[] = {
        {"e acute", "\xc3\xa9", 2, 0x0082},
        {"u umlaut", "\xc3\xbc", 2, 0x0081},
        {"sharp s", "\xc3\x9f", 2, 0x00E1},
        {"pound", "\xc2\xa3", 2, 0x009C},
        {"box drawing", "\xe2\x94\x80", 3, 0x00C4},
    };
    for (const auto &c : cases)
        check(c);
}

TEST(ConsoleKeys, SplitSequencesWaitUntilComplete)
{
    const char *whole[] = {
        "\x1b[A", "\x1bOP", "\x1b[21~", "\x1b[[B", "\x1b[1;5D", "\xc3\xa9", "\xe2\x94\x80",
    };
    for (const char *w : whole) {
        std::string s = w;
        // Leaves the first byte, ESC in most rows, out of the failure message.
        SCOPED_TRACE(s.substr(1));
        uint16_t want = 0;
        ASSERT_EQ(s.size(), con_decode_key((const unsigned char *)s.data(), s.size(), &want));
        ASSERT_NE(0, want);
        // Tries each proper prefix: the 5 bytes of ESC [ 2 1 ~ are cut at 1 to 4, and each cut
        // must use nothing.
        for (size_t cut = 1; cut < s.size(); cut++) {
            uint16_t code = 1;
            EXPECT_EQ(0u, con_decode_key((const unsigned char *)s.data(), cut, &code)) << cut;
        }
    }
    // Empty input must also answer 0, here with a null pointer.
    uint16_t code = 1;
    EXPECT_EQ(0u, con_decode_key(NULL, 0, &code));
    // ESC alone may be the start of a longer sequence, so the choice of Esc is left to the caller,
    // through the final form.
    EXPECT_EQ(0u, con_decode_key((const unsigned char *)"\x1b", 1, &code)) << "lone ESC waits";
}

// The final form must use at least one byte here, or a caller looping until its buffer is empty
// would never end. ESC [ uses 1, so the bracket is decoded next as a key of its own, while a cut
// UTF-8 character is dropped whole.
TEST(ConsoleKeys, FinalDecodeTakesWhatIsCutShort)
{
    struct fin {
        const char *name;
        std::string bytes;
        size_t used;
        uint16_t code;
    } cases[] = {
        {"lone ESC is Esc", "\x1b", 1, 0x011B},
        {"ESC [ is Esc, then the bracket", "\x1b[", 1, 0x011B},
        {"ESC O is Esc", "\x1bO", 1, 0x011B},
        {"cut UTF-8 is no key", "\xe2\x94", 2, 0},
        {"complete keys as usual", "\x1b[A", 3, 0x4800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1 so that the cut UTF-8 row passes only if 0 is written.
        uint16_t code = 1;
        EXPECT_EQ(c.used, con_decode_key_final((const unsigned char *)c.bytes.data(),
                                               c.bytes.size(), &code));
        EXPECT_EQ(c.code, code);
    }
}
