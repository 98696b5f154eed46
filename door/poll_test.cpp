// The poll record and file: the byte layout, safe loading of damaged
// files, the roster, deletion, and the file's life across load and save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <unistd.h>

#include "door/booth.h"
#include "door/booth_fixtures.h"
#include "door/store.h"
#include "kit/od_kit.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

// Each number is chosen so that neither of its bytes is zero and the two differ, which shows up a
// swapped byte order and lets the last check count every byte written. Several values lie above
// the limits that loading applies, such as 0x0102 questions, so the test also shows that encoding
// writes the fields as they are.
TEST(PollLayout, EncodedFieldsSitAtTheirFileOffsetsLittleEndian)
{
    auto p = empty_poll();
    p->num_questions = 0x0102;
    strcpy(p->quest_title[1], "T");
    strcpy(p->quest_by[2], "B");
    strcpy(p->quest_text[3], "Q");
    p->quest_num_ans[4] = 0x0304;
    strcpy(p->quest_answers[1][2], "A");
    p->total_votes[5] = -2;
    p->votes[1][2] = 0x0506;
    p->num_users = 0x0708;
    strcpy(p->user[199], "U");
    p->voted[5][7] = 1;

    std::string b = poll_bytes(*p);
    ASSERT_EQ((size_t)39204, b.size());
    EXPECT_EQ(0x0102, get16(b, 0));
    EXPECT_EQ('T', b[2 + 60 * 1]);
    EXPECT_EQ('B', b[1202 + 36 * 2]);
    EXPECT_EQ('Q', b[1922 + 60 * 3]);
    EXPECT_EQ(0x04, (unsigned char)b[3122 + 2 * 4]);
    EXPECT_EQ(0x03, (unsigned char)b[3122 + 2 * 4 + 1]);
    // A question's answers take 20 fields of 60 bytes, 1200 in all, so answer 2 of question 1
    // starts at 3162 + 1200 + 120 = 4482.
    EXPECT_EQ('A', b[3162 + 1200 * 1 + 60 * 2]);
    EXPECT_EQ(-2, get16(b, 27162 + 2 * 5));
    EXPECT_EQ(0x0506, get16(b, 27202 + 40 * 1 + 2 * 2));
    EXPECT_EQ(0x0708, get16(b, 28002));
    EXPECT_EQ('U', b[28004 + 36 * 199]);
    // Flags are stored voter by voter, 20 bytes each: voter 5 and question 7 fall at 35204 + 100 +
    // 7 = 35311.
    EXPECT_EQ(1, b[35204 + 20 * 5 + 7]);
    /* five one-letter texts, five two-byte numbers, one flag: nothing else */
    EXPECT_EQ(5 + 5 * 2 + 1, 39204 - std::count(b.begin(), b.end(), '\0'));
}

// Each row puts one count into a record of zeros, decodes it and encodes it again, so the limited
// value is read back at the same offset. The answer counts are limited even in slots beyond the
// question count, which is 0 in those rows.
TEST(PollLoad, CountsOutsideTheirLimitsTakeTheNearestLimit)
{
    struct row {
        const char *name;
        size_t offset;
        int stored;
        int expected;
    };
    const row rows[] = {
        {"questions negative", 0, -1, 0},
        {"questions 21", 0, 21, 20},
        {"questions 20", 0, 20, 20},
        {"questions huge", 0, 32767, 20},
        {"users 201", 28002, 201, 200},
        {"users 200", 28002, 200, 200},
        {"users most negative", 28002, -32768, 0},
        {"answers of slot 0 above", 3122, 25, 20},
        {"answers of slot 19 negative", 3122 + 38, -3, 0},
        {"answers 7 stay", 3122 + 2, 7, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string b(POLL_SIZE, '\0');
        put16(b, r.offset, r.stored);
        std::string back = poll_bytes(*poll_from(b));
        EXPECT_EQ(r.expected, get16(back, r.offset));
    }
}

TEST(PollLoad, TextFieldsReadAsAtMostTheirWidthLessOne)
{
    // With no zero byte in any text, a field that was not cut at its own width would run on into
    // the next one and give a longer strlen.
    std::string b(POLL_SIZE, 'x'); /* no terminator anywhere */
    put16(b, 0, 20);
    put16(b, 28002, 200);
    for (int q = 0; q < 20; q++)
        put16(b, 3122 + 2 * q, 20);
    auto p = poll_from(b);
    for (int q = 0; q < 20; q++) {
        EXPECT_EQ(59u, strlen(p->quest_title[q]));
        EXPECT_EQ(35u, strlen(p->quest_by[q]));
        EXPECT_EQ(59u, strlen(p->quest_text[q]));
        for (int a = 0; a < 20; a++)
            EXPECT_EQ(59u, strlen(p->quest_answers[q][a]));
    }
    // ASSERT stops at the first bad name instead of reporting up to 200 of them.
    for (int u = 0; u < 200; u++)
        ASSERT_EQ(35u, strlen(p->user[u]));
}

TEST(PollLoad, ShortInputCountsAsZeroAndBytesPastTheRecordAreIgnored)
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    std::string full = poll_bytes(*p);

    EXPECT_EQ(poll_bytes(*empty_poll()), poll_bytes(*poll_from("")));
    // The cut falls just before the answer counts, so the question and its title survive while its
    // two answers are lost: the missing count reads as 0.
    std::string cut = full.substr(0, 3122); /* up to quest_num_ans */
    auto q = poll_from(cut);
    EXPECT_EQ(1, q->num_questions);
    EXPECT_STREQ("Pets", q->quest_title[0]);
    EXPECT_EQ(0, q->quest_num_ans[0]);
    EXPECT_EQ(full, poll_bytes(*poll_from(full + std::string(500, '\x7f'))));
}

