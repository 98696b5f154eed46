// Random sequences of calls by several callers, each loading the poll
// file, voting, writing in answers, adding and deleting questions, and
// saving: the record keeps its invariants and every caller is offered
// exactly the questions they have not voted on.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>

#include <random>
#include <set>
#include <vector>

#include "door/booth.h"
#include "door/booth_fixtures.h"
#include "door/store.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

const char *const NAMES[] = {"Voter Alpha", "Voter Bravo", "Voter Charlie", "Voter Delta",
                             "Voter Echo",  "Voter Foxtrot", "Voter Golf"};
const int NUM_NAMES = 7;

/* What the poll should hold, kept apart from the record. */
struct model_question {
    std::string title;
    std::vector<int> votes;
    std::set<int> voters;
};

struct model {
    std::vector<model_question> questions;
    std::vector<std::string> roster;
    int next_title = 0;
};

/* The record in the file against the model; every invariant of the poll. */
void check(const std::string &bytes, const model &m)
{
    ASSERT_EQ((size_t)POLL_SIZE, bytes.size());
    auto p = poll_from(bytes);
    ASSERT_EQ((int)m.questions.size(), p->num_questions);
    ASSERT_EQ((int)m.roster.size(), p->num_users);
    for (size_t u = 0; u < m.roster.size(); u++)
        ASSERT_EQ(m.roster[u], p->user[u]);
    for (int q = 0; q < p->num_questions; q++) {
        const model_question &mq = m.questions[(size_t)q];
        SCOPED_TRACE(mq.title);
        ASSERT_EQ(mq.title, p->quest_title[q]);
        ASSERT_EQ((int)mq.votes.size(), p->quest_num_ans[q]);
        int sum = 0;
        for (int a = 0; a < p->quest_num_ans[q]; a++) {
            ASSERT_EQ(mq.votes[(size_t)a], p->votes[q][a]);
            sum += p->votes[q][a];
        }
        int flagged = 0;
        for (int u = 0; u < p->num_users; u++) {
            ASSERT_EQ(mq.voters.count(u) ? 1 : 0, p->voted[u][q]) << "voter " << u;
            flagged += p->voted[u][q];
        }
        ASSERT_EQ(sum, p->total_votes[q]);
        ASSERT_EQ(flagged, p->total_votes[q]);
    }
}

/* Questions voter u may vote on (with at least one answer, or room for
 * a written-in one). */
std::vector<int> open_for(const model &m, int u)
{
    std::vector<int> out;
    for (size_t q = 0; q < m.questions.size(); q++)
        if (!m.questions[q].voters.count(u))
            out.push_back((int)q);
    return out;
}

/* One call: load, enrol, a few random actions on the record, save. */
void one_call(std::mt19937 &rng, model &m)
{
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    const char *name = NAMES[pick(NUM_NAMES)];

    load_file();
    int u = booth_enrol(name);
    ASSERT_GE(u, 0);
    if (u == (int)m.roster.size())
        m.roster.push_back(name);

    int actions = 1 + pick(5);
    for (int i = 0; i < actions; i++) {
        int what = pick(10);
        std::vector<int> open = open_for(m, u);
        if (what < 4 && !open.empty()) { /* vote */
            int q = open[(size_t)pick((int)open.size())];
            model_question &mq = m.questions[(size_t)q];
            if (mq.votes.empty())
                continue;
            int a = pick((int)mq.votes.size());
            booth_vote(u, q, a);
            mq.votes[(size_t)a]++;
            mq.voters.insert(u);
        } else if (what < 6 && !open.empty()) { /* write-in and vote */
            int q = open[(size_t)pick((int)open.size())];
            model_question &mq = m.questions[(size_t)q];
            int added = booth_add_answer(q, "written in");
            ASSERT_EQ(mq.votes.size() < MAX_ANSWERS ? 1 : 0, added);
            if (!added)
                continue;
            mq.votes.push_back(0);
            int a = file.quest_num_ans[q] - 1;
            booth_vote(u, q, a);
            mq.votes[(size_t)a]++;
            mq.voters.insert(u);
        } else if (what < 8) { /* add a question, maybe confirm it */
            int n = poll_begin_question(&file, name);
            ASSERT_EQ(m.questions.size() < MAX_QUESTIONS ? (int)m.questions.size() : -1, n);
            if (n < 0)
                continue;
            std::string title = "Q" + std::to_string(m.next_title++);
            copy_text(file.quest_title[n], TITLE_LEN, title.c_str());
            int answers = pick(4) == 0 ? 20 : pick(4);
            for (int a = 0; a < answers; a++)
                booth_add_answer(n, "answer");
            if (pick(5) != 0) {
                booth_commit_question();
                m.questions.push_back({title, std::vector<int>((size_t)answers, 0), {}});
            }
        } else if (!m.questions.empty()) { /* the sysop deletes one */
            int t = pick((int)m.questions.size());
            booth_delete(t);
            m.questions.erase(m.questions.begin() + t);
        }
    }
    save_file();
}

