/*
 * Checks the key queue and the character-to-key-code mapping through their public functions. The
 * queue calls take no handle, so the queue test expects to find it empty and leaves it empty.
 */
#include "platform/console/keyboard.h"

#include <gtest/gtest.h>

TEST(Keyboard, QueueKeepsOrderAndDropsWhenFull)
{
    EXPECT_EQ(0, kbd_hit());
    EXPECT_EQ(0, kbd_get());
    // With room for 64 keys, codes 1 to 69 go in and 65 to 69 must be lost: the newest are
    // dropped, not the oldest.
    for (int i = 1; i <= KBD_QUEUE + 5; i++)
        kbd_push((uint16_t)i);
    for (int i = 1; i <= KBD_QUEUE; i++) {
        ASSERT_EQ(1, kbd_hit());
        ASSERT_EQ(i, kbd_get());
    }
    EXPECT_EQ(0, kbd_hit());

    /* Wrapping round the ring. */
    for (int round = 0; round < 3; round++) {
        // Three rounds of 40 pass 120 keys through 64 places with at most 40 waiting, so none may
        // be dropped.
        for (int i = 0; i < 40; i++)
            kbd_push((uint16_t)(0x100 + i));
        for (int i = 0; i < 40; i++)
            ASSERT_EQ(0x100 + i, kbd_get());
    }
    kbd_push(0x011B);
    kbd_flush();
    EXPECT_EQ(0, kbd_hit());
}

TEST(Keyboard, CodesForCharacters)
{
    // Shifted pairs share a scan code ('1' 0x0231, '!' 0x0221), control bytes take their letter's
    // (0x01 and 'a' both 0x1E), and 0x80 has none.
    struct {
        unsigned char c;
        uint16_t code;
    } cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'m', 0x326D}, {'Q', 0x1051},
        {'1', 0x0231}, {'0', 0x0B30}, {'!', 0x0221}, {'@', 0x0340}, {')', 0x0B29},
        {'\r', 0x1C0D}, {'\b', 0x0E08}, {'\t', 0x0F09}, {0x1B, 0x011B}, {' ', 0x3920},
        {'-', 0x0C2D}, {'_', 0x0C5F}, {'=', 0x0D3D}, {'+', 0x0D2B}, {'[', 0x1A5B},
        {'}', 0x1B7D}, {';', 0x273B}, {'"', 0x2822}, {'`', 0x2960}, {'~', 0x297E},
        {'\\', 0x2B5C}, {'|', 0x2B7C}, {',', 0x332C}, {'>', 0x343E}, {'?', 0x353F},
        {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0x7F, 0x0E7F}, {0x80, 0x0080}, {0xFF, 0x00FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(c.code, kbd_code_for_char(c.c));
    }
}
