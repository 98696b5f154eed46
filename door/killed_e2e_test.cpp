// The built door killed as boards kill doors: SIGKILL the moment a screen
// has shown the caller a change as done, SIGKILL a moment after the
// caller hung up (WWIV's socket modes), and a hang-up or SIGTERM while a
// save waits for the lock another node holds. Whatever the caller was
// shown as done is in the poll file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/booth_fixtures.h"
#include "platform/files/filelock.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

using steps = std::vector<std::pair<std::string, std::string>>;

::testing::AssertionResult walk(door_process &p, const steps &script)
{
    for (const auto &st : script)
        if (!p.step(st.first, st.second))
            return ::testing::AssertionFailure() << "no \"" << st.second << "\" after \""
                                                 << show_bytes(st.first)
                                                 << "\": " << show_bytes(p.transcript);
    return ::testing::AssertionSuccess();
}

void kill_now(door_process &p)
{
    ASSERT_EQ(0, kill(p.pid, SIGKILL));
    EXPECT_EQ(-1, p.wait_exit());
}

struct confirmed_case {
    const char *name;
    steps script;                                 /* from the menu to the confirming screen */
    std::function<void(const poll_data &)> check; /* the change, in the file */
};

void PrintTo(const confirmed_case &c, std::ostream *os)
{
    *os << c.name;
}

class KilledAfter : public ::testing::TestWithParam<confirmed_case> {};

TEST_P(KilledAfter, TheScreenThatShowedTheChangeDoneKeepsIt)
{
    const confirmed_case &c = GetParam();
    session s; /* only for its scratch directory and files */
    s.door_sys("JOHN DOE", false, 30);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));

    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--sysop", "John Doe", s.dir}, LINK_SOCKET));
    ASSERT_TRUE(walk(p, {{"", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"}, {" ", "Make Selection:"}}));
    ASSERT_TRUE(walk(p, c.script));
    kill_now(p);
    auto poll = poll_from(s.read_file("kelvo.dat"));
    c.check(*poll);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KilledAfter,
    ::testing::Values(
        confirmed_case{"ResultsAfterAVote",
                       {{"V", "return to the MAIN MENU: "},
                        {"1\r", "or [ENTER] to Skip: "},
                        {"3\r", "Press any key to continue..."}},
                       [](const poll_data &p) {
                           EXPECT_EQ(1, p.votes[0][2]);
                           EXPECT_EQ(1, p.voted[poll_find_voter(&p, "John Doe")][0]);
                       }},
        confirmed_case{"ResultsAfterAWrittenInAnswer",
                       {{"V", "return to the MAIN MENU: "},
                        {"1\r", "or [ENTER] to Skip: "},
                        {"O\r", "What is your [OTHER] answer?"},
                        {"Hamster\r", "Press any key to continue..."}},
                       [](const poll_data &p) {
                           ASSERT_EQ(4, p.quest_num_ans[0]);
                           EXPECT_STREQ("Hamster", p.quest_answers[0][3]);
                           EXPECT_EQ(1, p.votes[0][3]);
                       }},
        confirmed_case{"MenuAfterASavedQuestion",
                       {{"A", "TOPIC of your question?"},
                        {"Tea\r", "What is your question?"},
                        {"Tea or coffee?\r", "possible answers"},
                        {"Tea\r", " 2> "},
                        {"Coffee\r", " 3> "},
                        {"\r", "(Y/N) "},
                        {"Y", "Make Selection:"}},
                       [](const poll_data &p) {
                           ASSERT_EQ(2, p.num_questions);
                           EXPECT_STREQ("Tea", p.quest_title[1]);
                           EXPECT_EQ(2, p.quest_num_ans[1]);
                       }},
        confirmed_case{"MenuAfterADeletion",
                       {{"D", "question number to delete: "},
                        {"1\r", "(Y/N)"},
                        {"Y", "Make Selection:"}},
                       [](const poll_data &p) { EXPECT_EQ(0, p.num_questions); }}),
    [](const ::testing::TestParamInfo<confirmed_case> &i) { return i.param.name; });

/* WWIV in its socket modes: the caller hangs up at the board's end, and
 * the board kills the door 60 to 110 ms later, its own end of the door's
 * socket still open, so the door never sees the hang-up. Every vote of
 * the call is kept. */
TEST(Killed, AMomentAfterTheCallerHungUpKeepsEveryVote)
{
    session s;
    s.door_sys("JOHN DOE", false, 30);
    auto poll = pets_poll();
    add_question(poll.get(), "Drinks", "Tea or coffee?", {"Tea", "Coffee"});
    s.write_file("kelvo.dat", poll_bytes(*poll));

    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "telnet:3", s.dir}, LINK_SOCKET));
    ASSERT_TRUE(walk(p, {{"", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"},
                         {" ", "Make Selection:"},
                         {"V", "return to the MAIN MENU: "},
                         {"1\r", "or [ENTER] to Skip: "},
                         {"3\r", "Press any key to continue..."},
                         {" ", "return to the MAIN MENU: "},
                         {"2\r", "or [ENTER] to Skip: "},
                         {"1\r", "Press any key to continue..."}}));
    usleep(100 * 1000);
    kill_now(p);
    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(1, after->votes[0][2]);
    EXPECT_EQ(1, after->votes[1][0]);
    EXPECT_EQ(1, after->num_users);
}

/* Another node holds the lock for a second while the caller's vote is
 * being saved; the caller hangs up (or a SIGTERM comes) 0.2 s into the
 * wait. The holder gets its grace from that moment, lets go, and the vote
 * goes in. */
TEST(Killed, AnEndDuringTheSavesLockWaitStillKeepsTheVote)
{
    for (int signo : {0, SIGTERM}) {
        SCOPED_TRACE(signo == 0 ? "hang-up" : "SIGTERM");
        session s;
        s.door_sys("JOHN DOE", false, 30);
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
        std::string log = s.dir + "/door.log";

        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--log", log, s.dir}, LINK_SOCKET));
        ASSERT_TRUE(walk(p, {{"", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"},
                             {" ", "Make Selection:"},
                             {"V", "return to the MAIN MENU: "},
                             {"1\r", "or [ENTER] to Skip: "}}));
        int held = fl_lock_beside((s.dir + "/kelvo.dat").c_str(), "kelvo.lck");
        ASSERT_GE(held, 0);
        p.send("3\r");
        usleep(200 * 1000);
        if (signo != 0) {
            ASSERT_EQ(0, kill(p.pid, signo));
        } else {
            close(p.fd);
            p.fd = -1;
        }
        usleep(800 * 1000);
        fl_unlock(held);
        EXPECT_EQ(1, p.wait_exit(15000));
        expect_john_voted_for_fish(s.read_file("kelvo.dat"));
        EXPECT_EQ(std::string::npos, s.read_file("door.log").find("not saved"))
            << s.read_file("door.log");
    }
}

} // namespace
