// Whole calls that vote, write in answers and look at results: what the
// caller sees and the poll file left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "door/booth_fixtures.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

// The minutes are part of the text, so first_action finds its prompts only while the menu still
// shows the 60 that start gives the caller.
const char *const PROMPT = "Make Selection: (60 mins)";

/* A plain remote caller, John Doe, on this poll. */
void start(session &s, const poll_data &p)
{
    // With ANSI off the output holds no colour codes, and a screen clear is the single byte 0x0C,
    // so the expected screens can be written as plain text.
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(p));
}

/* What the caller got between the first and the second menu prompt. */
std::string first_action(const std::string &out)
{
    size_t a = out.find(PROMPT);
    if (a == std::string::npos)
        return "";
    a += strlen(PROMPT);
    size_t b = out.find(PROMPT, a);
    // Without a second prompt, as when the call ended early, the rest of the output is taken, so
    // that a failing test still has something to show.
    std::string between = out.substr(a, b == std::string::npos ? std::string::npos : b - a);
    /* up to the menu's own clear and drawing */
    size_t menu = between.rfind("\x0c\n\r ");
    // The last match is the menu's return. The topic list and the ballot also clear the screen,
    // but text follows their 0x0C directly, not a new line and a blank.
    return menu == std::string::npos ? between : between.substr(0, menu);
}

