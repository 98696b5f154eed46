// The sequences terminals send for keys: each taken whole by the reader,
// and dropped from a typed text without taking the key typed after it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/od_keyseq.h"
#include "kit/od_kit.h"
#include "kit/terminal_keys_test.h"
#include "testing/session.h"

namespace {

/* What od_input_str stores of the pieces the caller types, each at its
 * tick. */
std::string typed(const std::vector<std::pair<uint32_t, std::string>> &pieces)
{
    session s;
    s.door_sys();
    for (const auto &p : pieces)
        s.caller(p.first, p.second);
    char text[81] = "";
    s.run_code([&] {
        od_init();
        od_input_str(text, 80, 0x20, 0xFE);
    });
    return text;
}

} // namespace

TEST(KeySequences, ReaderTakesEveryTerminalsKeyWhole)
{
    for (const terminal_key &t : terminal_keys) {
        SCOPED_TRACE(std::string(t.terminal) + " " + t.key);
        std::string bytes = t.bytes;
        ASSERT_EQ('\x1b', bytes[0]);
        struct key_seq k;
        keyseq_start(&k);
        for (size_t i = 1; i + 1 < bytes.size(); i++)
            ASSERT_EQ(KS_MORE, keyseq_byte(&k, (unsigned char)bytes[i])) << "byte " << i;
        EXPECT_EQ(KS_WHOLE, keyseq_byte(&k, (unsigned char)bytes.back()));
    }
}

/* Between two letters typed at once, every key leaves the letters alone. */
TEST(KeySequences, EveryTerminalsKeyLeavesTheTextAsTyped)
{
    for (const terminal_key &t : terminal_keys) {
        SCOPED_TRACE(std::string(t.terminal) + " " + t.key);
        forget_program();
        EXPECT_EQ("a[Ob", typed({{5, std::string("a[") + t.bytes + "Ob\r"}}));
    }
}

/* Byte streams as the terminals sent them, with the caller's timing (a
 * tick is 55 ms). */
TEST(KeySequences, RecordedStreamsStoreTheLettersTyped)
{
    struct {
        const char *name;
        std::vector<std::pair<uint32_t, std::string>> pieces;
        std::string text;
    } cases[] = {
        {"Linux console: F1 between letters", {{5, "ab\x1b[[Acd\r"}}, "abcd"},
        {"Linux console: F1 to F5 alone", {{5, "\x1b[[A"}, {9, "\x1b[[B\x1b[[C"}, {12, "\x1b[[D\x1b[[E\r"}}, ""},
        {"urxvt: Shift+Delete, a key 110 ms later", {{5, "ab\x1b[3$"}, {7, "x\r"}}, "abx"},
        {"urxvt: Shift+Home, a key at once", {{5, "ab\x1b[7$y\r"}}, "aby"},
        {"urxvt: Ctrl+Shift+Delete", {{5, "a\x1b[3@"}, {6, "b\r"}}, "ab"},
        {"xterm: Alt+x", {{5, "ab"}, {8, "\x1bx"}, {12, "c\r"}}, "abc"},
        {"PuTTY: Alt+Up", {{5, "a\x1b\x1b[Ab\r"}}, "ab"},
        {"xterm: Shift+Tab, Ctrl+Right", {{5, "a\x1b[Z\x1b[1;5Cb\r"}}, "ab"},
        {"the Esc key, a key later", {{5, "a\x1b"}, {20, "b\r"}}, "ab"},
        {"a sequence cut short by Enter", {{5, "ab\x1b[1;\r"}}, "ab"},
        {"a sequence that stops coming, a key later", {{5, "a\x1b[1"}, {20, "b\r"}}, "ab"},
        {"a report that comes late", {{5, "a"}, {30, "\x1b[24;80R"}, {31, "b\r"}}, "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        forget_program();
        EXPECT_EQ(c.text, typed(c.pieces));
    }
}
