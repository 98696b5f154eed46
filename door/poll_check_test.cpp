// Finding the faults of a poll file and mending them: one damage per row,
// the lines check gives for it, and a repaired record check finds sound.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "door/poll_check.h"

using namespace booth_test;

namespace {

/* Two questions, voters A, B, C: A and B voted Cats, C voted Dogs on
 * question 1; A voted vi on question 2. */
std::string sound_file()
{
    // Leaves votes of 2 and 1 with a total of 3 on question 1, and 1 and 0 with a total of 1 on
    // question 2. The rows below rely on these figures.
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"}, "Alice");
    add_question(p.get(), "Editor", "Which one?", {"vi", "emacs"}, "Bob");
    // The declarators run from left to right, so A, B and C get the indexes 0, 1 and 2 that the
    // damages use in their offsets.
    int a = poll_enrol(p.get(), "A"), b = poll_enrol(p.get(), "B"), c = poll_enrol(p.get(), "C");
    poll_vote(p.get(), a, 0, 0);
    poll_vote(p.get(), b, 0, 0);
    poll_vote(p.get(), c, 0, 1);
    poll_vote(p.get(), a, 1, 0);
    return poll_bytes(*p);
}

// The same length serves as bytes read and as file size, so the long file also hands over more
// bytes than a record holds.
std::vector<std::string> check(const std::string &file)
{
    return poll_check((const unsigned char *)file.data(), file.size(), (long long)file.size());
}

// Written as numbers, not taken from the struct, so that a change of the stored layout makes these
// tests fail. Each is the one before it in the record plus that field's size: titles at 2 take 20
// * 60 bytes, so creators start at 1202; answers at 3162 take 20 * 20 * 60 = 24000, so totals
// start at 27162. The flags at 35204 take 200 * 20 and end at 39204.
const size_t NUM_QUESTIONS = 0, NUM_USERS = 28002, TITLES = 2, BY = 1202, TEXTS = 1922,
             NUM_ANS = 3122, ANSWERS = 3162, TOTALS = 27162, VOTES = 27202, USERS = 28004,
             VOTED = 35204;

// apply changes the file's bytes in place; faults holds the full expected report, in the order
// poll_check gives it.
struct damage {
    const char *name;
    std::function<void(std::string &)> apply;
    std::vector<std::string> faults;
};

const std::vector<damage> &damages()
{
    // Built once and shared by the check and the repair tests; each applies a row to a fresh sound
    // file, so no damage carries over to the next. One damage may need several lines, since a
    // wrong count also disagrees with the totals and flags that depend on it.
    static const std::vector<damage> rows = {
        {"short file", [](std::string &f) { f.resize(100); },
         {"size: 100 bytes where a poll file has 39204 (the rest reads as zeros)"}},
        {"long file", [](std::string &f) { f += "tail"; },
         {"size: 39208 bytes where a poll file has 39204 (the rest is not part of the poll)"}},
        {"question count too high", [](std::string &f) { put16(f, NUM_QUESTIONS, 21); },
         {"question count: 21, not within 0 to 20 (the booth shows 20 questions)"}},
        {"voter count negative", [](std::string &f) { put16(f, NUM_USERS, -1); },
         {"voter count: -1, not within 0 to 200 (the booth takes 0 voters)",
          "question 1, answer 1: 2 votes, not within 0 to 0 (the voters)",
          "question 1, answer 2: 1 vote, not within 0 to 0 (the voters)",
          "question 1: 0 voters have voted on it, but its total is 3",
          "question 2, answer 1: 1 vote, not within 0 to 0 (the voters)",
          "question 2: 0 voters have voted on it, but its total is 1"}},
        {"answer count too high", [](std::string &f) { put16(f, NUM_ANS + 2, 30); },
         {"question 2: answer count 30, not within 0 to 20 (the booth shows 20)"}},
        {"total not the sum", [](std::string &f) { put16(f, TOTALS, 4); },
         {"question 1: total 4, but its answers have 3 votes",
          "question 1: 3 voters have voted on it, but its total is 4"}},
        {"count above the voters", [](std::string &f) { put16(f, VOTES + 2, 7); },
         {"question 1, answer 2: 7 votes, not within 0 to 3 (the voters)",
          "question 1: total 3, but its answers have 9 votes"}},
        {"negative count", [](std::string &f) {
             // Byte 40 of the votes is question 2, answer 1. Its total is set to -1 as well, so
             // the sum still agrees and only the range and the flags are reported.
             put16(f, VOTES + 40, -1);
             put16(f, TOTALS + 2, -1);
         },
         {"question 2, answer 1: -1 votes, not within 0 to 3 (the voters)",
          "question 2: 1 voter has voted on it, but its total is -1"}},
        {"flag without a vote", [](std::string &f) { f[VOTED + 20 * 2 + 1] = 1; },
         {"question 2: 2 voters have voted on it, but its total is 1"}},
        {"flag neither 0 nor 1", [](std::string &f) { f[VOTED + 20 * 1 + 0] = 2; },
         {"question 1: 1 voter's flags neither 0 nor 1 (the booth lists the question to them "
          "neither to vote on nor in the results)",
          "question 1: 2 voters have voted on it, but its total is 3"}},
        {"topic without terminator", [](std::string &f) { f.replace(TITLES + 60, 60, 60, 'T'); },
         {"question 2: topic: no terminator in its 60 bytes (the booth shows the first 59)"}},
        {"creator and answer with control codes", [](std::string &f) {
             // Both bytes fall inside the text, before its terminator: the third letter of Alice
             // and the second of Dogs. Behind the terminator they would go unreported.
             f[BY + 2] = '\x1B';
             f[ANSWERS + 60 + 1] = '\x07';
         },
         {"question 1: creator: holds control codes, which would reach the callers' screens as "
          "they are",
          "question 1, answer 2: holds control codes, which would reach the callers' screens as "
          "they are"}},
        {"question text without terminator", [](std::string &f) { f.replace(TEXTS, 60, 60, 'Q'); },
         {"question 1: text: no terminator in its 60 bytes (the booth shows the first 59)"}},
        {"a name twice", [](std::string &f) { f.replace(USERS + 36 * 2, 2, "B\0", 2); },
         {"voter 3: the same name as voter 2 (the booth only ever finds the first)"}},
        {"remains past the counts are no fault", [](std::string &f) {
             // Everything here lies past a count: question slot 6 where two are in use, answer 8
             // of a question that has two, and voters 51 and 151 of a roster of three.
             f.replace(TITLES + 60 * 5, 8, "Deleted!");
             put16(f, VOTES + 40 * 5, 9);
             put16(f, TOTALS + 2 * 5, 9);
             f[VOTED + 20 * 150 + 5] = 1;
             f.replace(ANSWERS + 60 * 7, 5, "Gone!");
             f.replace(USERS + 36 * 50, 5, "Ghost");
         },
         {}},
    };
    return rows;
}

TEST(PollCheck, SoundFileHasNoFaults)
{
    // The ground for the rows below: if the undamaged file gave a line, each row's list would be
    // off by it.
    EXPECT_EQ(std::vector<std::string>{}, check(sound_file()));
}

TEST(PollCheck, EachDamageGivesItsLines)
{
    for (const damage &d : damages()) {
        SCOPED_TRACE(d.name);
        std::string f = sound_file();
        d.apply(f);
        EXPECT_EQ(d.faults, check(f));
    }
}

/* The repaired record, saved, is sound, whatever the damage. */
TEST(PollRepair, EveryDamageMendedToASoundRecord)
{
    for (const damage &d : damages()) {
        SCOPED_TRACE(d.name);
        std::string f = sound_file();
        d.apply(f);
        auto p = empty_poll();
        std::vector<std::string> changes = poll_repair((const unsigned char *)f.data(),
                                                       f.size(), p.get());
        // Goes through the stored bytes again, so it is the file that would be saved that is
        // judged, not just the struct.
        EXPECT_EQ(std::vector<std::string>{}, check(poll_bytes(*p)));
        // rfind with position 0 tests for a prefix. A wrong size alone is no change to report, as
        // poll_repair is not told the size and the record it fills is always a whole one.
        bool content_fault = !d.faults.empty() && d.faults[0].rfind("size:", 0) != 0;
        // Compared as truth values, so it fails both when a mend goes unreported and when a change
        // is reported for a file that needed none.
        EXPECT_EQ(content_fault, !changes.empty());
    }
}

TEST(PollRepair, RandomBytesMendedToASoundRecord)
{
    // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 rng(19);
    for (int round = 0; round < 50; round++) {
        std::string f(POLL_SIZE, '\0');
        // Odd rounds use the whole range of bytes. Even rounds keep to 0 to 3, where terminators
        // and flags of 0 and 1 are common, so that the mends meet partly plausible data as well.
        for (char &c : f)
            c = (char)(rng() & (round % 2 ? 0xFF : 0x03));
        auto p = empty_poll();
        poll_repair((const unsigned char *)f.data(), f.size(), p.get());
        // Stops at the first bad round, as one failure may already print a very long list.
        ASSERT_EQ(std::vector<std::string>{}, check(poll_bytes(*p))) << "round " << round;
    }
}

// Owns the record, so a test may use both members for as long as it holds the result.
struct mended {
    std::unique_ptr<poll_data> p;
    std::vector<std::string> changes;
};

mended repair(const std::function<void(std::string &)> &apply)
{
    std::string f = sound_file();
    apply(f);
    mended m{empty_poll(), {}};
    m.changes = poll_repair((const unsigned char *)f.data(), f.size(), m.p.get());
    return m;
}

TEST(PollRepair, VotesNoFlagVouchesForComeFromTheAnswersWithMostVotes)
{
    /* 2 + 7 votes for three flagged voters: Dogs (7) comes down to Cats'
     * 2, then one more from the first of them. */
    mended m = repair([](std::string &f) { put16(f, VOTES + 2, 7); });
    // Nine votes against three flags leave six to take: five bring Dogs from 7 to 2, and the sixth
    // comes from Cats, the first of the two then equal.
    EXPECT_EQ(1, m.p->votes[0][0]);
    EXPECT_EQ(2, m.p->votes[0][1]);
    EXPECT_EQ(3, m.p->total_votes[0]);
    EXPECT_EQ((std::vector<std::string>{
                  "question 1: 6 votes that no voter's flag accounts for taken from the answers "
                  "with most votes"}),
              m.changes);
}

TEST(PollRepair, FlagsNoVoteVouchesForAreClearedFromTheLastVoters)
{
    mended m = repair([](std::string &f) {
        // B and C get a flag for question 2, making three with A's, against the one vote counted.
        f[VOTED + 20 * 1 + 1] = 1;
        f[VOTED + 20 * 2 + 1] = 1;
    });
    // A's flag stays because clearing starts at the end of the roster, which is also why voter 3
    // comes before voter 2 in the changes.
    EXPECT_EQ(1, m.p->voted[0][1]);
    EXPECT_EQ(0, m.p->voted[1][1]);
    EXPECT_EQ(0, m.p->voted[2][1]);
    EXPECT_EQ(1, m.p->total_votes[1]);
    EXPECT_EQ((std::vector<std::string>{
                  "question 2: voter 3's flag cleared (no vote of theirs is counted)",
                  "question 2: voter 2's flag cleared (no vote of theirs is counted)"}),
              m.changes);
}

TEST(PollRepair, TotalFollowsTheAnswersWhenTheVotersAgree)
{
    mended m = repair([](std::string &f) { put16(f, TOTALS, 40); });
    // The answers' 2 + 1 and the three flags agree, so only the total is rewritten and no vote or
    // flag is touched.
    EXPECT_EQ(3, m.p->total_votes[0]);
    EXPECT_EQ(2, m.p->votes[0][0]);
    EXPECT_EQ(std::vector<std::string>{"question 1: total 40 set to 3"}, m.changes);
}

TEST(PollRepair, SecondEntryOfANameJoinsTheFirstAndLeavesTheRoster)
{
    /* C becomes a second B: B now holds C's vote on question 1. */
    mended m = repair([](std::string &f) { f.replace(USERS + 36 * 2, 2, "B\0", 2); });
    EXPECT_EQ(2, m.p->num_users);
    EXPECT_STREQ("B", m.p->user[1]);
    // B had voted on question 1 already, so joining C's flag leaves it at 1: two voters now stand
    // for three votes.
    EXPECT_EQ(1, m.p->voted[1][0]);
    /* Two votes for three answers' worth of count: one is taken. */
    EXPECT_EQ(2, m.p->total_votes[0]);
    // Cats had the most votes, 2 against 1, so the surplus one comes from there.
    EXPECT_EQ(1, m.p->votes[0][0]);
    EXPECT_EQ(1, m.p->votes[0][1]);
    // Only the first change is compared, so the roster must be mended before the votes. at()
    // throws on an empty list, which fails the test cleanly.
    EXPECT_EQ("voter 3: the same name as an earlier voter; its flags joined to theirs and the "
              "entry removed",
              m.changes.at(0));
}

TEST(PollRepair, TextsCutAndControlCodesReplaced)
{
    mended m = repair([](std::string &f) {
        f.replace(TITLES, 60, 60, 'T');
        f[ANSWERS + 1] = '\x1B';
    });
    // The comparison reads up to the terminator, so it also proves that the field's last byte
    // became one.
    EXPECT_EQ(std::string(59, 'T'), m.p->quest_title[0]);
    // Replaced one for one, so the text keeps its length.
    EXPECT_STREQ("C?ts", m.p->quest_answers[0][0]);
    EXPECT_EQ((std::vector<std::string>{"question 1: topic: cut to 59 characters and terminated",
                                        "question 1, answer 1: control codes replaced by '?'"}),
              m.changes);
}

} // namespace
