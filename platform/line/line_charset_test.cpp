// The caller's character set on the line: CP437 out as UTF-8 with the
// escape sequences and controls kept, UTF-8 in as CP437, nothing changed
// for a CP437 caller, and --charset on the command line.
#include "platform/line/line_charset.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/program/cmdline.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

/* A memory line in the given character set, fresh. */
void open_memory_line(const char *charset)
{
    // The reset comes first because it also puts the character set back to LINE_CP437. Done after
    // line_choose_charset, it would undo the choice.
    line_mem_reset();
    ASSERT_EQ(0, line_choose("memory"));
    ASSERT_EQ(0, line_choose_charset(charset));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
}

// The length goes into the string explicitly, since the output may hold NUL bytes and a plain C
// string would end at the first one.
std::string sent_bytes()
{
    size_t n = 0;
    const unsigned char *p = line_mem_output(&n);
    return std::string((const char *)p, n);
}

// Asks the status before each read, so a character still waiting for its last bytes gives an empty
// string.
std::string take_all()
{
    std::string got;
    while (line_status(0) & LINE_ST_DATA_READY)
        got += (char)line_rx(0);
    return got;
}

// The cuts between pieces matter: the escape state on output and the half-built character on input
// must survive from one piece to the next.
struct charset_case {
    const char *name;
    std::vector<std::string> pieces; /* each one call of the line */
    std::string want;
};

TEST(LineCharset, Utf8CallerGetsTheCharactersOfTheCodes)
{
    // Literals are broken after some hex escapes because a following hex digit would be taken into
    // the escape. The row with NUL gives its length, 7, or the string would stop at five bytes. In
    // ESC [1;33m the digits and the semicolon lie below 0x40 and keep the sequence open, while m
    // (0x6D) ends it, so A is text again. ESC 7 ends at once, being no ESC [ sequence.
    const std::vector<charset_case> cases = {
        {"box drawing and blocks", {"\xc9\xcd\xbb\xb0\xdb"},
         "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x96\x91\xe2\x96\x88"},
        {"accented letters and the last code", {"caf\x82 \x9a\xff"}, "caf\xc3\xa9 \xc3\x9c\xc2\xa0"},
        {"controls the terminal acts on", {std::string("\a\b\t\n\r\0x", 7)},
         std::string("\a\b\t\n\r\0x", 7)},
        {"pictures of the other control codes, and of DEL", {"\x01\x0e\x10\x1a\x7f"},
         "\xe2\x98\xba\xe2\x99\xab\xe2\x96\xba\xe2\x86\x92\xe2\x8c\x82"},
        {"form feed as it is (the kit sends the clear beside it)", {"a\x0c" "b"}, "a\x0c" "b"},
        {"escape sequences as they are", {"\x1b[1;33mA\x1b[0m\x1b" "7\x1b[2J\xdb"},
         "\x1b[1;33mA\x1b[0m\x1b" "7\x1b[2J\xe2\x96\x88"},
        {"a sequence split between calls", {"\x1b[", "1m\x10"}, "\x1b[1m\xe2\x96\xba"},
        {"a high byte ends an escape", {"\x1b\xb0"}, "\x1b\xe2\x96\x91"},
        {"a control ends a sequence and is itself", {"\x1b[1\x0c"}, "\x1b[1\x0c"},
    };
    for (const charset_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh line for each row, so that the output compared holds this row's bytes alone.
        open_memory_line("utf8");
        for (const std::string &p : c.pieces)
            line_tx_buf(0, p.data(), p.size());
        EXPECT_EQ(show_bytes(c.want), show_bytes(sent_bytes()));
    }
    line_mem_reset();
}

TEST(LineCharset, Utf8CallersTypingComesBackAsCp437)
{
    // For e acute, 0xC3 gives 3 and 0xA9 adds six bits: 3 * 64 + 0x29 = 0xE9, which CP437 has at
    // 0x82. In the row of malformed forms, E0 80 AF makes 0x2F, below the 0x800 its length
    // requires, ED A0 80 makes the surrogate 0xD800, and F4 90 80 80 makes 0x110000, past the last
    // code point. Each comes back byte for byte.
    const std::vector<charset_case> cases = {
        {"ASCII and letters CP437 has", {"caf\xc3\xa9 \xc3\x9c"}, "caf\x82 \x9a"},
        {"box drawing", {"\xe2\x95\x94"}, "\xc9"},
        {"a character split between reads", {"a\xc3", "\xa9" "b", "\xe2\x95", "\x90"}, "a\x82" "b\xcd"},
        {"characters CP437 lacks are dropped", {"\xe2\x82\xac\xf0\x9f\x98\x80x"}, "x"},
        {"control pictures are not controls", {"\xe2\x98\xba\xe2\x8c\x82y"}, "y"},
        {"no UTF-8 kept as CP437: cut short, stray, overlong, surrogate, too large",
         {"\xc3" "A\xa9\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xfe" "B"},
         "\xc3" "A\xa9\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xfe" "B"},
        /* 0xE1 (a CP437 sharp s) begins a UTF-8 character: the key
         * after it shows it is none. */
        {"a CP437 terminal's letters", {"UT\x82" "b \x84\x94\x81\xe1\r"}, "UT\x82" "b \x84\x94\x81\xe1\r"},
        {"cut short by the next read", {"a\xe2\x95", "b", "\xc3", "\xc3\xa9"}, "a\xe2\x95" "b\xc3\x82"},
    };
    for (const charset_case &c : cases) {
        SCOPED_TRACE(c.name);
        open_memory_line("utf8");
        std::string got;
        for (const std::string &p : c.pieces) {
            line_mem_feed(p.data(), p.size());
            // Emptied after every piece, so that two pieces can't be joined in one read and the
            // split is really decoded across calls. In the last row the single byte b gives three
            // codes, the two held bytes and itself.
            got += take_all();
        }
        EXPECT_EQ(show_bytes(c.want), show_bytes(got));
    }
    line_mem_reset();
}

