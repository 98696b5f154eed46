// The RLogin handshake read in any pieces, and the window-size messages
// taken out of the caller's stream wherever the reads cut them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/rlogin.h"

namespace {

// The lengths are given because the NULs would end the strings early. The size bytes are
// big-endian pairs: 0x0018 is 24 rows, 0x0050 is 80 columns, and both pixel sizes are 0.
const std::string kWindow = std::string("\xFF\xFFss", 4) + std::string("\x00\x18\x00\x50\x00\x00\x00\x00", 8);

// The handshake as it ended; used counts from the start of all the bytes, not of the last piece.
struct fed {
    enum rl_result result;
    size_t used;
    rl_handshake h;
};

/* The bytes fed in pieces of step bytes until the handshake ends. */
fed feed_in_steps(const std::string &bytes, size_t step)
{
    fed f{RL_MORE, 0, {}};
    rl_handshake_reset(&f.h);
    for (size_t at = 0; at < bytes.size() && f.result == RL_MORE; at += step) {
        size_t n = std::min(step, bytes.size() - at), used = 0;
        f.result = rl_handshake_feed(&f.h, (const unsigned char *)bytes.data() + at, n, &used);
        // The parser counts within one piece, so the piece's offset is added: with steps of 7, a
        // 34-byte handshake ends 6 bytes into the piece at 28.
        f.used = at + used;
    }
    return f;
}

TEST(RloginHandshake, ReadWholeOrInPiecesLeavesTheCallersFirstBytes)
{
    const std::string hs("\0secret\0[SYN]Alice\0ansi-bbs/38400\0", 34);
    // 64 is more than the 36 bytes fed, so that round is a single read; the others cut inside
    // fields, and a step of 1 also parts each NUL from its field.
    for (size_t step : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE(step);
        fed f = feed_in_steps(hs + "VX", step);
        ASSERT_EQ(RL_DONE, f.result);
        EXPECT_EQ(hs.size(), f.used);
        EXPECT_STREQ("secret", f.h.client_user);
        EXPECT_STREQ("[SYN]Alice", f.h.server_user);
        EXPECT_STREQ("ansi-bbs/38400", f.h.terminal);
    }
}

TEST(RloginHandshake, BadOrEndlessHandshakesAreRefusedWithinTheirBound)
{
    const std::string longest(RL_FIELD_MAX, 'a');
    // The longest handshake takes 1 + 3 * 256 = 769 bytes, exactly RL_HANDSHAKE_MAX, and is still
    // accepted. The megabyte of name stops at its 256th character, with 3 + 255 = 258 bytes used.
    struct row {
        const char *name;
        std::string bytes;
        enum rl_result want;
    } rows[] = {
        {"empty fields", std::string("\0\0\0\0", 4), RL_DONE},
        {"fields of the longest", std::string("\0", 1) + longest + '\0' + longest + '\0' + longest + '\0',
         RL_DONE},
        {"no opening NUL", "GET / HTTP/1.0\r\n", RL_BAD_START},
        {"a field one too long", std::string("\0", 1) + longest + "a", RL_TOO_LONG},
        {"a megabyte of name", std::string("\0x\0", 3) + std::string(1 << 20, 'n'), RL_TOO_LONG},
        {"not ended yet", std::string("\0a\0b\0ansi", 9), RL_MORE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        fed f = feed_in_steps(r.bytes, 4096);
        EXPECT_EQ(r.want, f.result);
        EXPECT_LE(f.used, (size_t)RL_HANDSHAKE_MAX);
    }
}

/* The stream through the filter in pieces of step bytes. */
std::string filtered(const std::string &in, size_t step, rl_filter *f)
{
    rl_filter_reset(f);
    std::string out;
    for (size_t at = 0; at < in.size(); at += step) {
        size_t n = std::min(step, in.size() - at);
        // Held bytes may come out with this piece: after 0xFF 0xFF s, a one-byte piece holding x
        // yields four bytes.
        std::vector<unsigned char> buf(n + RL_HELD_MAX);
        // The order in which the two arguments are evaluated does not matter: the pointer stays
        // valid while the filter fills the buffer, and append reads it afterwards.
        out.append((const char *)buf.data(),
                   rl_filter_input(f, (const unsigned char *)in.data() + at, n, buf.data()));
    }
    return out;
}

TEST(RloginFilter, WindowSizeMessagesLeaveTheStreamAndAllElseStays)
{
    const std::string ff("\xFF"), ff2("\xFF\xFF");
    // In the row of three 0xFF, the third does not match s, so the first goes out as data and the
    // other two begin the message. Nothing flushes the filter at the end, hence the last row loses
    // its 0xFF.
    struct row {
        const char *name;
        std::string in, out;
    } rows[] = {
        {"plain keys", "V1\r", "V1\r"},
        {"a message alone", kWindow, ""},
        {"a message between keys", "V" + kWindow + "1\r", "V1\r"},
        {"two messages", kWindow + "x" + kWindow, "x"},
        {"a caller's 0xFF", "a" + ff + "b", "a" + ff + "b"},
        {"two 0xFF and no s", ff2 + "x", ff2 + "x"},
        {"three 0xFF then a message", ff + kWindow, ff},
        {"0xFF 0xFF s then no s", ff2 + "sx", ff2 + "sx"},
        {"0xFF 0xFF s 0xFF then a message", ff2 + "s" + kWindow.substr(0, 1) + kWindow.substr(1),
         ff2 + "s"},
        {"0xFF at the end is held", "a" + ff, "a"},
    };
    for (const row &r : rows) {
        for (size_t step : {1, 2, 5, 100}) {
            SCOPED_TRACE(std::string(r.name) + ", pieces of " + std::to_string(step));
            rl_filter f;
            EXPECT_EQ(r.out, filtered(r.in, step, &f));
        }
    }
    rl_filter f;
    // Pieces of 3 cut both the opening and the size, so the size must be gathered over several
    // calls.
    filtered("a" + kWindow, 3, &f);
    EXPECT_EQ(24u, f.rows);
    EXPECT_EQ(80u, f.cols);
}

} // namespace
