// Whole calls that write new questions and, as the sysop, delete them.
#include <gtest/gtest.h>

#include <cstring>

#include "door/booth_fixtures.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* A plain remote caller, John Doe, on this poll. */
void start(session &s, const poll_data &p)
{
    // The name goes in as capitals and comes out of the record as "John Doe", which the creator
    // check in the first test relies on.
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(p));
}

/* The sysop, Sysop Name, calling in on this poll. */
void start_sysop(session &s, const poll_data &p)
{
    // three() enrols this same name, so the caller meets the votes and flags set up there instead
    // of joining the roster as a new voter.
    dorinfo_remote(s, "SYSOP", "NAME", "SYSOP", "NAME");
    s.write_file("kelvo.dat", poll_bytes(p));
}

// Takes a by value and returns the changed copy, so calls can be nested: {" ", "A"}, the typed
// keys and {"X"} become one list of steps.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AddQuestion, QuestionWithAnswersIsSavedAndListed)
{
    session s;
    start(s, *empty_poll());
    // The first space leads to the menu and A starts the flow. The bare Enter after "Dogs" ends
    // the answers and Y saves. V and Enter show the voting list and leave it, and X ends the call,
    // which gives the 10 expected below.
    keys(s, {" ", "A", "Pets\r", "Cats or dogs?\r", "Cats\r", "Dogs\r", "\r", "Y", "V", "\r", "X"});
    EXPECT_EQ(10, s.run());

    // The form feeds at both ends are screen clears, on entering the flow and on leaving it.
    // Having them in the string proves that nothing else was printed in between, not even the Y.
    std::string want = "\x0c\n\r\n\rWhat is the TOPIC of your question?\n\r > Pets\n\r"
                       "\n\rWhat is your question?\n\r > Cats or dogs?\n\r"
                       "\n\rNow, enter some possible answers to your question:\n\r"
                       "  1> Cats\n\r  2> Dogs\n\r  3> \n\r"
                       "Do you want to save this question? (Y/N) \x0c";
    EXPECT_NE(std::string::npos, s.output().find(want)) << show_bytes(s.output());
    EXPECT_NE(std::string::npos, s.output().find("Choose A Topic:\n\r    1.) Pets\n\r"));

    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(1, p->num_questions);
    EXPECT_STREQ("Pets", p->quest_title[0]);
    EXPECT_STREQ("Cats or dogs?", p->quest_text[0]);
    EXPECT_STREQ("John Doe", p->quest_by[0]);
    EXPECT_EQ(2, p->quest_num_ans[0]);
    EXPECT_STREQ("Cats", p->quest_answers[0][0]);
    EXPECT_STREQ("Dogs", p->quest_answers[0][1]);
    EXPECT_EQ(0, p->total_votes[0]);
    EXPECT_EQ(0, p->voted[0][0]);
}

/* DEL is the Backspace key of today's terminals, not a character of a
 * text: it never reaches the poll. */
