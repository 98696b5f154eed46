// Text file display: which file is shown, the page prompt and its answers,
// long lines, zero bytes, and the emulator's fresh start with every file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "kit/od_emu.h"
#include "kit/od_kit.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"
#include "testing/session.h"

using namespace std::string_literals;

namespace {

const std::string prompt = "Continue? [Y/n/=]";

/* What erases the prompt: backspace, space, backspace per character. */
std::string erase()
{
    std::string e;
    for (int i = 0; i < 17; i++)
        e += "\b \b";
    return e;
}

/* Lines "L01\r\n" to "Lnn\r\n", from first to last. */
std::string lines(int first, int last)
{
    std::string text;
    char buf[16];
    for (int i = first; i <= last; i++) {
        snprintf(buf, sizeof buf, "L%02d\r\n", i);
        text += buf;
    }
    return text;
}

/* Starts the kit for a remote caller without page pauses. */
void start(int avatar, int ansi)
{
    od_init();
    od_control.od_avatar = (signed char)avatar;
    od_control.caller_ansi = (signed char)ansi;
    od_control.od_extended_info = 1;
    od_control.user_attribute = 0x02;
}

/* Pausing as a caller who wants it, screens of the given length. */
void pausing(int screen_length)
{
    od_control.od_extended_info = 0;
    od_control.user_attribute = 0x06;
    od_control.user_screen_length = (uint16_t)screen_length;
}

} // namespace

TEST(SendFile, ChoosesTheRichestFileTheTerminalShows)
{
    struct {
        const char *name;
        int avatar, ansi;
        const char *open; /* what od_send_file is given */
        std::vector<std::string> files;
        int result;
        std::string shown;
    } cases[] = {
        {"avatar takes avt", 1, 0, "A", {"A.AVT", "A.ANS", "A.ASC"}, 1, "A.AVT"},
        {"avatar falls back to ans", 1, 1, "B", {"B.ANS", "B.ASC"}, 1, "B.ANS"},
        {"avatar falls back to asc", 1, 0, "C", {"C.ASC"}, 1, "C.ASC"},
        {"ansi skips avt", 0, 1, "D", {"D.AVT", "D.ANS", "D.ASC"}, 1, "D.ANS"},
        {"ansi without ans or asc", 0, 1, "E", {"E.AVT"}, 0, ""},
        {"plain takes only asc", 0, 0, "F", {"F.AVT", "F.ANS", "F.ASC"}, 1, "F.ASC"},
        {"plain without asc", 0, 0, "G", {"G.ANS"}, 0, ""},
        {"completed name in any case", 0, 1, "menu", {"Menu.ans"}, 1, "Menu.ans"},
        {"name with extension unchanged", 1, 1, "H.TXT", {"H.TXT", "H.TXT.AVT"}, 1, "H.TXT"},
        {"given extension in any case", 0, 0, "I.Txt", {"i.txt"}, 1, "i.txt"},
        {"full stop in a directory", 1, 0, "d.ir/J", {"d.ir/J", "d.ir/J.AVT"}, 1, "d.ir/J"},
        {"nothing there", 1, 1, "K", {}, 0, ""},
    };
    session s;
    for (const auto &c : cases)
        for (const std::string &f : c.files)
            s.write_file(f, "this is " + f + "\r\n");
    s.door_sys();
    s.run_code([&] {
        start(0, 0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            start(c.avatar, c.ansi);
            int result = -1;
            std::string out = sent([&] { result = od_send_file(c.open); });
            EXPECT_EQ(c.result, result);
            EXPECT_EQ(c.result ? "this is " + c.shown + "\r\n" : "", out);
        }
    });
}

// A FIFO under a screen's name would hold the call until someone wrote to
// it; it is passed over as a file that is not there. Here someone is ready
// to write to it, so a display that opened it would show what came.
TEST(SendFile, FifoUnderAScreensNameIsPassedOver)
{
    session s;
    s.write_file("Q.ASC", "plain\r\n");
    const std::string fifo = s.dir + "/Q.ANS";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY); /* until a reader comes */
        if (fd >= 0) {
            (void)!write(fd, "fifo\r\n", 6);
            close(fd);
        }
    });
    s.door_sys();
    s.run_code([&] {
        start(0, 1);
        int result = -1;
        EXPECT_EQ("plain\r\n", sent([&] { result = od_send_file("Q"); }));
        EXPECT_EQ(1, result);
        EXPECT_EQ("", sent([&] { result = od_send_file("Q.ANS"); }));
        EXPECT_EQ(0, result);
    });
    int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(release);
}

