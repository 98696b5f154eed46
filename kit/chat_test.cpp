// The caller's page and the sysop's chat in scripted sessions: refused and
// empty pages, the ringing to the tick, breaking in during the ringing, the
// chat's word wrap, its colours, and what stays in force while it runs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/kernal_steps_test.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/process.h"
#include "testing/session.h"

namespace {

const std::string why = "                          Why would you like to chat?\n\r";
// The frame is 79 characters wide, 77 dashes between two brackets, and the blank on the next line
// is where the caller's reason begins.
const std::string plain_frame = "[" + std::string(77, '-') + "]\n\r ";
const std::string paging = "\n\rPaging Sysop for Chat.";
const std::string no_response = " No response.\n\r\n\r";
// This text and the one below also serve as the markers between which chat_with cuts out the chat
// itself.
const std::string before_chat = "\n\rSysop breaking in for chat...\n\r\n\r";
const std::string after_chat = "\n\rChat mode ended...\n\r\n\r";

// One ring is a bell and a dot, so the dots on the caller's screen count the rings.
std::string rings(int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += "\a.";
    return r;
}

/* The caller's output from the page's screen clear on. */
std::string from_clear(const std::string &out)
{
    // The last clear is the page's own; whatever od_init sent before it is dropped.
    size_t at = out.rfind('\x0c');
    return at == std::string::npos ? out : out.substr(at);
}

/* A page by a plain caller (no colour codes on the line); returns the
 * tick at which od_page returned. */
uint32_t run_page(session &s, const std::function<void()> &set = {})
{
    // Stays 0 if the program ends inside od_page, so a tick check then fails.
    uint32_t returned = 0;
    s.run_code([&] {
        od_init();
        // Runs between the start-up and the page, so a setting changed here is the one od_page
        // finds.
        if (set)
            set();
        od_page();
        returned = s.now();
    });
    return returned;
}

TEST(Page, RefusedWhenTheSysopIsNotAvailable)
{
    session s;
    s.door_sys("JOHN DOE", false);
    // The key at tick 10 answers "Press any key"; the page returns on that very tick.
    s.caller(10, "x");
    uint32_t returned = run_page(s, [] { od_control.od_okaytopage = 0; });
    EXPECT_EQ(10u, returned);
    EXPECT_EQ("\x0c\n\rI'm afraid the sysop is not available at this time.\n\r"
              "Press any key to continue...\n\r\n\r",
              from_clear(s.output()));
    // A refused page must not leave the sysop a request for chat.
    EXPECT_EQ(0, od_control.caller_wantchat);
}

TEST(Page, EnterAloneEndsThePageWithoutABell)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.caller(10, "\r");
    uint32_t returned = run_page(s);
    EXPECT_EQ(10u, returned);
    EXPECT_EQ("\x0c" + why + plain_frame + "\n\r", from_clear(s.output()));
    // Without a reason the page counts as withdrawn: no bell, no paging text and no request left
    // behind.
    EXPECT_EQ(0, od_control.caller_wantchat);
}

TEST(Page, AnsiCallerGetsALineDrawnFrame)
{
    session s;
    s.door_sys("JOHN DOE", true);
    s.caller(10, "\r");
    run_page(s);
    // 0xC4 is the horizontal line of the IBM PC character set; a plain caller gets dashes in its
    // place.
    std::string frame = "[" + std::string(77, '\xc4') + "]\n\r ";
    EXPECT_NE(std::string::npos, s.output().find(frame)) << show_bytes(s.output());
}

TEST(Page, RingsFifteenTimesASecondApartThenNoResponse)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.caller(10, "help me\r");
    uint32_t returned = run_page(s);
    // The reason is finished at tick 10 and 15 rings of 19 ticks follow, so the page returns at
    // tick 295.
    EXPECT_EQ(10u + 15u * 19u, returned);
    EXPECT_EQ("\x0c" + why + plain_frame + "help me\n\r" + paging + rings(15) + no_response,
              from_clear(s.output()));
    // The request outlives an unanswered page, so the sysop can still see that the caller wanted
    // to chat.
    EXPECT_EQ(1, od_control.caller_wantchat);
}

TEST(Page, OneRingLastsMoreThan18Ticks)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.caller(10, "why\r");
    uint32_t returned = run_page(s, [] { od_control.od_page_len = 1; });
    // A ring ends only when more than 18 ticks have passed, which makes 19: the page returns at
    // tick 29.
    EXPECT_EQ(10u + 19u, returned);
}

TEST(Page, NoRingsAtPageLengthZero)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.caller(10, "why\r");
    uint32_t returned = run_page(s, [] { od_control.od_page_len = 0; });
    EXPECT_EQ(10u, returned);
    std::string out = from_clear(s.output());
    EXPECT_EQ(paging + no_response, out.substr(out.size() - paging.size() - no_response.size()));
    // The request comes from the reason given and not from the ringing, so it is set even with no
    // rings.
    EXPECT_EQ(1, od_control.caller_wantchat);
}