// The comparison is exact, so the second spelling takes a new place, while enrolling the first one
// again returns its old index and adds nobody.
TEST(PollRoster, NamesDifferingInCaseAreTwoVoters)
{
    auto p = empty_poll();
    int a = poll_enrol(p.get(), "John Doe");
    int b = poll_enrol(p.get(), "JOHN DOE");
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    EXPECT_EQ(0, poll_enrol(p.get(), "John Doe"));
    EXPECT_EQ(2, p->num_users);
}

TEST(PollRoster, NameWithRemainsAfterItsTerminatorIsFound)
{
    auto p = empty_poll();
    poll_enrol(p.get(), "Al");
    // The ten bytes are a shorter name, its terminator and the leftovers of a longer one. The
    // search must stop at the terminator, or Al would no longer match the entry.
    memcpy(p->user[0], "Al\0exander", 10);
    EXPECT_EQ(0, poll_find_voter(p.get(), "Al"));
    EXPECT_EQ(-1, poll_find_voter(p.get(), "Alexander"));
}

TEST(PollRoster, TwoHundredthIsEnrolledTwoHundredAndFirstIsRefused)
{
    auto p = empty_poll();
    for (int i = 0; i < 199; i++)
        ASSERT_EQ(i, poll_enrol(p.get(), ("Voter " + std::to_string(i)).c_str()));
    // Indexes 0 to 198 are taken by now, so this is the last free place.
    EXPECT_EQ(199, poll_enrol(p.get(), "Number Two Hundred"));
    // The whole record is compared, so a refused name may not leave even a partial entry behind.
    std::string before = poll_bytes(*p);
    EXPECT_EQ(-1, poll_enrol(p.get(), "One Too Many"));
    EXPECT_EQ(before, poll_bytes(*p));
    EXPECT_EQ(5, poll_enrol(p.get(), "Voter 5")); /* still found when full */
}

// The two voters have different flags, so a column moved wrongly shows up: U0 goes from 1, 1, 0 to
// 1, 0 and U1 from 0, 1, 1 to 1, 1. The roster itself keeps its order, which is why u0 and u1
// still serve as indexes after the deletion.
TEST(PollChanges, DeletingTheFirstOfThreeMovesAnswersCountsAndFlags)
{
    auto p = empty_poll();
    add_question(p.get(), "One", "First?", {"a1", "b1"});
    add_question(p.get(), "Two", "Second?", {"a2", "b2", "c2"}, "Writer Two");
    add_question(p.get(), "Three", "Third?", {"a3"});
    int u0 = poll_enrol(p.get(), "U0");
    int u1 = poll_enrol(p.get(), "U1");
    poll_vote(p.get(), u0, 0, 1);
    poll_vote(p.get(), u0, 1, 2);
    poll_vote(p.get(), u1, 1, 2);
    poll_vote(p.get(), u1, 2, 0);

    poll_delete(p.get(), 0);

    EXPECT_EQ(2, p->num_questions);
    EXPECT_STREQ("Two", p->quest_title[0]);
    EXPECT_STREQ("Writer Two", p->quest_by[0]);
    EXPECT_STREQ("Second?", p->quest_text[0]);
    EXPECT_EQ(3, p->quest_num_ans[0]);
    EXPECT_STREQ("c2", p->quest_answers[0][2]);
    EXPECT_EQ(2, p->total_votes[0]);
    EXPECT_EQ(2, p->votes[0][2]);
    EXPECT_STREQ("Three", p->quest_title[1]);
    EXPECT_EQ(1, p->votes[1][0]);
    EXPECT_EQ(1, p->voted[u0][0]);
    EXPECT_EQ(0, p->voted[u0][1]);
    EXPECT_EQ(1, p->voted[u1][0]);
    EXPECT_EQ(1, p->voted[u1][1]);
}

