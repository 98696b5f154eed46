// What callers of today type into a whole call: a question pasted in one
// piece, Backspace as DEL, cursor keys in the middle of a text.
#include <gtest/gtest.h>

#include "door/booth_fixtures.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

std::string answer_text(int n)
{
    return "Answer number " + std::to_string(n) + " of the pasted question";
}

/* Topic, question, twenty answers and the Y that saves it, in one write:
 * 830 bytes, thirteen times what the input buffer holds. */
TEST(CallersTyping, PastedQuestionWithTwentyAnswersReachesThePollWhole)
{
    std::string paste = "Pasted topic\rA question pasted whole?\r";
    for (int n = 1; n <= 20; n++)
        paste += answer_text(n) + "\r";
    paste += "Y";
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", paste, "X"});
    EXPECT_EQ(10, s.run());

    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    EXPECT_STREQ("Pasted topic", p->quest_title[0]);
    EXPECT_STREQ("A question pasted whole?", p->quest_text[0]);
    ASSERT_EQ(20, p->quest_num_ans[0]);
    for (int n = 1; n <= 20; n++)
        EXPECT_EQ(answer_text(n), p->quest_answers[0][n - 1]) << n;
    /* Every answer was echoed as it was taken. */
    for (int n = 1; n <= 20; n++)
        EXPECT_EQ(1, count_of(s.output(), answer_text(n) + "\n\r")) << n;
}

TEST(CallersTyping, BackspaceAsDelAndCursorKeysLeaveACleanText)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", "Typo\x7f\x7fpe\x1b[D\x1b[D\x1b[C!\r", "Arrows \x1bOA\x1b[1;5Bgone?\r",
             "Yes\x1b[3~\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());

    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    EXPECT_STREQ("Type!", p->quest_title[0]);
    EXPECT_STREQ("Arrows gone?", p->quest_text[0]);
    ASSERT_EQ(1, p->quest_num_ans[0]);
    EXPECT_STREQ("Yes", p->quest_answers[0][0]);
    EXPECT_NE(std::string::npos, s.output().find(" > Typo\b \b\b \bpe!\n\r")) << show_bytes(s.output());
}

/* Typed texts take CP437's letters, box lines and signs (0x80 to 0xFE) as
 * well as ASCII; never DEL, nor 0xFF (a blank that shows nothing). */
TEST(CallersTyping, TextsTakeTheLettersAboveAscii)
{
    session s;
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*empty_poll()));
    keys(s, {" ", "A", "Caf\x82\xff\xfe\r", "\xa8S\xa1?\r", "\x80\xcd\r", "\r", "Y", "X"});
    EXPECT_EQ(10, s.run());

    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, p->num_questions);
    EXPECT_STREQ("Caf\x82\xfe", p->quest_title[0]);
    EXPECT_STREQ("\xa8S\xa1?", p->quest_text[0]);
    EXPECT_STREQ("\x80\xcd", p->quest_answers[0][0]);
}

}  // namespace