TEST(Page, ChatKeyDuringTheRingingStartsTheChatAndEndsThePage)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.caller(10, "why\r");
    // Rings start at ticks 10, 29 and 48, so three have sounded when the sysop breaks in at tick
    // 50. The next would be due at tick 67, after the chat ends at 60.
    s.sysop(50, KBD_ALT_C);
    s.sysop(60, KBD_ESC);
    uint32_t returned = run_page(s);
    std::string out = from_clear(s.output());
    std::string tail = paging + rings(3) + before_chat + after_chat + rings(1);
    // Keeps the subtraction in the next check from wrapping round when the output is shorter than
    // the expected tail.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(show_bytes(tail), show_bytes(out.substr(out.size() - tail.size())));
    EXPECT_EQ(std::string::npos, out.find("No response"));
    // Starting the chat answers the request, so it is cleared and "No response" is left out.
    EXPECT_EQ(0, od_control.caller_wantchat);
    EXPECT_EQ(60u, returned); /* the ring after the chat follows it at once */
}

/* A chat by a plain caller: the sysop breaks in at tick 5, the caller types
 * one character a tick from tick 10 on (the input buffer holds only 63),
 * and the sysop ends the chat with Esc after that. Returns what the caller
 * saw during the chat. */
std::string chat_with(session &s, const std::string &typed)
{
    s.door_sys("JOHN DOE", false);
    s.sysop(5, KBD_ALT_C);
    uint32_t at = 10;
    for (char c : typed)
        s.caller(at++, std::string(1, c));
    // Five ticks after the last character, so everything typed has been handled before the chat
    // ends.
    s.sysop(at + 5, KBD_ESC);
    s.run_code([&] {
        od_init();
        // Goes on past the Esc, so the closing text is sent before the code returns.
        passes_until(s, at + 10);
    });
    std::string out = s.output();
    size_t from = out.find(before_chat);
    size_t to = out.find(after_chat);
    // Returns the whole output behind a label, so a chat that never started or ended fails the
    // comparison and shows why.
    if (from == std::string::npos || to == std::string::npos)
        return "no chat: " + out;
    return out.substr(from + before_chat.size(), to - from - before_chat.size());
}

struct wrap_case {
    const char *name;
    std::string typed, shown;
};

