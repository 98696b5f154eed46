// --charset auto: the kit asks the caller's terminal where its cursor is
// after a character that is one column in UTF-8 and two in CP437, and
// takes the set from the answer. The terminals are libvterm, which
// answers a cursor position request itself: fed the bytes as received (a
// UTF-8 terminal) or with each byte a CP437 glyph (a CP437 terminal).
#include <gtest/gtest.h>

#include <string>

#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "platform/line/line_charset.h"
#include "testing/session.h"
#include "testing/vterm_screen.h"

namespace {

enum terminal_kind { UTF8_TERMINAL, CP437_TERMINAL, SILENT_TERMINAL };

/* The screen of a terminal of that kind after the bytes received. */
void show_on(vterm_screen &v, terminal_kind kind, const std::string &received)
{
    v.write(kind == CP437_TERMINAL ? cp437_as_utf8(received) : received);
}

/* What the terminal sends back for the bytes received: libvterm's own
 * answers; a silent terminal sends none. */
std::string answer(terminal_kind kind, const std::string &received)
{
    if (kind == SILENT_TERMINAL)
        return "";
    vterm_screen v;
    show_on(v, kind, received);
    char out[64];
    size_t n = vterm_output_read(v.vt, out, sizeof out);
    return std::string(out, n);
}

struct probe_result {
    enum line_charset set;
    uint32_t ticks;   /* that start-up took */
    std::string keys; /* in the input buffer after it */
    std::string sent;
};

/* Start-up for an ANSI (or plain) caller whose terminal is of the kind
 * given, with keys typed before its answer comes and after. */
probe_result start_up(terminal_kind kind, bool ansi, const std::string &before = "",
                      const std::string &after = "", const char *charset = "auto")
{
    forget_program();
    session s;
    s.charset = charset;
    s.door_sys("JOHN DOE", ansi);
    if (!before.empty())
        s.caller(0, before);
    s.terminal_answers(2, [kind](const std::string &received) { return answer(kind, received); });
    if (!after.empty())
        s.caller(2, after);
    probe_result r{};
    s.run_code([&] {
        od_init();
        r.set = line_charset();
        r.ticks = s.now();
        while (io.b_head != io.b_tail)
            r.keys += (char)get_char();
    });
    r.sent = s.output();
    return r;
}

} // namespace

TEST(CharsetProbe, TerminalsAnswerTellTheSet)
{
    struct {
        const char *name;
        terminal_kind kind;
        const char *reply; /* to the question alone */
        enum line_charset set;
    } cases[] = {
        {"a UTF-8 terminal", UTF8_TERMINAL, "\x1b[1;2R", LINE_UTF8},
        {"a CP437 terminal", CP437_TERMINAL, "\x1b[1;3R", LINE_CP437},
        {"a terminal that never answers", SILENT_TERMINAL, "", LINE_CP437},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show_bytes(c.reply), show_bytes(answer(c.kind, "\r\xc3\xa9\x1b[6n")));
        probe_result r = start_up(c.kind, true);
        EXPECT_EQ(c.set, r.set);
        EXPECT_EQ("", r.keys);
        /* The question is asked first, before anything else is sent. */
        EXPECT_EQ(0u, r.sent.find("\r\xc3\xa9\x1b[6n\r  \r")) << show_bytes(r.sent);
        /* Nothing of it is left on the terminal: the cursor is home, the
         * first row blank. */
        vterm_screen v;
        show_on(v, c.kind, r.sent);
        int x, y;
        v.cursor(&x, &y);
        EXPECT_EQ(1, x);
        EXPECT_EQ(1, y);
        EXPECT_EQ(0x20u, v.code_point(1, 1));
        EXPECT_EQ(0x20u, v.code_point(2, 1));
    }
}

/* An answer comes at once; none within the second, at the second. */
TEST(CharsetProbe, SilentTerminalIsWaitedForOneSecond)
{
    EXPECT_EQ(2u, start_up(UTF8_TERMINAL, true).ticks);
    uint32_t ticks = start_up(SILENT_TERMINAL, true).ticks;
    EXPECT_GE(ticks, (uint32_t)CLK_TICKS_SECOND);
    EXPECT_LE(ticks, (uint32_t)CLK_TICKS_SECOND + 1);
}

/* Keys typed before the answer and with it stay, in order, without the
 * answer; typed in UTF-8 they are taken as UTF-8 too. */
TEST(CharsetProbe, KeysTypedMeanwhileAreKept)
{
    probe_result r = start_up(UTF8_TERMINAL, true, "ab\xc3\xa9", "cd");
    EXPECT_EQ(LINE_UTF8, r.set);
    EXPECT_EQ(show_bytes("ab\x82" "cd"), show_bytes(r.keys));
    r = start_up(CP437_TERMINAL, true, "\x1b[A", "x");
    EXPECT_EQ(LINE_CP437, r.set);
    EXPECT_EQ(show_bytes("\x1b[Ax"), show_bytes(r.keys));
    r = start_up(SILENT_TERMINAL, true, "vx");
    EXPECT_EQ(LINE_CP437, r.set);
    EXPECT_EQ("vx", r.keys);
}

/* No question for a caller without ANSI, or with the set given. */
TEST(CharsetProbe, NotAskedWithoutAnsiOrWithTheSetGiven)
{
    struct {
        const char *name;
        bool ansi;
        const char *charset;
        enum line_charset set;
    } cases[] = {
        {"auto, no ANSI", false, "auto", LINE_CP437},
        {"cp437", true, "cp437", LINE_CP437},
        {"utf8", true, "utf8", LINE_UTF8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe_result r = start_up(UTF8_TERMINAL, c.ansi, "k", "", c.charset);
        EXPECT_EQ(c.set, r.set);
        EXPECT_EQ(std::string::npos, r.sent.find("\x1b[6n")) << show_bytes(r.sent);
        EXPECT_EQ(0u, r.ticks);
        EXPECT_EQ("", r.keys); /* the key is typed, but still on the line */
    }
}