TEST(PollChanges, DeletingTheLastMovesNothing)
{
    auto p = empty_poll();
    add_question(p.get(), "One", "First?", {"a1"});
    add_question(p.get(), "Two", "Second?", {"a2"});
    int u = poll_enrol(p.get(), "U");
    poll_vote(p.get(), u, 1, 0);
    std::string before = poll_bytes(*p);

    poll_delete(p.get(), 1);

    std::string after = poll_bytes(*p);
    EXPECT_EQ(1, p->num_questions);
    // Putting the new count into the old bytes leaves them equal only if the deleted slot keeps
    // its texts, votes and flags. Whatever uses the slot next has to clear them.
    put16(before, 0, 1);
    EXPECT_EQ(before, after); /* the count alone changed */
}

TEST(PollChanges, SlotsNotInUseAreNotTouched)
{
    auto p = empty_poll();
    add_question(p.get(), "One", "First?", {"a1"});
    std::string before = poll_bytes(*p);
    // With one question in use, these are a negative slot, the first free one, the last one in the
    // arrays, the first past them and one far outside.
    for (int t : {-1, 1, 19, 20, 1000}) {
        SCOPED_TRACE(t);
        poll_delete(p.get(), t);
        poll_vote(p.get(), 0, t, 0);
        EXPECT_EQ(before, poll_bytes(*p));
    }
    poll_vote(p.get(), 0, 0, 1); /* an answer not in use */
    poll_vote(p.get(), 200, 0, 0);
    EXPECT_EQ(before, poll_bytes(*p));
}

// Deleting the last question leaves its count and the voter's flag in slot 1, and the new question
// takes that same slot. Unless they are cleared on the way, it would start with a vote, and U
// would count as having voted on it.
TEST(PollChanges, QuestionAfterADeletionStartsWithNoVotesForAnyone)
{
    auto p = empty_poll();
    add_question(p.get(), "One", "First?", {"a1"});
    add_question(p.get(), "Two", "Second?", {"a2"});
    int u = poll_enrol(p.get(), "U");
    poll_vote(p.get(), u, 1, 0);
    poll_delete(p.get(), 1);
    int n = add_question(p.get(), "New", "Fresh?", {"x", "y"});
    EXPECT_EQ(1, n);
    EXPECT_EQ(0, p->total_votes[1]);
    EXPECT_EQ(0, p->votes[1][0]);
    EXPECT_EQ(0, p->voted[u][1]);
}

TEST(PollChanges, TwentyFirstAnswerAndQuestionAreRefused)
{
    auto p = empty_poll();
    std::vector<std::string> twenty(20, "ans");
    for (int i = 0; i < 20; i++)
        add_question(p.get(), "T", "Q", twenty);
    EXPECT_EQ(0, poll_add_answer(p.get(), 3, "one more"));
    EXPECT_EQ(20, p->quest_num_ans[3]);
    EXPECT_EQ(-1, poll_begin_question(p.get(), "Late"));
    // Committing after a refused beginning must not raise the count past 20 either.
    poll_commit_question(p.get());
    EXPECT_EQ(20, p->num_questions);
}

/* --- The file, in a scratch directory --- */

TEST(PollFile, MissingFileIsCreatedAsZeroBytesAtLoad)
{
    session s;
    // The filler makes sure that the zeros checked below come from the load and were not there
    // already.
    memset(&file, 0xAB, sizeof file);
    load_file();
    EXPECT_EQ(std::string(POLL_SIZE, '\0'), s.read_file("kelvo.dat"));
    EXPECT_EQ(0, file.num_questions);
    EXPECT_EQ(0, file.num_users);
}