// The keys in order: a space to reach the menu, V to vote, topic 1, answer 3, a space to end the
// tally, Enter to leave the now empty list, and X to quit with exit code 10.
TEST(Voting, VoteShowsTheTallyAndTheQuestionLeavesTheList)
{
    session s;
    start(s, *pets_poll());
    keys(s, {" ", "V", "1\r", "3\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());

    // The whole exchange is compared, echoed keys included, so a change to any text, blank or
    // clear on these screens must be made here too.
    std::string want = "\x0c"
                       "Choose A Topic:\n\r"
                       "    1.) Pets\n\r"
                       "Select TOPIC, or [Enter] to return to the MAIN MENU: 1\n\r"
                       "\n\r\n\r\x0c"
                       "Cats or dogs?\n\r"
                       "     1.) Cats\n\r"
                       "     2.) Dogs\n\r"
                       "     3.) Fish\n\r"
                       "\n\rSelect answer, [O] for Other, or [ENTER] to Skip: 3\n\r"
                       "\x0c"
                       "Pets\n\r(Created by: Some Author)\n\r"
                       "  0      0%   Cats\n\r"
                       "  0      0%   Dogs\n\r"
                       "  1    100%   Fish\n\r"
                       "\n\rPress any key to continue..."
                       "\n\r\n\r"
                       "\x0c"
                       "Choose A Topic:\n\r"
                       "\n\r    No Topics to choose from at this time.\n\r\n\r"
                       "Select TOPIC, or [Enter] to return to the MAIN MENU: \n\r";
    EXPECT_EQ(show_bytes(want), show_bytes(first_action(s.output())));

    expect_john_voted_for_fish(s.read_file("kelvo.dat"));
}

// The keys visit the results list while it is empty, vote for Cats, leave the voting list, then
// open the results again and look at the tally there.
TEST(Voting, VotedQuestionMovesFromTheVotingListToTheResultsList)
{
    session s;
    start(s, *pets_poll());
    keys(s, {" ", "C", "\r", "V", "1\r", "1\r", " ", "\r", "C", "1\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    // The ballot's question splits the output into before and after the vote, so that each "No
    // Topics" line is tied to the right list.
    size_t vote = out.find("Cats or dogs?");
    ASSERT_NE(std::string::npos, vote);
    /* results offered nothing before the vote, the voting list nothing after */
    EXPECT_NE(std::string::npos, out.substr(0, vote).find("No Topics to choose from"));
    EXPECT_NE(std::string::npos, out.substr(vote).find("No Topics to choose from"));
    // Once straight after the vote, once from the results list.
    EXPECT_EQ(2, count_of(out, "  1    100%   Cats\n\r"));
    EXPECT_EQ(3, count_of(out, "    1.) Pets\n\r")); /* to vote, then twice for results */
}

// Enter is all that leads out of an empty list, so each loop draws it once and the message appears
// twice.
TEST(Voting, NoTopicsInEitherLoopOfAnEmptyPoll)
{
    session s;
    start(s, *empty_poll());
    keys(s, {" ", "V", "\r", "C", "\r", "X"});
    EXPECT_EQ(10, s.run());
    EXPECT_EQ(2, count_of(s.output(), "\n\r    No Topics to choose from at this time.\n\r\n\r"));
}

// Each wrong number fails differently: 1 exists but is already voted on, 3 is one past the last
// question, and 99 is the largest that two digits can give.
TEST(Voting, NumberNotOnTheListRedrawsIt)
{
    session s;
    auto p = pets_poll();
    add_question(p.get(), "Food", "Pizza?", {"Yes", "No"});
    // Enrolled beforehand under the caller's name, so that the vote on Pets counts as this
    // caller's own; the drop file spells the name in capitals.
    int u = poll_enrol(p.get(), "John Doe");
    poll_vote(p.get(), u, 0, 0);
    start(s, *p);
    keys(s, {" ", "V", "1\r", "3\r", "99\r", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = first_action(s.output());
    // The first list and one redraw for each of the three wrong numbers. Food keeps number 2
    // though it stands alone.
    EXPECT_EQ(4, count_of(out, "Choose A Topic:\n\r    2.) Food\n\rSelect TOPIC"));
    EXPECT_EQ(0, count_of(out, "1.) Pets"));
    EXPECT_EQ(0, count_of(out, "Pizza?"));
}

/* --- The answer typed at the ballot: one call per case --- */

struct answer_case {
    // Becomes part of the test's name, so it must be unique and made of letters and digits, as
    // GoogleTest requires.
    const char *name;
    // The keys as sent, with the Enter that ends them.
    const char *typed;
    int answer; /* the answer voted for, -1 for none */
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const answer_case &c, std::ostream *os)
{
    *os << c.name;
}

class Ballot : public ::testing::TestWithParam<answer_case> {};

// Five answers make 5 the highest valid number and 6 the first invalid one. The vote is then
// looked for in the saved poll, and the totals, the voted mark and the tally screen must agree
// with it.
TEST_P(Ballot, TypedAnswerVotesOrSkips)
{
    const answer_case &c = GetParam();
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Five", "Pick one", {"a", "b", "c", "d", "e"});
    start(s, *p);
    /* the space after it ends the tally, or is ignored by the topic list */
    keys(s, {" ", "V", "1\r", c.typed, " ", "\r", "X"});
    EXPECT_EQ(10, s.run());

    auto after = poll_from(s.read_file("kelvo.dat"));
    // Stays -1 when no answer has exactly one vote, which matches the answer given for the
    // skipping cases.
    int voted = -1;
    for (int a = 0; a < 5; a++)
        if (after->votes[0][a] == 1)
            voted = a;
    EXPECT_EQ(c.answer, voted);
    EXPECT_EQ(c.answer < 0 ? 0 : 1, after->total_votes[0]);
    EXPECT_EQ(c.answer < 0 ? 0 : 1, after->voted[0][0]);
    // The tally's closing line serves as the sign that it was shown: once after a vote, not at all
    // after a skip.
    EXPECT_EQ(c.answer < 0 ? 0 : 1, count_of(s.output(), "Press any key to continue..."));
}

// The expected answer is the typed number less one. "1x3" is cut to "1x" by the two-character
// limit and reads as 1, so index 0; in "4\b2" the backspace removes the 4, leaving 2 and index 1;
// " 3" and "5o" read as 3 and 5, since a leading blank is passed over and reading stops at a
// letter.
INSTANTIATE_TEST_SUITE_P(
    Answers, Ballot,
    ::testing::Values(answer_case{"EnterSkips", "\r", -1}, answer_case{"ZeroSkips", "0\r", -1},
                      answer_case{"PastTheLastSkips", "6\r", -1},
                      answer_case{"TextSkips", "ab\r", -1},
                      answer_case{"NegativeSkips", "-1\r", -1},
                      answer_case{"ThirdVotes", "3\r", 2},
                      answer_case{"LeadingBlankVotes", " 3\r", 2},
                      answer_case{"DigitThenLetterVotes", "5o\r", 4},
                      answer_case{"ThirdCharacterIsNotTaken", "1x3\r", 0},
                      answer_case{"BackspaceEdits", "4\b2\r", 1}),
    [](const ::testing::TestParamInfo<answer_case> &i) { return i.param.name; });

/* --- Other --- */

TEST(VotingOther, WrittenInAnswerIsAddedAndVotedFor)
{
    // The 5 after the o must have no effect: the ballot goes by the first letter and asks for the
    // text. The prompt "4>" is the number the new answer will get after the three present.
    session s;
    start(s, *pets_poll());
    keys(s, {" ", "V", "1\r", "o5\r", "Turtles\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = first_action(s.output());
    EXPECT_NE(std::string::npos,
              out.find("o5\n\r\n\r\n\rWhat is your [OTHER] answer?\n\r  4> Turtles\n\r\x0cPets\n\r"))
        << show_bytes(out);
    EXPECT_NE(std::string::npos, out.find("  0      0%   Fish\n\r  1    100%   Turtles\n\r"));

    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(4, p->quest_num_ans[0]);
    EXPECT_STREQ("Turtles", p->quest_answers[0][3]);
    EXPECT_EQ(1, p->votes[0][3]);
    EXPECT_EQ(1, p->total_votes[0]);
}

// DEL, 0x7F, lies inside the range that add_answer lets the line input accept, so this guards what
// reaches the file. It leaves open whether the key also rubs out the letter before it.
TEST(VotingOther, DelIsNeverStoredInAWrittenInAnswer)
{
    session s;
    start(s, *pets_poll());
    keys(s, {" ", "V", "1\r", "o5\r", "Tur\x7ftles\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    // Stops here unless the answer was added; otherwise the search below could pass on an empty
    // slot.
    ASSERT_EQ(4, p->quest_num_ans[0]);
    EXPECT_EQ(nullptr, strchr(p->quest_answers[0][3], 0x7F)) << p->quest_answers[0][3];
}

// The second Enter is the empty answer. No tally follows, so no key is needed to end one, and the
// third Enter leaves the list, where Pets is still offered because nothing was voted.
TEST(VotingOther, EmptyLineGivesNoVote)
{
    session s;
    start(s, *pets_poll());
    keys(s, {" ", "V", "1\r", "O\r", "\r", "\r", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(3, p->quest_num_ans[0]);
    EXPECT_EQ(0, p->total_votes[0]);
    EXPECT_EQ(0, p->voted[0][0]);
    EXPECT_EQ(2, count_of(s.output(), "    1.) Pets\n\r"));
}

// Twenty is the limit the ballot checks before it asks for a text. The space answers "Press a
// key", and the topic list must follow at once with the question still on it.
TEST(VotingOther, QuestionWithTwentyAnswersTakesNoMore)
{
    session s;
    auto p = empty_poll();
    std::vector<std::string> twenty;
    for (int i = 1; i <= 20; i++)
        twenty.push_back("Answer " + std::to_string(i));
    add_question(p.get(), "Many", "So many?", twenty);
    start(s, *p);
    keys(s, {" ", "V", "1\r", "O\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = first_action(s.output());
    EXPECT_NE(std::string::npos, out.find("    20.) Answer 20\n\r"));
    EXPECT_NE(std::string::npos,
              out.find("O\n\r\n\r\n\rThis question already has the max. answers aloud!\n\r"
                       "Press a key to continue...\n\r\x0c"
                       "Choose A Topic:\n\r    1.) Many\n\r"))
        << show_bytes(out);
    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(20, after->quest_num_ans[0]);
    EXPECT_EQ(0, after->total_votes[0]);
}

/* --- Percentages --- */

TEST(Results, PercentagesAreTruncated)
{
    // Split has votes 1 and 2 of 3, where rounding would turn 66 into 67; Even has three equal
    // shares that add up to 99, not 100; Lone has one vote, for the extremes 0 and 100.
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Split", "One or two?", {"A", "B", "C"});
    add_question(p.get(), "Even", "Any?", {"X", "Y", "Z"});
    add_question(p.get(), "Lone", "Alone?", {"P", "Q", "R"});
    int me = poll_enrol(p.get(), "John Doe");
    int v1 = poll_enrol(p.get(), "Voter One");
    int v2 = poll_enrol(p.get(), "Voter Two");
    // John Doe votes on all three questions, since the results list offers only those the caller
    // has voted on. The other voters just shape the figures.
    poll_vote(p.get(), me, 0, 0);
    poll_vote(p.get(), v1, 0, 1);
    poll_vote(p.get(), v2, 0, 1);
    poll_vote(p.get(), me, 1, 0);
    poll_vote(p.get(), v1, 1, 1);
    poll_vote(p.get(), v2, 1, 2);
    poll_vote(p.get(), me, 2, 1);
    start(s, *p);
    keys(s, {" ", "C", "1\r", " ", "2\r", " ", "3\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());

    // Title, author and figures are matched as one block, so a right percentage under the wrong
    // question does not pass.
    const char *lines[] = {
        "Split\n\r(Created by: Some Author)\n\r"
        "  1     33%   A\n\r  2     66%   B\n\r  0      0%   C\n\r",
        "Even\n\r(Created by: Some Author)\n\r"
        "  1     33%   X\n\r  1     33%   Y\n\r  1     33%   Z\n\r",
        "Lone\n\r(Created by: Some Author)\n\r"
        "  0      0%   P\n\r  1    100%   Q\n\r  0      0%   R\n\r",
    };
    for (const char *l : lines) {
        SCOPED_TRACE(l);
        EXPECT_EQ(1, count_of(s.output(), l));
    }
}

// The yellow code comes before the clear, because display_results sets its colour first. It is a
// bare 33 with no bold code: the typed number was already in a bright colour, so only the
// foreground changes.
TEST(Results, AnsiCallerGetsTheTallyColours)
{
    session s;
    auto p = pets_poll();
    int u = poll_enrol(p.get(), "John Doe");
    poll_vote(p.get(), u, 0, 1);
    s.door_sys("JOHN DOE", true, 60);
    s.write_file("kelvo.dat", poll_bytes(*p));
    keys(s, {" ", "C", "1\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    /* the topic number is typed in 0x09; the tally is 0x0E, then 0x0A */
    EXPECT_NE(std::string::npos,
              s.output().find("1\n\r\x1b[33m\x0c\x1b[2J\x1b[HPets\n\r(Created by: Some Author)\n\r"
                              "\x1b[32m  0      0%   Cats\n\r"))
        << show_bytes(s.output());
}

/* Every colour of the chooser, the ballot, "Other" and the tally, in the
 * order an ANSI caller gets them: 0x0F list title, 0x0A list, 0x0E
 * prompt, 0x09 echo; 0x05 question, 0x0F answers, 0x0E prompt, 0x0F
 * echo, 0x0C after it; 0x0A and 0x0F for the written-in answer. */
TEST(Voting, AnsiCallerGetsTheBallotColoursInOrder)
{
    session s;
    s.door_sys("JOHN DOE", true, 60);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    keys(s, {" ", "V", "1\r", "o\r", "Bird\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    // A code names only what changes. Going from 0x0A to 0x0F stays bright and sends just 37, but
    // 0x05 is not bright, so a reset comes first, 0;35;40, and the next bright colour must turn
    // bold on again, 1;37.
    std::string want = "Make Selection: (60 mins)\x1b[32m"
                       "\x1b[37m\x0c\x1b[2J\x1b[H"
                       "Choose A Topic:\n\r"
                       "\x1b[32m    1.) Pets\n\r"
                       "\x1b[33mSelect TOPIC, or [Enter] to return to the MAIN MENU: "
                       "\x1b[34m1\n\r"
                       "\x1b[0;35;40m\n\r\n\r\x0c\x1b[2J\x1b[H"
                       "Cats or dogs?\n\r"
                       "\x1b[1;37m     1.) Cats\n\r     2.) Dogs\n\r     3.) Fish\n\r"
                       "\x1b[33m\n\rSelect answer, [O] for Other, or [ENTER] to Skip: "
                       "\x1b[37mo\n\r"
                       "\x1b[31m\n\r\n\rWhat is your [OTHER] answer?\n\r"
                       "\x1b[32m  4> "
                       "\x1b[37mBird\n\r"
                       "\x1b[33m\x0c\x1b[2J\x1b[HPets\n\r(Created by: Some Author)\n\r"
                       "\x1b[32m  0      0%   Cats\n\r";
    EXPECT_NE(std::string::npos, s.output().find(want)) << show_bytes(s.output());
}


} // namespace