TEST(LineCharset, PurgeForgetsAHalfTypedCharacter)
{
    open_memory_line("utf8");
    line_mem_feed("\xc3", 1);
    EXPECT_EQ("", take_all());
    // Without the purge the held 0xC3 would join the 0xA9 fed next, and the result would be 0x82
    // and x.
    line_purge_input(0);
    line_mem_feed("\xa9x", 2);
    EXPECT_EQ("\xa9x", take_all()); /* the rest is no character: CP437 */
    line_mem_reset();
}

TEST(LineCharset, Cp437CallerGetsEveryByteUnchanged)
{
    // All 256 values, so NUL, ESC, 0xFF and the bytes that begin UTF-8 characters are covered in
    // both directions.
    std::string all;
    for (int b = 0; b < 256; b++)
        all += (char)b;
    open_memory_line("cp437");
    line_tx_buf(0, all.data(), all.size());
    EXPECT_EQ(all, sent_bytes());
    line_mem_feed(all.data(), all.size());
    EXPECT_EQ(all, take_all());
    line_mem_reset();
    EXPECT_EQ(LINE_CP437, line_charset()); /* a fresh program is CP437 again */
}

/* On a telnet line the commands come out first: a command between the
 * bytes of a character leaves the character whole. */
TEST(LineCharset, TelnetCommandsAreRemovedBeforeDecoding)
{
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    line_mem_reset();
    ASSERT_EQ(0, line_choose(("telnet:" + std::to_string(sv[0])).c_str()));
    ASSERT_EQ(0, line_choose_charset("utf8"));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
    const char typed[] = "\xc3\xff\xf1\xa9!";  /* IAC NOP inside the e acute */
    // Five bytes go out. The literal's closing NUL is left off, as it would arrive as one more
    // typed code.
    ASSERT_EQ((ssize_t)sizeof typed - 1, write(sv[1], typed, sizeof typed - 1));
    std::string got;
    // The bytes may not be readable at once, so this polls up to 100 times with a millisecond
    // between tries, and stops when both expected codes are there.
    for (int i = 0; i < 100 && got.size() < 2; i++) {
        got += take_all();
        if (got.size() < 2)
            usleep(1000);
    }
    EXPECT_EQ("\x82!", got);
    line_deinit(0);
    line_mem_reset();
    close(sv[0]); /* an inherited descriptor: the line leaves it open */
    close(sv[1]);
}

TEST(LineCharset, ChosenOnTheCommandLine)
{
    struct {
        std::vector<std::string> args;
        int result;
        enum line_charset set;
        int found_later = 0; /* auto: the kit finds the set */
    } cases[] = {
        {{"--charset", "utf8"}, 0, LINE_UTF8},
        {{"--charset=utf8"}, 0, LINE_UTF8},
        {{"--charset", "cp437"}, 0, LINE_CP437},
        {{"--charset", "auto"}, 0, LINE_CP437, 1},
        {{"--charset", "latin1"}, 1, LINE_CP437},
        {{"--charset"}, 1, LINE_CP437},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // An unknown name leaves the set and the auto flag as they were, so without this the
        // latin1 row would still see the flag set by the auto row before it.
        lcs_reset();
        std::vector<std::string> store = {"voxtrellan"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        // The pointers are taken only once store is complete, since a vector that grows moves its
        // strings and would leave earlier pointers dangling.
        std::vector<char *> argv;
        for (std::string &a : store)
            argv.push_back(a.data());
        // The closing null pointer follows the convention for argv and isn't counted in the argc
        // passed below.
        argv.push_back(nullptr);
        struct cmd_options opt;
        EXPECT_EQ(c.result, cmd_parse((int)store.size(), argv.data(), &opt));
        EXPECT_EQ(c.set, line_charset());
        EXPECT_EQ(c.found_later, line_charset_is_auto());
        if (c.result != 0) {
            EXPECT_STREQ("--charset wants cp437, utf8 or auto", opt.error);
        }
    }
    // The last row's choice must not reach the tests that run after this one.
    lcs_reset();
}

}  // namespace