TEST(PollFile, EmptyFileGivesEmptyPollAndAFullRecordAfterSave)
{
    session s;
    s.write_file("kelvo.dat", "");
    load_file();
    EXPECT_EQ(0, file.num_questions);
    EXPECT_EQ("", s.read_file("kelvo.dat")); /* load does not write */
    // Nothing changed since the load, yet the save still brings the empty file up to the full
    // record size.
    save_file();
    EXPECT_EQ(std::string(POLL_SIZE, '\0'), s.read_file("kelvo.dat"));
}

TEST(PollFile, LongerFileKeepsItsTail)
{
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    std::string tail = "TAIL OF SOME OTHER PROGRAM";
    s.write_file("kelvo.dat", poll_bytes(*p) + tail);
    load_file();
    // Enrolling between load and save changes the record, so the save has something new to write
    // in front of the tail.
    booth_enrol("New Voter");
    save_file();
    std::string after = s.read_file("kelvo.dat");
    ASSERT_EQ((size_t)POLL_SIZE + tail.size(), after.size());
    EXPECT_EQ(tail, after.substr(POLL_SIZE));
    EXPECT_STREQ("New Voter", poll_from(after)->user[0]);
    EXPECT_STREQ("Pets", poll_from(after)->quest_title[0]);
}

TEST(PollFile, FileRemovedDuringTheCallIsNotCreatedAgain)
{
    session s;
    load_file();
    // The load has created the file, so its absence after the save can only come from the unlink.
    ASSERT_TRUE(s.file_exists("kelvo.dat"));
    unlink("kelvo.dat");
    save_file();
    EXPECT_FALSE(s.file_exists("kelvo.dat"));
}

TEST(PollFile, NameIsFoundWhateverItsCase)
{
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats"});
    // The tests above use the lower-case name. The load must find this spelling, and the save must
    // go back to the same file.
    s.write_file("KELVO.DAT", poll_bytes(*p));
    load_file();
    EXPECT_EQ(1, file.num_questions);
    booth_enrol("Caller");
    save_file();
    EXPECT_FALSE(s.file_exists("kelvo.dat")); /* no second file */
    EXPECT_STREQ("Caller", poll_from(s.read_file("KELVO.DAT"))->user[0]);
}

TEST(PollFile, UnreadableFileIsNotOverwritten)
{
    session s;
    // Had these bytes been read, the first two would give a question count of 0x7270, limited to
    // 20, so a count of 0 shows that the load did not get at them.
    s.write_file("kelvo.dat", "precious");
    chmod("kelvo.dat", 0200);
    chmod(s.dir.c_str(), 0777); /* only the file itself keeps the load out */
    /* The load runs without the privilege that reads anyway. */
    int empty = run_unprivileged(
        [](void *) {
            load_file();
            return file.num_questions == 0 ? 0 : 1;
        },
        nullptr);
    // The owner's read permission has to come back before the test can look at the contents.
    chmod("kelvo.dat", 0600);
    EXPECT_EQ(0, empty);
    EXPECT_EQ("precious", s.read_file("kelvo.dat"));
}

// A save that writes a new file and renames it over the old one needs permission on the directory
// only, so the file's own mode would not stop it. The directory is opened to all here, which
// leaves the refusal to the save itself.
TEST(PollFile, ReadOnlyFileIsNotWritten)
{
    session s;
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats"});
    std::string before = poll_bytes(*p);
    s.write_file("kelvo.dat", before);
    chmod("kelvo.dat", 0444);
    chmod(s.dir.c_str(), 0777); /* a temporary file could be made beside it */
    /* The call runs without the privilege that writes anyway. */
    int status = run_unprivileged(
        [](void *) {
            load_file();
            booth_enrol("New Voter");
            save_file();
            return 0;
        },
        nullptr);
    // If the call did not finish, an unchanged file would prove nothing, so the test stops here.
    ASSERT_EQ(0, status);
    // Comparing with == keeps a failure to this short message instead of printing two records of
    // 39204 bytes.
    EXPECT_TRUE(before == s.read_file("kelvo.dat")) << "the read-only poll was replaced";
}

} // namespace