TEST(SendFile, PagePromptAnswers)
{
    struct {
        const char *name;
        const char *answers;
        int extended_info, user_attribute;
        std::string shown;
    } cases[] = {
        {"y", "yy", 0, 0x06, lines(1, 21) + prompt + erase() + lines(22, 43) + prompt + erase() + lines(44, 50)},
        {"Y", "YY", 0, 0x06, lines(1, 21) + prompt + erase() + lines(22, 43) + prompt + erase() + lines(44, 50)},
        {"enter", "\r\r", 0, 0x06, lines(1, 21) + prompt + erase() + lines(22, 43) + prompt + erase() + lines(44, 50)},
        {"other keys ignored", "x?y! Y", 0, 0x06,
         lines(1, 21) + prompt + erase() + lines(22, 43) + prompt + erase() + lines(44, 50)},
        {"= stops prompting", "=", 0, 0x06, lines(1, 21) + prompt + erase() + lines(22, 50)},
        {"= with extended info", "=", 1, 0x06, lines(1, 21) + prompt + erase() + lines(22, 50)},
        {"n", "n", 0, 0x06, lines(1, 21) + prompt},
        {"N", "N", 0, 0x06, lines(1, 21) + prompt},
        {"s", "s", 0, 0x06, lines(1, 21) + prompt},
        {"S after y", "yS", 0, 0x06, lines(1, 21) + prompt + erase() + lines(22, 43) + prompt},
        {"caller wants no pauses", "", 1, 0x02, lines(1, 50)},
        {"no extended info: pauses anyway", "yy", 0, 0x02,
         lines(1, 21) + prompt + erase() + lines(22, 43) + prompt + erase() + lines(44, 50)},
    };
    session s;
    s.write_file("PAGES.ASC", lines(1, 50));
    s.door_sys();
    uint32_t tick = 10;
    for (const auto &c : cases) {
        if (*c.answers)
            s.caller(tick, c.answers);
        tick += 10;
    }
    s.run_code([&] {
        start(0, 0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            od_control.user_screen_length = 23;
            od_control.od_extended_info = (signed char)c.extended_info;
            od_control.user_attribute = (signed char)c.user_attribute;
            int result = -1;
            std::string out = sent([&] { result = od_send_file("PAGES"); });
            EXPECT_EQ(1, result);
            EXPECT_EQ(show_bytes(c.shown), show_bytes(out));
        }
    });
}

TEST(SendFile, ShortScreensPromptBeforeEveryLine)
{
    const int lengths[] = {0, 1, 2};
    session s;
    s.write_file("T.ASC", lines(1, 3));
    s.door_sys();
    uint32_t tick = 10;
    for (int i = 0; i < 3; i++, tick += 10)
        s.caller(tick, "yyy");
    s.run_code([&] {
        start(0, 0);
        for (int len : lengths) {
            SCOPED_TRACE(len);
            pausing(len);
            std::string each = prompt + erase();
            EXPECT_EQ(show_bytes(each + lines(1, 1) + each + lines(2, 2) + each + lines(3, 3)),
                      show_bytes(sent([] { od_send_file("T"); })));
        }
    });
}

TEST(SendFile, LongScreenActsAs128)
{
    session s;
    s.write_file("LONG.ASC", lines(1, 99) + lines(1, 99));
    s.door_sys();
    s.caller(10, "n");
    s.run_code([&] {
        start(0, 0);
        pausing(300);
        EXPECT_EQ(show_bytes(lines(1, 99) + lines(1, 27) + prompt),
                  show_bytes(sent([] { od_send_file("LONG"); })));
    });
}

TEST(SendFile, LongLinesComeInPiecesOf255)
{
    session s;
    s.write_file("WIDE.ASC", std::string(600, 'a') + "\n");
    s.door_sys();
    s.caller(10, "y");
    s.run_code([&] {
        start(0, 0);
        pausing(3); /* a prompt before the second line */
        EXPECT_EQ(std::string(255, 'a') + prompt + erase() + std::string(255, 'a') + std::string(90, 'a') + "\n",
                  sent([] { od_send_file("WIDE"); }));
    });
}

/* A form feed in a file clears the screen, as od_clr_scr does: an ANSI
 * caller gets the clear of today's terminals after it. A form feed that
 * is an AVATAR command's argument (attribute 0x0C) is no clear. */