TEST(AddQuestion, DelIsNeverStoredInATopicQuestionOrAnswer)
{
    session s;
    start(s, *empty_poll());
    // A hex escape runs on for as long as hex digits follow, so the character after \x7f must not
    // be one. Here t and ? end it; an a or an e would be swallowed.
    keys(s, {" ", "A", "Pe\x7fts\r", "Cats\x7f?\r", "Ca\x7fts\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    for (const char *text : {p->quest_title[0], p->quest_text[0], p->quest_answers[0][0]}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(nullptr, strchr(text, 0x7F));
        // Whether DEL erases a character or is merely dropped is left open. The text must only
        // survive it, since an empty one would prove nothing about DEL.
        EXPECT_NE(0u, strlen(text));
    }
}

TEST(AddQuestion, TwentiethQuestionIsTakenTheTwentyFirstRefused)
{
    session s;
    auto p = empty_poll();
    // Nineteen questions go straight into the record, so the typed one takes index 19, the last
    // slot. The second A then meets the full poll, and the space after it answers "Press any key".
    for (int i = 0; i < 19; i++)
        add_question(p.get(), "T" + std::to_string(i), "Q", {"a"});
    start(s, *p);
    keys(s, {" ", "A", "Last\r", "Final?\r", "yes\r", "\r", "Y", "A", " ", "X"});
    EXPECT_EQ(10, s.run());

    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(20, after->num_questions);
    EXPECT_STREQ("Last", after->quest_title[19]);
    std::string out = s.output();
    // Once, for the question that was taken: the refused attempt never gets as far as this prompt.
    EXPECT_EQ(1, count_of(out, "What is the TOPIC"));
    EXPECT_EQ(1, count_of(out, "\x0cSorry, Voxtrellan has a limit of 20 questions.\n\r"
                               "Press any key to continue...\n\r\n\r\x0c"));
}

TEST(AddQuestion, EmptyFirstAnswerGivesAQuestionVotedOnThroughOtherOnly)
{
    session s;
    start(s, *empty_poll());
    // After V, the first 1 picks the topic and the second is an answer that does not exist, so no
    // vote is cast and the topic stays open. The third 1 picks it again, and O with "Mine" writes
    // in the answer and votes for it. That is why the question's screen is expected twice.
    keys(s, {" ", "A", "Open\r", "Say anything\r", "\r", "y", "V", "1\r", "1\r", "1\r", "O\r",
             "Mine\r", " ", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    /* no answers listed, and answer 1 is a skip */
    EXPECT_EQ(2, count_of(out, "\x0cSay anything\n\r\n\rSelect answer"));
    EXPECT_NE(std::string::npos, out.find("  1> Mine\n\r"));

    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(1, p->num_questions);
    EXPECT_EQ(1, p->quest_num_ans[0]);
    EXPECT_STREQ("Mine", p->quest_answers[0][0]);
    EXPECT_EQ(1, p->votes[0][0]);
    EXPECT_EQ(1, p->total_votes[0]);
}

TEST(AddQuestion, NoAtTheSaveQuestionKeepsTheListAndTheNextReusesTheSlot)
{
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Old", "Kept?", {"yes"});
    start(s, *p);
    // The first question is typed in full with two answers and then declined. V and Enter show the
    // list at that moment, before the second question is typed into the same slot.
    keys(s, {" ", "A", "First\r", "Q1\r", "a1\r", "b1\r", "\r", "N", "V", "\r", "A", "Second\r",
             "Q2\r", "a2\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    EXPECT_NE(std::string::npos, out.find("Choose A Topic:\n\r    1.) Old\n\rSelect TOPIC"));

    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(2, after->num_questions);
    EXPECT_STREQ("Second", after->quest_title[1]);
    EXPECT_STREQ("Q2", after->quest_text[1]);
    // The declined question had two answers in this slot. A count of 1 shows that counting began
    // again from 0, so "b1" cannot turn up as an answer to "Second".
    EXPECT_EQ(1, after->quest_num_ans[1]);
    EXPECT_STREQ("a2", after->quest_answers[1][0]);
}

TEST(AddQuestion, SaveQuestionIgnoresOtherKeysSilently)
{
    session s;
    start(s, *empty_poll());
    keys(s, {" ", "A", "T\r", "Q\r", "a\r", "\r", "k", "7", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    // k, 7 and Enter came before the Y. The clear follows the prompt directly, so none of them was
    // echoed and the prompt was not repeated.
    EXPECT_NE(std::string::npos, s.output().find("(Y/N) \x0c\n\r"));
    EXPECT_EQ(1, poll_from(s.read_file("kelvo.dat"))->num_questions);
}

// One way of breaking off the flow. The keys in typed go between the A that opens it and the X
// that ends the call.
struct stop_case {
    const char *name;
    std::vector<std::string> typed;
    const char *last_prompt; /* the flow stops after it */
    const char *never;       /* a prompt that never comes */
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// stop_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const stop_case &c, std::ostream *os)
{
    *os << c.name;
}

class AddQuestionStops : public ::testing::TestWithParam<stop_case> {};

TEST_P(AddQuestionStops, EmptyTopicOrTextEndsTheFlowAtOnce)
{
    const stop_case &c = GetParam();
    session s;
    start(s, *empty_poll());
    // The X also tests the stop: if a text prompt were still open, it would be taken as text and
    // the call would not end with 10.
    keys(s, concat(concat({" ", "A"}, c.typed), {"X"}));
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    // Each last_prompt ends in a form feed, so a match means the screen was cleared right after
    // the empty line.
    EXPECT_NE(std::string::npos, out.find(c.last_prompt));
    EXPECT_EQ(std::string::npos, out.find(c.never));
    EXPECT_EQ(std::string::npos, out.find("Do you want to save"));
    EXPECT_EQ(0, poll_from(s.read_file("kelvo.dat"))->num_questions);
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Flows, AddQuestionStops,
    ::testing::Values(stop_case{"EmptyTopic", {"\r"}, "TOPIC of your question?\n\r > \n\r\x0c",
                                "What is your question?"},
                      stop_case{"EmptyText", {"Topic\r", "\r"}, "What is your question?\n\r > \n\r\x0c",
                                "Now, enter"}),
    [](const ::testing::TestParamInfo<stop_case> &i) { return i.param.name; });

TEST(AddQuestion, TwentiethAnswerEndsTheListWithoutAPrompt)
{
    session s;
    start(s, *empty_poll());
    std::vector<std::string> steps = {" ", "A", "Big\r", "Many?\r"};
    // No bare Enter follows the twentieth answer. The next key is the Y for the save question, and
    // a prompt for a 21st answer would take it as text.
    for (int i = 1; i <= 20; i++)
        steps.push_back("ans" + std::to_string(i) + "\r");
    steps.push_back("Y");
    steps.push_back("X");
    keys(s, steps);
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    EXPECT_NE(std::string::npos, out.find(" 20> ans20\n\rDo you want to save this question?"));
    EXPECT_EQ(std::string::npos, out.find(" 21> "));
    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(1, p->num_questions);
    EXPECT_EQ(20, p->quest_num_ans[0]);
}

TEST(AddQuestion, AnswerTextIsCutAtFiftyNineCharacters)
{
    session s;
    start(s, *empty_poll());
    std::string long_text(70, 'w');
    /* Enter comes on its own: the kit's input buffer holds 63 keys */
    keys(s, {" ", "A", long_text, "\r", "Q\r", long_text, "\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    auto p = poll_from(s.read_file("kelvo.dat"));
    // Of the 70 characters typed the first 59 are kept and the other 11 are lost, for topic and
    // answer alike.
    EXPECT_EQ(std::string(59, 'w'), p->quest_title[0]);
    EXPECT_EQ(std::string(59, 'w'), p->quest_answers[0][0]);
}

/* --- Deleting, as the sysop --- */

/* Three questions; the sysop voted on 1 and 3, two other voters on
 * others. */
std::unique_ptr<poll_data> three()
{
    auto p = empty_poll();
    add_question(p.get(), "One", "First?", {"a1", "b1"}, "Author One");
    add_question(p.get(), "Two", "Second?", {"a2", "b2", "c2"}, "Author Two");
    add_question(p.get(), "Three", "Third?", {"a3"}, "Author Three");
    // The order of enrolling fixes the rows of voted: the sysop is 0, Voter One 1 and Voter Two 2.
    // The flags table in the first deletion test depends on it.
    int sy = poll_enrol(p.get(), "Sysop Name");
    int v1 = poll_enrol(p.get(), "Voter One");
    int v2 = poll_enrol(p.get(), "Voter Two");
    // Arguments are voter, question and answer, counted from 0. The totals come to 2, 2 and 1, and
    // both votes on the second question go to its third answer, "c2".
    poll_vote(p.get(), sy, 0, 0);
    poll_vote(p.get(), sy, 2, 0);
    poll_vote(p.get(), v1, 0, 1);
    poll_vote(p.get(), v1, 1, 2);
    poll_vote(p.get(), v2, 1, 2);
    return p;
}

TEST(DeleteQuestion, DeletingTheFirstOfThreeMovesTheOthersWithEverything)
{
    session s;
    start_sysop(s, *three());
    keys(s, {" ", "D", "1\r", "Y", "V", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    EXPECT_NE(std::string::npos, out.find("\x0cPlease enter the question number to delete: 1\n\r"
                                          "\n\r\n\r Delete: One\n\r\n\r"
                                          "Are You Serious? (Y/N)\n\r\x0c"))
        << show_bytes(out);
    /* the sysop is offered only the former question 2, now 1 */
    EXPECT_NE(std::string::npos, out.find("Choose A Topic:\n\r    1.) Two\n\rSelect TOPIC"));

    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(2, p->num_questions);
    EXPECT_STREQ("Two", p->quest_title[0]);
    EXPECT_STREQ("Author Two", p->quest_by[0]);
    EXPECT_STREQ("Second?", p->quest_text[0]);
    EXPECT_EQ(3, p->quest_num_ans[0]);
    EXPECT_STREQ("c2", p->quest_answers[0][2]);
    EXPECT_EQ(2, p->total_votes[0]);
    EXPECT_EQ(2, p->votes[0][2]);
    EXPECT_STREQ("Three", p->quest_title[1]);
    EXPECT_EQ(1, p->total_votes[1]);
    EXPECT_EQ(1, p->votes[1][0]);
    // Before the deletion the rows were {1, 0, 1}, {1, 1, 0} and {0, 1, 0}. Dropping the first
    // column and moving the others left gives these.
    const int flags[3][2] = {{0, 1}, {1, 0}, {1, 0}}; /* sysop, voter one, voter two */
    for (int u = 0; u < 3; u++)
        for (int q = 0; q < 2; q++) {
            SCOPED_TRACE(testing::Message() << "voter " << u << " question " << q);
            EXPECT_EQ(flags[u][q], p->voted[u][q]);
        }
}

TEST(DeleteQuestion, DeletingTheLastMovesNothing)
{
    session s;
    std::string before = poll_bytes(*three());
    start_sysop(s, *three());
    keys(s, {" ", "d", "3\r", "y", "X"});
    EXPECT_EQ(10, s.run());
    std::string after = s.read_file("kelvo.dat");
    // Only the question count, at offset 0, may differ: 3 becomes 2. The deleted question's texts,
    // votes and flags must still lie in their slot, and the sysop is already enrolled, so the
    // roster does not grow.
    put16(before, 0, 2);
    EXPECT_TRUE(before == after) << "more than the count changed";
}

struct keep_case {
    const char *name;
    std::vector<std::string> typed;
    bool asked; /* the confirmation came */
};

void PrintTo(const keep_case &c, std::ostream *os)
{
    *os << c.name;
}

class DeleteKeeps : public ::testing::TestWithParam<keep_case> {};

TEST_P(DeleteKeeps, NothingChanges)
{
    const keep_case &c = GetParam();
    session s;
    std::string before = poll_bytes(*three());
    start_sysop(s, *three());
    keys(s, concat(concat({" ", "D"}, c.typed), {"X"}));
    EXPECT_EQ(10, s.run());
    EXPECT_TRUE(before == s.read_file("kelvo.dat"));
    // Tells the two ways of changing nothing apart: a number turned away before the confirmation,
    // or a confirmation answered with no.
    EXPECT_EQ(c.asked, s.output().find("Are You Serious?") != std::string::npos);
}

// With three questions, Enter and 0 both give index -1 and 4 gives index 3, one past the last, so
// none of them is asked about. The x before N is a key the confirmation ignores.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteKeeps,
    ::testing::Values(keep_case{"Enter", {"\r"}, false}, keep_case{"Zero", {"0\r"}, false},
                      keep_case{"PastTheLast", {"4\r"}, false},
                      keep_case{"No", {"2\r", "x", "N"}, true},
                      keep_case{"LowerNo", {"2\r", "n"}, true}),
    [](const ::testing::TestParamInfo<keep_case> &i) { return i.param.name; });

// Deleting the last question leaves its data in the slot, including the sysop's flag and vote. The
// new question lands in that same slot, so adding must wipe them, or the sysop would count as
// having voted on "New" already.
TEST(DeleteQuestion, QuestionAddedAfterADeletionStartsWithNoVotesForAnyone)
{
    session s;
    start_sysop(s, *three());
    keys(s, {" ", "D", "3\r", "Y", "A", "New\r", "Fresh?\r", "x\r", "y\r", "\r", "Y", "C", "\r",
             "V", "\r", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    /* results list: only question 1; voting list: 2 and the new 3 */
    EXPECT_NE(std::string::npos, out.find("Choose A Topic:\n\r    1.) One\n\rSelect TOPIC"));
    // The list keeps the questions' own numbers: it starts at 2 because the sysop has voted on
    // question 1, and it is not renumbered.
    EXPECT_NE(std::string::npos,
              out.find("Choose A Topic:\n\r    2.) Two\n\r    3.) New\n\rSelect TOPIC"));

    auto p = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(3, p->num_questions);
    EXPECT_STREQ("New", p->quest_title[2]);
    EXPECT_STREQ("Sysop Name", p->quest_by[2]);
    EXPECT_EQ(0, p->total_votes[2]);
    EXPECT_EQ(0, p->votes[2][0]);
    for (int u = 0; u < p->num_users; u++)
        EXPECT_EQ(0, p->voted[u][2]) << "voter " << u;
}

/* The colours of writing and deleting a question, in the order an ANSI
 * caller gets them: the prompts in 0x0A (left by the menu), the topic
 * typed in 0x0E, the question in 0x1F, then 0x0D; each answer number in
 * 0x0A and its text in 0x0F; the save question in 0x0C. Deleting: the
 * number in 0x0E, the title in 0x0A, the question in 0x0C, the key
 * awaited in 0x0E. */
TEST(AddQuestion, AnsiCallerGetsTheAuthoringAndDeletionColoursInOrder)
{
    session s;
    dorinfo_remote(s, "SYSOP", "NAME", "SYSOP", "NAME", true);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", "T\r", "Q\r", "a\r", "\r", "Y", "D", "1\r", "Y", "X"});
    EXPECT_EQ(10, s.run());
    std::string out = s.output();
    // A sequence carries just what changes. From 0x0A to 0x0E only the foreground differs, so 33
    // is enough. 0x1F adds a blue background, hence 37;44, and 0x0D has to bring black back, hence
    // 35;40. All the attributes used here are bright, so brightness is not sent again.
    std::string add = "Make Selection: (60 mins)\x1b[32m\x0c\x1b[2J\x1b[H"
                      "\n\r\n\rWhat is the TOPIC of your question?\n\r > "
                      "\x1b[33mT\n\r"
                      "\x1b[32m\n\rWhat is your question?\n\r > "
                      "\x1b[37;44mQ\n\r"
                      "\x1b[35;40m\n\rNow, enter some possible answers to your question:\n\r"
                      "\x1b[32m  1> \x1b[37ma\n\r"
                      "\x1b[32m  2> \x1b[37m\n\r"
                      "\x1b[31mDo you want to save this question? (Y/N) \x0c\x1b[2J\x1b[H";
    EXPECT_NE(std::string::npos, out.find(add)) << show_bytes(out);
    // The last 33 stands directly before the clear because 0x0E is set just for the wait for a
    // key, and the Y is not echoed.
    std::string del = "Make Selection: (60 mins)\x1b[32m\x0c\x1b[2J\x1b[H"
                      "Please enter the question number to delete: "
                      "\x1b[33m1\n\r"
                      "\x1b[32m\n\r\n\r Delete: T\n\r\n\r"
                      "\x1b[31mAre You Serious? (Y/N)\n\r"
                      "\x1b[33m\x0c\x1b[2J\x1b[H";
    EXPECT_NE(std::string::npos, out.find(del)) << show_bytes(out);
    EXPECT_EQ(0, poll_from(s.read_file("kelvo.dat"))->num_questions);
}


} // namespace
