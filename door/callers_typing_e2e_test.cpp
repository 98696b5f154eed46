// The built door with a caller of today on a socket, as a board hands it
// over: a question pasted in one write, and a UTF-8 terminal.
#include <gtest/gtest.h>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

std::string answer_text(int n)
{
    return "Pasted answer " + std::to_string(n) + " of twenty";
}

TEST(CallersTypingEndToEnd, PasteInOneWriteReachesThePollWhole)
{
    session s; /* only for its scratch directory and drop files */
    s.door_sys("ALICE SMITH", false, 50);
    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--console", "none", s.dir}, LINK_SOCKET));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    p.send(" ");
    ASSERT_TRUE(p.read_until("Make Selection: (50 mins)"));
    p.send("A");
    ASSERT_TRUE(p.read_until("TOPIC of your question?\n\r > "));
    // Topic, question and twenty answers each end in a carriage return. No empty line closes the
    // answers, because the save prompt follows the twentieth by itself, and the final Y answers it
    // without Enter.
    std::string paste = "Pasted\rAll at once?\r";
    for (int n = 1; n <= 20; n++)
        paste += answer_text(n) + "\r";
    paste += "Y";
    p.transcript.clear();
    p.send(paste);
    ASSERT_TRUE(p.read_until("Do you want to save this question? (Y/N) ")) << show_bytes(p.transcript);
    ASSERT_TRUE(p.read_until("Make Selection:")) << show_bytes(p.transcript);
    EXPECT_NE(std::string::npos, p.transcript.find(" 20> " + answer_text(20) + "\n\r"));
    // Sent only once the menu is up, since the menu throws away keys typed ahead of it.
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);

    // Read after the exit, when the door has finished with the file. The test wrote no poll
    // beforehand, so the pasted question is the only one and sits in slot 0.
    auto poll = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, poll->num_questions);
    EXPECT_STREQ("Pasted", poll->quest_title[0]);
    EXPECT_STREQ("All at once?", poll->quest_text[0]);
    ASSERT_EQ(20, poll->quest_num_ans[0]);
    for (int n = 1; n <= 20; n++)
        EXPECT_EQ(answer_text(n), poll->quest_answers[0][n - 1]) << n;
}

TEST(CallersTypingEndToEnd, Utf8TerminalSeesCharactersAndTypesThem)
{
    session s;
    s.door_sys("ALICE SMITH", true, 50);
    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--charset", "utf8", "--console", "none", s.dir},
                        LINK_SOCKET));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    p.send(" ");
    ASSERT_TRUE(p.read_until("Make Selection: (50 mins)"));
    EXPECT_NE(std::string::npos, p.transcript.find("\x0c\x1b[2J\x1b[H")) << show_bytes(p.transcript);
    // U+2554 and U+2550 in UTF-8, the double-line corner and bar that CP437 holds as the bytes
    // 0xC9 and 0xCD.
    EXPECT_NE(std::string::npos, p.transcript.find(" \xe2\x95\x94\xe2\x95\x90")) << show_bytes(p.transcript);
    p.transcript.clear();
    p.send("A");
    ASSERT_TRUE(p.read_until("TOPIC of your question?\n\r > "));
    // The topic prompt ends in the same bytes as the question prompt awaited below, so it is
    // dropped before that wait.
    p.transcript.clear();
    p.send("Caf\xc3\xa9\r");
    ASSERT_TRUE(p.read_until("Caf\xc3\xa9\n\r")) << show_bytes(p.transcript);
    ASSERT_TRUE(p.read_until("question?\n\r > "));
    // The literal is split because B is a hex digit and would be read as part of the escape before
    // it.
    p.send("\xc2\xbf" "Bien?\r");
    ASSERT_TRUE(p.read_until("  1> "));
    // The second return is an empty answer, which ends the list after one.
    p.send("S\xc3\xad\r\r");
    ASSERT_TRUE(p.read_until("Do you want to save this question? (Y/N) "));
    p.transcript.clear();
    p.send("Y");
    ASSERT_TRUE(p.read_until("Make Selection:"));
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);

    auto poll = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ(1, poll->num_questions);
    // The poll keeps one CP437 byte per character: é arrives as C3 A9 and is stored as 0x82, ¿ as
    // 0xA8 and í as 0xA1.
    EXPECT_STREQ("Caf\x82", poll->quest_title[0]);
    EXPECT_STREQ("\xa8" "Bien?", poll->quest_text[0]);
    EXPECT_STREQ("S\xa1", poll->quest_answers[0][0]);
}

}  // namespace

/* A raw client's Enter (plink -raw and its kin, on fd:N): CR LF is one
 * key, so the tally after a vote stays until the caller presses one, and
 * a lone LF ends a text as CR does. */
TEST(CallersTypingEndToEnd, RawClientsLineEndsAreOneEnter)
{
    session s;
    s.door_sys("JOHN DOE", false, 50);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    door_process p;
    ASSERT_TRUE(p.start(s.dir, {"--line", "fd:3", "--console", "none", s.dir}, LINK_SOCKET));
    ASSERT_TRUE(p.step(" ", "Make Selection: (50 mins)"));
    ASSERT_TRUE(p.step("V", "MAIN MENU: "));
    ASSERT_TRUE(p.step("1\r\n", "[ENTER] to Skip: "));
    ASSERT_TRUE(p.step("3\r\n", "Press any key to continue...")) << show_bytes(p.transcript);
    /* The LF after the answer's CR is no key: the tally waits. */
    p.transcript.clear();
    EXPECT_FALSE(p.read_until("\n\r", 300)) << show_bytes(p.transcript);
    ASSERT_TRUE(p.step(" ", "MAIN MENU: "));
    ASSERT_TRUE(p.step("\n", "Make Selection:")) << show_bytes(p.transcript);
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
    expect_john_voted_for_fish(s.read_file("kelvo.dat"));
}
