// Two calls to the built door, one after the other on the same poll file,
// each caller on a socket as a board hands it over.
#include <gtest/gtest.h>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* A call in progress: each step sends keys and reads until the door
 * shows what should come next. */
struct call {
    door_process p;
    std::string all; /* everything the caller received */

    bool start(const std::string &dir)
    {
        return p.start(dir, {"--line", "fd:3", "--console", "none", dir}, LINK_SOCKET);
    }
    /* Sends keys, then reads until expect; the text read is in screen(). */
    bool step(const std::string &keys, const std::string &expect)
    {
        all += p.transcript;
        return p.step(keys, expect);
    }
    const std::string &screen() const { return p.transcript; }
};

TEST(BoothEndToEnd, QuestionWrittenInOneCallIsVotedOnInTheNext)
{
    session s; /* only for its scratch directory and drop files */

    {
        s.door_sys("ALICE SMITH", true, 50);
        call c;
        ASSERT_TRUE(c.start(s.dir));
        ASSERT_TRUE(c.step("", "[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(c.screen());
        ASSERT_TRUE(c.step(" ", "Make Selection: (50 mins)")) << show_bytes(c.screen());
        ASSERT_TRUE(c.step("A", "TOPIC of your question?\n\r > "));
        ASSERT_TRUE(c.step("Pets\r", "What is your question?\n\r > "));
        ASSERT_TRUE(c.step("Cats or dogs?\r", "  1> "));
        ASSERT_TRUE(c.step("Cats\r", "  2> "));
        ASSERT_TRUE(c.step("Dogs\r", "  3> "));
        ASSERT_TRUE(c.step("Fish\r", "  4> "));
        ASSERT_TRUE(c.step("\r", "Do you want to save this question? (Y/N) "));
        ASSERT_TRUE(c.step("Y", "Make Selection:"));
        ASSERT_TRUE(c.step("V", "return to the MAIN MENU: "));
        ASSERT_NE(std::string::npos, c.screen().find("    1.) Pets\n\r"));
        ASSERT_TRUE(c.step("1\r", "or [ENTER] to Skip: "));
        ASSERT_TRUE(c.step("1\r", "Press any key to continue..."));
        EXPECT_NE(std::string::npos, c.screen().find("  1    100%   Cats")) << show_bytes(c.screen());
        ASSERT_TRUE(c.step(" ", "return to the MAIN MENU: "));
        ASSERT_TRUE(c.step("\r", "Make Selection:"));
        c.p.send("X");
        EXPECT_EQ(10, c.p.wait_exit()) << show_bytes(c.p.transcript);
    }
    std::string first = s.read_file("kelvo.dat");
    ASSERT_EQ((size_t)POLL_SIZE, first.size());
    EXPECT_EQ(1, poll_from(first)->num_questions);

    {
        s.door_sys("BOB JONES", false, 40);
        call c;
        ASSERT_TRUE(c.start(s.dir));
        ASSERT_TRUE(c.step("", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
        ASSERT_TRUE(c.step(" ", "Make Selection: (40 mins)"));
        ASSERT_TRUE(c.step("V", "return to the MAIN MENU: "));
        ASSERT_NE(std::string::npos, c.screen().find("    1.) Pets\n\r")) << show_bytes(c.screen());
        ASSERT_TRUE(c.step("1\r", "or [ENTER] to Skip: "));
        EXPECT_NE(std::string::npos,
                  c.screen().find("Cats or dogs?\n\r     1.) Cats\n\r     2.) Dogs\n\r     3.) Fish\n\r"));
        ASSERT_TRUE(c.step("2\r", "Press any key to continue..."));
        EXPECT_NE(std::string::npos,
                  c.screen().find("Pets\n\r(Created by: Alice Smith)\n\r"
                                  "  1     50%   Cats\n\r  1     50%   Dogs\n\r  0      0%   Fish\n\r"))
            << show_bytes(c.screen());
        ASSERT_TRUE(c.step(" ", "return to the MAIN MENU: "));
        ASSERT_TRUE(c.step("\r", "Make Selection:"));
        c.p.send("x");
        EXPECT_EQ(10, c.p.wait_exit()) << show_bytes(c.p.transcript);
    }
    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(2, p->num_users);
    EXPECT_EQ(2, p->total_votes[0]);
    EXPECT_EQ(1, p->voted[0][0]);
    EXPECT_EQ(1, p->voted[1][0]);
}

} // namespace