TEST(Chat, WordWrapAtThe76thCharacter)
{
    std::string bs5(5, '\b'), blank5(5, ' ');
    std::vector<wrap_case> cases = {
        {"75 letters then one more", std::string(75, 'a') + "bc",
         std::string(75, 'a') + "b\n\rc"},
        {"hello as the 76th character, then a one-letter word at the next 76th",
         std::string(70, 'x') + " hello " + std::string(68, 'k') + " mn",
         std::string(70, 'x') + " hello" + bs5 + blank5 + "\n\rhello " + std::string(68, 'k') +
             " m\b \n\rmn"},
        {"a blank as the 76th character", std::string(75, 'a') + " b",
         std::string(75, 'a') + " \n\rb"},
        {"enter starts a new line", "ab\rcd", "ab\n\rcd"},
        {"backspace", "ab\bc", "ab\b \bc"},
        {"the caller's DEL is backspace", "ab\x7f" "c", "ab\b \bc"},
        {"backspace across a blank shortens the line", "a \b\b" + std::string(75, 'z') + "y",
         "a \b \b\b \b" + std::string(75, 'z') + "y\n\r"},
        {"control codes, high bytes and the caller's Esc are ignored", "a\x1b\x01\x80\xff" "b",
         "ab"},
    };
    for (const wrap_case &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = fork();
        if (pid == 0) {
            /* Each chat starts from a fresh kit, as a door does. The
             * session ends (its directory goes) before _exit, which runs
             * no destructor. */
            bool same;
            {
                session s;
                std::string shown = chat_with(s, c.typed);
                same = shown == c.shown;
                if (!same)
                    fprintf(stderr, "shown:    %s\nexpected: %s\n", show_bytes(shown).c_str(),
                            show_bytes(c.shown).c_str());
            }
            _exit(same ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(Chat, WordWrapOfALongWordMovesItWhole)
{
    session s;
    std::string typed = std::string(70, 'x') + " hello";
    // The o is the 76th character, so the word is echoed whole, wiped with five backspaces and
    // five blanks, and written again on the next line.
    EXPECT_EQ(show_bytes(std::string(70, 'x') + " hello\b\b\b\b\b     \n\rhello"),
              show_bytes(chat_with(s, typed)));
}

// The kit's chat hooks are plain functions without arguments, so they can report only through a
// global.
std::vector<std::string> chat_log;
void log_before_chat() { chat_log.push_back("before"); }
void log_after_chat() { chat_log.push_back("after"); }

TEST(Chat, ColourFollowsTheSideThatTypedLast)
{
    session s;
    s.door_sys("JOHN DOE", true);
    s.sysop(5, KBD_ALT_C);
    // Sysop, caller and sysop again type in turn, so the colour has to change twice within one
    // word.
    s.sysop_text(10, "S");
    s.caller(12, "c");
    s.sysop_text(14, "T");
    s.sysop(20, KBD_ALT_C); /* the chat key again ends it */
    // The log is global and would keep entries from an earlier run in the same process.
    chat_log.clear();
    std::string row_text, row_attrs;
    uint32_t ended = 0;
    s.run_code([&] {
        od_init();
        od_control.od_cbefore_chat = log_before_chat;
        od_control.od_cafter_chat = log_after_chat;
        passes_until(s, 30, [&] {
            // Checked on each pass and set once, so it holds the first tick at which the chat was
            // over and both hooks had run.
            if (!ended && !sys.in_chat && chat_log.size() == 2)
                ended = s.now();
        });
        // The row depends on what was printed before, so all 23 are searched. Finding the three
        // letters side by side also shows that the colour changes add nothing between them.
        for (int y = 1; y <= 23; y++) {
            size_t at = s.row(y).find("ScT");
            if (at != std::string::npos) {
                row_text = s.row(y).substr(at, 3);
                row_attrs = s.attrs(y).substr(at, 3);
            }
        }
    });
    EXPECT_EQ("ScT", row_text);
    // One attribute for each character: 0x0C where the sysop typed and 0x0F where the caller did.
    EXPECT_EQ("\x0c\x0f\x0c", row_attrs);
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), chat_log);
    EXPECT_EQ(20u, ended);
}

TEST(Chat, MinutesStandStillButInactivityEndsTheChat)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.sysop(5, KBD_ALT_C);
    int limit_before = 0;
    int code = s.run_code([&] {
        od_init();
        limit_before = od_control.caller_timelimit;
        // Only an upper bound; the inactivity limit ends the program long before it.
        passes_until(s, 100000);
    });
    EXPECT_EQ(4, code);
    // More than 3600 ticks without a key must pass, counted from the sysop's key at tick 5, so the
    // call ends at tick 3606.
    EXPECT_EQ(5u + 3601u, s.now());
    // That is over three minutes at about 18 ticks a second, so a clock still running would have
    // lowered the limit.
    EXPECT_EQ(limit_before, od_control.caller_timelimit);
    // Still set, because the program ended from inside the chat and not after it.
    EXPECT_EQ(1, sys.in_chat);
    std::string out = s.output();
    EXPECT_NE(std::string::npos, out.find("Inactivity timeout in 5 seconds..."));
}

TEST(Chat, CarrierLossEndsTheCallDuringAChat)
{
    session s;
    s.door_sys("JOHN DOE", false);
    s.sysop(5, KBD_ALT_C);
    s.drop_carrier(40);
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 100000);
    });
    EXPECT_EQ(1, code);
    // The call ends on the tick the carrier drops; the chat does not have to be closed first.
    EXPECT_EQ(40u, s.now());
}

TEST(Chat, BeginningAChatClearsWantChatAndEndsWithColourOne)
{
    session s;
    s.door_sys("JOHN DOE", true);
    s.sysop(5, KBD_ALT_C);
    // The caller types last, which leaves 0x0F in force. Finding 0x0C afterwards therefore shows
    // that ending the chat sets the colour itself.
    s.caller(10, "c");
    s.sysop(20, KBD_ESC);
    unsigned char attr_after = 0;
    s.run_code([&] {
        od_init();
        od_control.caller_wantchat = 1;
        // A null text is skipped, so the chat starts and ends without its two announcements.
        od_control.od_before_chat = nullptr;
        od_control.od_after_chat = nullptr;
        passes_until(s, 30);
        // Read inside the run, before the code returns and the session ends.
        attr_after = scr_attr();
    });
    EXPECT_EQ(0, od_control.caller_wantchat);
    EXPECT_EQ(0x0C, attr_after);
    EXPECT_EQ(std::string::npos, s.output().find("Sysop breaking in"));
    EXPECT_EQ(std::string::npos, s.output().find("Chat mode ended"));
}

/* The built door pages on the real clock: its rings come a second apart
 * from real waits. Two rings show that; the whole page, fifteen rings and
 * "No response.", is timed on the virtual clock above, so the caller here
 * hangs up during the ringing, which ends the call as a lost carrier. */
TEST(PageEndToEnd, CallerPagesHearsTheRingsAndHangsUp)
{
    session s; /* only for its scratch directory and drop file */
    s.door_sys("JOHN DOE", true, 45);
    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "stdio", "--console", "none", s.dir}, LINK_PTY));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
    p.send(" ");
    ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
    p.send("P");
    ASSERT_TRUE(p.read_until("Why would you like to chat?")) << show_bytes(p.transcript);
    p.send("just saying hello\r");
    ASSERT_TRUE(p.read_until("Paging Sysop for Chat." + rings(2))) << show_bytes(p.transcript);
    close(p.fd);
    p.fd = -1;
    EXPECT_EQ(1, p.wait_exit());
    EXPECT_EQ(std::string::npos, p.transcript.find(no_response)) << show_bytes(p.transcript);
}

} // namespace