/* The numbers listed by the topic chooser whose listing starts at from. */
std::set<int> listed(const std::string &out, size_t from)
{
    std::set<int> nums;
    size_t end = out.find("Select TOPIC", from);
    size_t at = from;
    while ((at = out.find("    ", at)) != std::string::npos && at < end) {
        if (isdigit((unsigned char)out[at + 4]))
            nums.insert(atoi(out.c_str() + at + 4));
        at = out.find("\n\r", at);
    }
    return nums;
}

class PollProperty : public ::testing::TestWithParam<int> {};

TEST_P(PollProperty, RandomCallsKeepTheInvariantsAndOfferTheRightQuestions)
{
    session s;
    std::mt19937 rng((unsigned)GetParam());
    model m;
    for (int call = 0; call < 150; call++) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        one_call(rng, m);
        if (testing::Test::HasFatalFailure())
            return;
        check(s.read_file("kelvo.dat"), m);
        if (testing::Test::HasFatalFailure())
            return;
    }

    /* A real call by one of the enrolled voters: the voting list holds
     * what they have not voted on, the results list the rest. */
    ASSERT_FALSE(m.roster.empty());
    int u = (int)(rng() % m.roster.size());
    std::string upper = m.roster[(size_t)u];
    for (char &c : upper)
        c = (char)toupper((unsigned char)c);
    s.door_sys(upper, false, 60);
    keys(s, {" ", "V", "\r", "C", "\r", "X"});
    ASSERT_EQ(10, s.run());

    std::set<int> want_vote, want_results;
    for (size_t q = 0; q < m.questions.size(); q++)
        (m.questions[q].voters.count(u) ? want_results : want_vote).insert((int)q + 1);
    std::string out = s.output();
    size_t first = out.find("Choose A Topic:\n\r");
    ASSERT_NE(std::string::npos, first);
    size_t second = out.find("Choose A Topic:\n\r", first + 1);
    ASSERT_NE(std::string::npos, second);
    EXPECT_EQ(want_vote, listed(out, first));
    EXPECT_EQ(want_results, listed(out, second));
    check(s.read_file("kelvo.dat"), m);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PollProperty, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

/* A damaged poll file and a random caller: the call ends normally and
 * leaves a file whose counts are within their limits. */
class RandomCall : public ::testing::TestWithParam<int> {};

TEST_P(RandomCall, DamagedFileAndRandomKeysEndNormally)
{
    session s;
    std::mt19937 rng((unsigned)GetParam());
    std::string bytes(POLL_SIZE, '\0');
    for (char &b : bytes)
        b = (char)(rng() % 4 == 0 ? rng() : 0);
    put16(bytes, 0, (int)(rng() % 30) - 5);
    put16(bytes, 28002, (int)(rng() % 260) - 30);
    s.write_file("kelvo.dat", bytes);
    s.door_sys("RANDOM CALLER", rng() % 2 == 0, 60);

    const std::string alphabet = "VvCcAaDdPpXx0123456789OoYyNn \r\r\r\r\b-";
    uint32_t at = 10;
    for (int i = 0; i < 400; i++) {
        std::string k(1, alphabet[rng() % alphabet.size()]);
        if (k == "X" || k == "x")
            k = "\r"; /* the call ends by inactivity instead, after all keys */
        s.caller(at, k);
        at += 1 + rng() % 5;
    }
    int code = s.run();
    EXPECT_TRUE(code == 4 || code == 12) << code; /* 12: a full roster */
    std::string after = s.read_file("kelvo.dat");
    ASSERT_EQ((size_t)POLL_SIZE, after.size());
    auto p = poll_from(after);
    EXPECT_EQ(get16(after, 0), p->num_questions); /* saved within limits */
    EXPECT_EQ(get16(after, 28002), p->num_users);
    for (int q = 0; q < 20; q++)
        EXPECT_EQ(get16(after, 3122 + 2 * q), p->quest_num_ans[q]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCall, ::testing::Values(11, 12, 13, 14, 15, 16));

} // namespace