TEST(SendFile, FormFeedClearsAsTheKitsClearDoes)
{
    struct {
        const char *name;
        int avatar, ansi;
        std::string file, bytes;
    } cases[] = {
        {"ansi", 0, 1, "gone\x0ckept\r\n", "gone\x0c\x1b[2J\x1b[Hkept\r\n"},
        {"plain", 0, 0, "gone\x0ckept\r\n", "gone\x0ckept\r\n"},
        {"ansi, an argument", 0, 1, "\x16\x01\x0ckept\r\n", "\x16\x01\x0ckept\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session s;
        s.write_file("FF.ASC", c.file);
        s.door_sys();
        s.run_code([&] {
            start(c.avatar, c.ansi);
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([] { od_send_file("FF"); })));
            /* Byte by byte, the same. */
            EXPECT_EQ(show_bytes(c.bytes), show_bytes(sent([&] {
                          for (char b : c.file)
                              od_emulate(b);
                      })));
        });
        EXPECT_EQ("kept ", s.row(1).substr(0, 5));
    }
}

TEST(SendFile, BytesReachTheEmulatorUpToAZero)
{
    session s;
    s.write_file("Z.ASC", "ab\0cd\r\nef\x1ag\r\nh\n"s);
    s.door_sys();
    s.run_code([&] {
        start(0, 0);
        scr_clear_window();
        EXPECT_EQ(show_bytes("abef\x1ag\r\nh\n"), show_bytes(sent([] { od_send_file("Z"); })));
    });
    /* The cut line's end never came: the next line goes on beside it. */
    EXPECT_EQ("abef\x1ag ", s.row(1).substr(0, 7));
    EXPECT_EQ("h ", s.row(2).substr(0, 2));
}

TEST(SendFile, EmulatorStartsAfreshWithEveryFile)
{
    session s;
    /* The first file ends inside a character repeat; the second file's
     * bytes are text, not the rest of that command. */
    s.write_file("ONE.AVT", "X\x19");
    s.write_file("TWO.AVT", "AB");
    s.door_sys();
    s.run_code([&] {
        start(1, 0);
        scr_clear_window();
        EXPECT_EQ(1, od_send_file("ONE"));
        EXPECT_EQ(1, od_send_file("TWO"));
    });
    EXPECT_EQ("XAB ", s.row(1).substr(0, 4));
    EXPECT_EQ("X\x19" "AB", s.output().substr(s.output().size() - 4));
}

/* The sysop breaks in while the caller sits at the page prompt, and the
 * chat's hook shows a file of its own: the line read before the prompt is
 * still the one shown after it. */
TEST(SendFile, FileShownByAChatAtThePromptLeavesTheLine)
{
    session s;
    s.write_file("OUTER.ASC", lines(1, 3));
    s.write_file("INNER.ASC", "inner\r\n");
    s.door_sys("JOHN DOE", false);
    s.sysop(10, KBD_ALT_C); /* chat */
    s.sysop(20, KBD_ESC); /* Esc ends it */
    s.caller(30, "y");
    std::string out;
    s.run_code([&] {
        start(0, 0);
        pausing(3);
        od_control.key_chat = KBD_ALT_C;
        od_control.od_cbefore_chat = [] { od_send_file("INNER"); };
        out = sent([] { od_send_file("OUTER"); });
    });
    const std::string ended = "Chat mode ended...\n\r\n\r";
    size_t at = out.find(ended);
    ASSERT_NE(std::string::npos, at) << show_bytes(out);
    EXPECT_EQ(show_bytes(lines(1, 1) + prompt), show_bytes(out.substr(0, lines(1, 1).size() + prompt.size())));
    EXPECT_NE(std::string::npos, out.find("inner\r\n"));
    EXPECT_EQ(show_bytes(erase() + lines(2, 3)),
              show_bytes(out.substr(at + ended.size())));
}

TEST(SendFile, LocalCallShowsFileAndPromptOnlyOnTheScreen)
{
    session s;
    s.write_file("LOC.ASC", lines(1, 3));
    s.dorinfo_local();
    s.sysop_text(10, "n");
    s.run_code([&] {
        od_init();
        od_control.od_extended_info = 0;
        od_control.user_attribute = 0x06;
        od_control.user_screen_length = 4;
        scr_clear_window();
        EXPECT_EQ(1, od_send_file("LOC"));
    });
    EXPECT_EQ("", s.output());
    EXPECT_EQ(0, line_calls()->tx);
    EXPECT_EQ("L01", s.row(1).substr(0, 3));
    EXPECT_EQ("L02", s.row(2).substr(0, 3));
    EXPECT_EQ(prompt, s.row(3).substr(0, 17));
}
