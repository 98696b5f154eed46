/*
 * Checks the CP437 mappings against values pinned by hand and then against properties that should
 * hold over the 256 codes. The reverse mapping and the UTF-8 encoder are both compared with what
 * cp437_to_unicode returns, so a wrong glyph in that table can pass the round trips and has to be
 * caught by the spot checks. The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

TEST(Cp437, SpotChecks)
{
    const struct {
        unsigned char c;
        uint32_t u;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665},
        {0x07, 0x2022}, {0x0A, 0x25D9}, {0x0D, 0x266A}, {0x1B, 0x2190},
        {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E},
        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591},
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588},
        {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(k.u, cp437_to_unicode(k.c));
    }
}

/* Nothing that the console draws may act on the terminal. */
TEST(Cp437, EveryCodeIsAPrintableGlyph)
{
    // Codes 0x00 and 0x20 both show as U+0020, so neither goes into the set; the other codes must
    // have a glyph of their own, or the reverse mapping could not tell them apart.
    std::set<uint32_t> seen;
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        uint32_t u = cp437_to_unicode((unsigned char)c);
        // Rejects U+0000 to U+001F and U+007F to U+009F, the control ranges. Code 0xFF passes as
        // U+00A0, the first value beyond them.
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << std::hex << u;
        // Surrogates have no valid UTF-8 form.
        EXPECT_FALSE(u >= 0xD800 && u < 0xE000);
        EXPECT_LT(u, 0x10000u);
        if (c != 0x00 && c != 0x20) {
            EXPECT_TRUE(seen.insert(u).second) << "glyph used twice: " << std::hex << u;
        }
    }
}

TEST(Cp437, ReverseMappingFindsEveryGlyph)
{
    // Starts at 1 because code 0 shares the blank with 0x20, and the reverse mapping has to answer
    // 0x20 for it.
    for (int c = 1; c < 256; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(c, cp437_from_unicode(cp437_to_unicode((unsigned char)c)));
    }
    EXPECT_EQ(-1, cp437_from_unicode(0x20AC)); /* euro sign */
    EXPECT_EQ('a', cp437_from_unicode('a'));
}

TEST(Cp437, AsciiAndLineDrawingStandIns)
{
    // Single and double lines differ in ASCII but share a VT100 letter: 0xC4 gives '-' and 0xCD
    // '=', both with 'q'.
    const struct {
        unsigned char code;
        char ascii, acs;
    } cases[] = {
        {'A', 'A', 0},     {'~', '~', 0},     {0x00, ' ', 0},    {0xFF, ' ', 0},
        {0xC4, '-', 'q'},  {0xCD, '=', 'q'},  {0xB3, '|', 'x'},  {0xBA, '|', 'x'},
        {0xDA, '+', 'l'},  {0xC9, '+', 'l'},  {0xBF, '+', 'k'},  {0xC0, '+', 'm'},
        {0xD9, '+', 'j'},  {0xC5, '+', 'n'},  {0xCE, '+', 'n'},  {0xC3, '+', 't'},
        {0xB4, '+', 'u'},  {0xC2, '+', 'w'},  {0xC1, '+', 'v'},  {0xB1, '#', 'a'},
        {0xDB, '#', '0'},  {0xDF, '#', 0},    {0xF8, 'o', 'f'},  {0xF1, '+', 'g'},
        {0x82, 'e', 0},    {0x9A, 'U', 0},    {0xE1, 'B', 0},    {0x1A, '>', '+'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.code);
        EXPECT_EQ(c.ascii, cp437_ascii(c.code));
        EXPECT_EQ(c.acs, cp437_acs(c.code));
    }
    for (int c = 0; c < 256; c++) {
        char a = cp437_ascii((unsigned char)c);
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << c;
    }
}

/* The one encoder all outputs use: each code's glyph in its shortest
 * UTF-8, checked by decoding it again, and the lengths at the borders. */
TEST(Cp437, EveryCodeAsTheShortestUtf8OfItsGlyph)
{
    for (int c = 0; c < 256; c++) {
        SCOPED_TRACE(c);
        // One zeroed byte more than the longest glyph, so that out[n] shows whether the encoder
        // wrote past the length it returned.
        char out[CP437_UTF8_MAX + 1] = {};
        size_t n = cp437_to_utf8((unsigned char)c, out);
        uint32_t u = cp437_to_unicode((unsigned char)c);
        ASSERT_EQ(u < 0x80 ? 1u : u < 0x800 ? 2u : 3u, n);
        const unsigned char *b = (const unsigned char *)out;
        // For 0xB3 the bytes E2 94 82 give 0x2000 + 0x500 + 0x02, which is U+2502 again.
        uint32_t back = n == 1   ? b[0]
                        : n == 2 ? (uint32_t)(b[0] & 0x1F) << 6 | (b[1] & 0x3F)
                                 : (uint32_t)(b[0] & 0x0F) << 12 | (uint32_t)(b[1] & 0x3F) << 6 |
                                       (b[2] & 0x3F);
        EXPECT_EQ(u, back);
        // The decoding masks off the top two bits of the later bytes, so a wrong marker there
        // would go unseen without this check.
        for (size_t i = 1; i < n; i++)
            EXPECT_EQ(0x80, b[i] & 0xC0);
        EXPECT_EQ('\0', out[n]);
    }
    const struct {
        uint32_t cp;
        const char *utf8;
    } borders[] = {{0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
                   {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}};
    for (const auto &k : borders) {
        SCOPED_TRACE(k.cp);
        char out[CP437_UTF8_MAX];
        // The encoder adds no terminator, so the string is built from the returned length.
        EXPECT_EQ(std::string(k.utf8), std::string(out, cp437_put_utf8(out, k.cp)));
    }
}
