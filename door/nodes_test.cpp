// Several nodes on one poll file: calls that overlap in every order keep
// what each of them did, each change saved as it is made; changes that no
// longer apply are left out and the record stays sound; the lock keeps
// two saves apart; and sixteen copies of the built door at once lose
// nothing.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door/booth.h"
#include "door/booth_fixtures.h"
#include "door/changes.h"
#include "door/store.h"
#include "platform/files/filelock.h"
#include "platform/files/safefile.h"
#include "platform/seams.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* --- The record --- */

/* Every invariant of the poll: each total is the sum of its answers'
 * votes and the number of voters whose flag is set. */
void expect_sound(const poll_data &p)
{
    for (int q = 0; q < p.num_questions; q++) {
        SCOPED_TRACE(p.quest_title[q]);
        int sum = 0;
        for (int a = 0; a < p.quest_num_ans[q]; a++)
            sum += p.votes[q][a];
        int flagged = 0;
        // Flags are added up as 0 or 1, so this counts voters. Since poll_vote sets the flag but
        // increments the totals, a second vote by the same voter would leave total_votes at 2 with
        // flagged at 1, and the second expectation would catch it.
        for (int u = 0; u < p.num_users; u++)
            flagged += p.voted[u][q];
        EXPECT_EQ(sum, p.total_votes[q]);
        EXPECT_EQ(flagged, p.total_votes[q]);
    }
}

// Tests name questions by title because a slot number holds good only within one record: a
// deletion or another node's addition shifts it. Gives the first match when titles repeat, and -1
// when there is none.
int slot_of(const poll_data &p, const std::string &title)
{
    for (int q = 0; q < p.num_questions; q++)
        if (title == p.quest_title[q])
            return q;
    return -1;
}

std::vector<std::string> titles(const poll_data &p)
{
    std::vector<std::string> out;
    for (int q = 0; q < p.num_questions; q++)
        out.push_back(p.quest_title[q]);
    return out;
}

// The tally has one entry per answer the question has now, so a comparison also checks the number
// of answers. A missing title gives an empty vector, which fails the comparison instead of
// indexing votes with -1.
std::vector<int> votes_of(const poll_data &p, const std::string &title)
{
    int q = slot_of(p, title);
    if (q < 0)
        return {};
    return std::vector<int>(p.votes[q], p.votes[q] + p.quest_num_ans[q]);
}

/* Whether the voter named has voted on the question titled. */
bool voted(const poll_data &p, const std::string &name, const std::string &title)
{
    int u = poll_find_voter(&p, name.c_str());
    int q = slot_of(p, title);
    return u >= 0 && q >= 0 && p.voted[u][q] == 1;
}

/* --- Nodes in this process --- */

/* One node's call: its own record and change list, which are the
 * booth's (file, changes, usernum) while it acts. */
struct node {
    std::string name;
    std::unique_ptr<poll_data> view = empty_poll();
    std::unique_ptr<change_log> log = std::make_unique<change_log>();
    int u = -1;
};

// Stands in for a process switch: the node's state is copied into the booth's globals, body runs
// on them, and the result is copied back. Booth functions must be called inside body, or they
// would act on whatever node ran last.
void as(node &n, const std::function<void()> &body)
{
    file = *n.view;
    changes = *n.log;
    usernum = n.u;
    body();
    *n.view = file;
    *n.log = changes;
    n.u = usernum;
}

void start(node &n)
{
    // The list is emptied first and the record loaded before the enrolment, which has to search
    // the loaded roster for the name and may itself add a change to the list.
    as(n, [&] {
        changes.count = 0;
        load_file();
        usernum = booth_enrol(n.name.c_str());
    });
}

/* Saves the node's changes; what the caller saw stays as it was. */
void end(node &n)
{
    std::string seen = poll_bytes(*n.view);
    as(n, [] { save_file(); });
    EXPECT_EQ(seen, poll_bytes(*n.view)) << n.name << "'s record changed at the save";
}

void vote(node &n, const std::string &title, int a)
{
    // The title is looked up inside the lambda, where file is this node's own view; the same title
    // can sit in another slot on another node.
    as(n, [&] { booth_vote(usernum, slot_of(file, title), a); });
}

/* "Other": an answer of the caller's own, and a vote for it. */
void write_in(node &n, const std::string &title, const std::string &answer)
{
    as(n, [&] {
        int q = slot_of(file, title);
        // A new answer goes at the end, so its index is the count less one. When the answer is
        // refused there is no vote either, as that index would belong to somebody else's answer.
        if (booth_add_answer(q, answer.c_str()))
            booth_vote(usernum, q, file.quest_num_ans[q] - 1);
    });
}

void add(node &n, const std::string &title, const std::vector<std::string> &answers = {"Yes", "No"})
{
    // poll_begin_question hands out the slot just past the count without counting it. Title, text
    // and answers are filled in there, and only the commit makes the question visible to slot_of.
    as(n, [&] {
        int q = poll_begin_question(&file, n.name.c_str());
        // A failed assertion returns from the lambda alone, so as() still copies the node's state
        // back and the script goes on.
        ASSERT_GE(q, 0);
        copy_text(file.quest_title[q], TITLE_LEN, title.c_str());
        copy_text(file.quest_text[q], TITLE_LEN, (title + "?").c_str());
        for (const std::string &a : answers)
            booth_add_answer(q, a.c_str());
        booth_commit_question();
    });
}

void remove(node &n, const std::string &title)
{
    as(n, [&] { booth_delete(slot_of(file, title)); });
}

/* A step of a script: which node, what it does, on which question. */
struct step {
    char who;
    char op; /* '+' start, '-' end, 'v' vote, 'o' write in, 'a' add, 'd' delete */
    std::string title;
    int answer = 0;
};

void play(std::map<char, node> &nodes, const std::vector<step> &script)
{
    // Steps run strictly in script order in this one process, so an overlap is simply a '+' of one
    // node placed before the '-' of another. at() throws for a letter the test gave no node, where
    // [] would quietly make a nameless one.
    for (const step &s : script) {
        node &n = nodes.at(s.who);
        switch (s.op) {
        case '+': start(n); break;
        case '-': end(n); break;
        case 'v': vote(n, s.title, s.answer); break;
        // The node's name is part of the text, so answers written in by two nodes to one question
        // can be told apart afterwards.
        case 'o': write_in(n, s.title, s.title + " from " + n.name); break;
        case 'a': add(n, s.title); break;
        case 'd': remove(n, s.title); break;
        }
    }
}

// Reads the stored file afresh, so the checks see what the saves left there and not any node's
// view.
std::unique_ptr<poll_data> on_disk(const session &s)
{
    return poll_from(s.read_file("kelvo.dat"));
}

// Pets is slot 0 and Food slot 1; the merge cases further down address them by these numbers.
std::unique_ptr<poll_data> pets_poll()
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    add_question(p.get(), "Food", "Hot or cold?", {"Hot", "Cold"});
    return p;
}

struct order_case {
    const char *name;
    std::vector<step> script;
};

TEST(Nodes, TwoCallsInEveryOrderKeepBothVotersVotesAndQuestions)
{
    /* A votes Cats and writes a question, B votes Dogs and writes one;
     * both are new voters, so both call themselves voter 0 when both
     * started before either saved. */
    const step a_acts[] = {{'A', 'v', "Pets", 0}, {'A', 'a', "Alpha"}, {'A', 'v', "Alpha", 1}};
    const step b_acts[] = {{'B', 'v', "Pets", 1}, {'B', 'a', "Bravo"}, {'B', 'v', "Food", 0}};
    auto with = [&](std::vector<std::string> order) {
        std::vector<step> out;
        for (const std::string &o : order) {
            if (o == "A+" || o == "A-" || o == "B+" || o == "B-")
                out.push_back({o[0], o[1], ""});
            else
                for (const step &s : o == "A" ? a_acts : b_acts)
                    out.push_back(s);
        }
        return out;
    };
    const order_case rows[] = {
        {"one after the other", with({"A+", "A", "A-", "B+", "B", "B-"})},
        {"A starts, B starts, A ends, B ends", with({"A+", "B+", "A", "B", "A-", "B-"})},
        {"A starts, B starts, B ends, A ends", with({"A+", "B+", "A", "B", "B-", "A-"})},
        {"B starts, A starts, A ends, B ends", with({"B+", "A+", "B", "A", "A-", "B-"})},
        {"B starts, A starts, B ends, A ends", with({"B+", "A+", "B", "A", "B-", "A-"})},
        {"B's whole call inside A's", with({"A+", "A", "B+", "B", "B-", "A-"})},
    };
    for (const order_case &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
        std::map<char, node> nodes;
        nodes['A'].name = "Voter A";
        nodes['B'].name = "Voter B";
        play(nodes, r.script);

        auto p = on_disk(s);
        expect_sound(*p);
        EXPECT_EQ(2, p->num_users);
        EXPECT_EQ(std::vector<int>({1, 1}), votes_of(*p, "Pets"));
        EXPECT_EQ(std::vector<int>({1, 0}), votes_of(*p, "Food"));
        EXPECT_EQ(std::vector<int>({0, 1}), votes_of(*p, "Alpha"));
        EXPECT_EQ(std::vector<int>({0, 0}), votes_of(*p, "Bravo"));
        EXPECT_EQ(4, p->num_questions);
        for (const char *t : {"Pets", "Alpha"})
            EXPECT_TRUE(voted(*p, "Voter A", t)) << t;
        for (const char *t : {"Pets", "Food"})
            EXPECT_TRUE(voted(*p, "Voter B", t)) << t;
        EXPECT_FALSE(voted(*p, "Voter A", "Food"));
        EXPECT_FALSE(voted(*p, "Voter B", "Alpha"));
        if (r.script[1].op == '+') {
            EXPECT_EQ(nodes['A'].u, nodes['B'].u); /* each the other's index, mapped by name */
        }
    }
}

TEST(Nodes, DeletionAndVoteOverlapping)
{
    /* The sysop deletes Two while A votes on Two and on Three, which
     * the deletion moves up a slot. */
    const order_case rows[] = {
        {"sysop ends first",
         {{'S', '+', ""}, {'A', '+', ""}, {'S', 'd', "Two"}, {'A', 'v', "Two", 0},
          {'A', 'v', "Three", 1}, {'S', '-', ""}, {'A', '-', ""}}},
        {"voter ends first",
         {{'S', '+', ""}, {'A', '+', ""}, {'S', 'd', "Two"}, {'A', 'v', "Two", 0},
          {'A', 'v', "Three", 1}, {'A', '-', ""}, {'S', '-', ""}}},
        {"both delete it",
         {{'S', '+', ""}, {'T', '+', ""}, {'A', '+', ""}, {'S', 'd', "Two"}, {'T', 'd', "Two"},
          {'A', 'v', "Three", 1}, {'S', '-', ""}, {'T', '-', ""}, {'A', '-', ""}}},
    };
    for (const order_case &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        auto p0 = empty_poll();
        for (const char *t : {"One", "Two", "Three"})
            add_question(p0.get(), t, std::string(t) + "?", {"x", "y"});
        s.write_file("kelvo.dat", poll_bytes(*p0));
        std::map<char, node> nodes;
        nodes['S'].name = "Sysop";
        nodes['T'].name = "Sysop";
        nodes['A'].name = "Voter A";
        play(nodes, r.script);

        auto p = on_disk(s);
        expect_sound(*p);
        EXPECT_EQ(std::vector<std::string>({"One", "Three"}), titles(*p));
        EXPECT_EQ(std::vector<int>({0, 1}), votes_of(*p, "Three"));
        EXPECT_TRUE(voted(*p, "Voter A", "Three"));
        // A flag left in the wrong column by the move would show up here or in expect_sound.
        EXPECT_FALSE(voted(*p, "Voter A", "One"));
    }
}

TEST(Nodes, AdditionsOverlappingUpToTheLimits)
{
    struct limit_case {
        const char *name;
        int questions; /* in the poll before */
        int answers;   /* of question 0 */
        int voters;    /* enrolled before */
        std::vector<step> script;
        std::vector<std::string> last_titles; /* of the questions after */
        std::vector<int> votes;               /* of question 0 after */
    };
    const std::vector<step> adds = {{'A', '+', ""}, {'B', '+', ""}, {'A', 'a', "A1"},
                                    {'B', 'a', "B1"}, {'B', 'a', "B2"}, {'B', 'v', "B2", 0}};
    auto then = [](std::vector<step> v, std::vector<step> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    /* Each change is saved when it is made: the one made when the limit
     * was reached is left out, whichever call ends first. */
    const limit_case rows[] = {
        {"questions: A ends first, B's second is left out", 18, 2, 0,
         then(adds, {{'A', '-', ""}, {'B', '-', ""}}), {"A1", "B1"}, {0, 0}},
        {"questions: B ends first, B's second is left out", 18, 2, 0,
         then(adds, {{'B', '-', ""}, {'A', '-', ""}}), {"A1", "B1"}, {0, 0}},
        {"questions: room for all", 17, 2, 0, then(adds, {{'B', '-', ""}, {'A', '-', ""}}),
         {"A1", "B1", "B2"}, {0, 0}},
        {"answers: the 21st written in is left out with its vote", 1, 19, 0,
         {{'A', '+', ""}, {'B', '+', ""}, {'B', 'o', "Q0"}, {'A', 'o', "Q0"}, {'A', '-', ""},
          {'B', '-', ""}},
         {"Q0"}, std::vector<int>(20, 0)},
        {"roster: the 201st voter is left out with their vote", 1, 2, 199,
         {{'A', '+', ""}, {'B', '+', ""}, {'A', 'v', "Q0", 0}, {'B', 'v', "Q0", 1},
          {'B', '-', ""}, {'A', '-', ""}},
         {"Q0"}, {1, 0}},
    };
    for (const limit_case &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        auto p0 = empty_poll();
        for (int q = 0; q < r.questions; q++)
            add_question(p0.get(), "Q" + std::to_string(q), "?",
                         std::vector<std::string>(q == 0 ? (size_t)r.answers : 2, "ans"));
        for (int u = 0; u < r.voters; u++)
            poll_enrol(p0.get(), ("Old " + std::to_string(u)).c_str());
        s.write_file("kelvo.dat", poll_bytes(*p0));
        std::map<char, node> nodes;
        nodes['A'].name = "Voter A";
        nodes['B'].name = "Voter B";
        play(nodes, r.script);

        auto p = on_disk(s);
        expect_sound(*p);
        std::vector<std::string> t = titles(*p);
        ASSERT_GE(t.size(), r.last_titles.size());
        EXPECT_EQ(r.last_titles, std::vector<std::string>(t.end() - (long)r.last_titles.size(), t.end()));
        EXPECT_LE(p->num_questions, MAX_QUESTIONS);
        EXPECT_LE(p->num_users, MAX_USERS);
        std::vector<int> want = r.votes;
        std::vector<int> got = votes_of(*p, "Q0");
        if (std::string(r.name).rfind("answers", 0) == 0) {
            want[19] = 1; /* B's own answer, the 20th, with B's vote */
            EXPECT_STREQ("Q0 from Voter B", p->quest_answers[0][19]);
            EXPECT_FALSE(voted(*p, "Voter A", "Q0"));
        }
        EXPECT_EQ(want, got);
    }
}

TEST(Nodes, SameCallerOnTwoNodesVotesOnceOnAQuestion)
{
    struct same_case {
        const char *name;
        std::vector<step> script;
        std::vector<int> pets; /* the vote made first */
    };
    const same_case rows[] = {
        {"first node ends first",
         {{'1', '+', ""}, {'2', '+', ""}, {'1', 'v', "Pets", 0}, {'2', 'v', "Pets", 1},
          {'2', 'v', "Food", 1}, {'1', '-', ""}, {'2', '-', ""}},
         {1, 0}},
        {"second node ends first",
         {{'1', '+', ""}, {'2', '+', ""}, {'1', 'v', "Pets", 1}, {'2', 'v', "Pets", 0},
          {'2', 'v', "Food", 1}, {'2', '-', ""}, {'1', '-', ""}},
         {0, 1}},
    };
    for (const same_case &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
        std::map<char, node> nodes;
        nodes['1'].name = "Voter A";
        nodes['2'].name = "Voter A";
        play(nodes, r.script);

        auto p = on_disk(s);
        expect_sound(*p);
        EXPECT_EQ(1, p->num_users);
        EXPECT_EQ(r.pets, votes_of(*p, "Pets"));
        EXPECT_EQ(std::vector<int>({0, 1}), votes_of(*p, "Food"));
    }
}

/* What a caller is shown as done is in the file before the next screen:
 * a board that kills the door after it loses nothing. */
TEST(Nodes, EachChangeIsInTheFileWhenItIsMade)
{
    session s;
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    std::map<char, node> nodes;
    nodes['S'].name = "Sysop";
    nodes['B'].name = "Voter B";
    play(nodes, {{'S', '+', ""}, {'B', '+', ""}, {'S', 'a', "Kept"}});
    EXPECT_EQ(2, slot_of(*on_disk(s), "Kept"));
    play(nodes, {{'B', 'v', "Pets", 1}});
    EXPECT_TRUE(voted(*on_disk(s), "Voter B", "Pets"));
    play(nodes, {{'S', 'o', "Kept"}});
    EXPECT_EQ(std::vector<int>({0, 0, 1}), votes_of(*on_disk(s), "Kept"));
    play(nodes, {{'S', 'd', "Food"}});
    EXPECT_EQ(std::vector<std::string>({"Pets", "Kept"}), titles(*on_disk(s)));
    expect_sound(*on_disk(s));
}

/* A save that fails (the disk full) keeps its changes; the next save
 * that can be made stores them all. */
TEST(Nodes, ChangesWhoseSaveFailedGoWithTheNextSave)
{
    session s;
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    std::map<char, node> nodes;
    nodes['S'].name = "Sysop";
    play(nodes, {{'S', '+', ""}});
    std::string before = s.read_file("kelvo.dat");
    sf_set_fault_hook([](sf_step step, size_t *) { return step == SF_WRITE ? ENOSPC : 0; });
    play(nodes, {{'S', 'a', "Kept"}, {'S', 'v', "Pets", 0}});
    for (int i = 0; i < (CHANGES_MAX - 3) / 2; i++) /* after its enrolment, Kept, the vote */
        play(nodes, {{'S', 'a', "Passing"}, {'S', 'd', "Passing"}});
    EXPECT_TRUE(before == s.read_file("kelvo.dat"));
    sf_set_fault_hook(nullptr);
    play(nodes, {{'S', 'v', "Kept", 0}});
    auto p = on_disk(s);
    expect_sound(*p);
    EXPECT_EQ(std::vector<std::string>({"Pets", "Food", "Kept"}), titles(*p));
    EXPECT_EQ(std::vector<int>({1, 0}), votes_of(*p, "Pets"));
    EXPECT_EQ(std::vector<int>({1, 0}), votes_of(*p, "Kept"));
    play(nodes, {{'S', '-', ""}});
    EXPECT_EQ(std::vector<int>({1, 0}), votes_of(*on_disk(s), "Kept"));
}

TEST(Nodes, SaveWaitsForAnotherNodesSaveAndKeepsWhatItStored)
{
    session s;
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    node a;
    a.name = "Voter A";
    start(a);

    /* Another node holds the lock, and while it does, the file still
     * holds the old poll; it stores its voter, then lets go. */
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t pid = fork();
    if (pid == 0) {
        int h = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1)
            _exit(1);
        struct timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        auto p = pets_poll();
        int u = poll_enrol(p.get(), "Other Node");
        poll_vote(p.get(), u, 0, 1);
        std::string bytes = poll_bytes(*p);
        _exit(sf_rewrite_head(POLL_FILE_NAME, bytes.data(), bytes.size()) == 0 && h >= 0 ? 0 : 2);
    }
    char c;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    close(ready[0]);
    close(ready[1]);
    vote(a, "Pets", 0); /* its save waits for the other's */
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto p = on_disk(s);
    expect_sound(*p);
    EXPECT_EQ(std::vector<int>({1, 1}), votes_of(*p, "Pets"));
    EXPECT_TRUE(voted(*p, "Other Node", "Pets"));
    EXPECT_TRUE(voted(*p, "Voter A", "Pets"));
}

TEST(Nodes, ChangesThatNoLongerApplyAreLeftOutAndCounted)
{
    struct merge_case {
        const char *name;
        std::function<void(poll_data *)> other; /* what another node stored meanwhile */
        std::function<void(poll_data *, change_log *)> mine;
        int dropped;
    };
    auto vote_on = [](int q, int a) {
        // Changes the view and logs the same change, as a call does. q and a are captured by value
        // because the returned function outlives this one. It logs two changes, the enrolment and
        // the vote, which is why the full roster drops 2 and a lost question only 1.
        return [q, a](poll_data *v, change_log *log) {
            int u = poll_enrol(v, "Mine");
            changes_note_enrol(log, "Mine");
            poll_vote(v, u, q, a);
            changes_note_vote(log, v, "Mine", q, a);
        };
    };
    const merge_case rows[] = {
        {"vote on a question deleted meanwhile", [](poll_data *p) { poll_delete(p, 0); },
         vote_on(0, 0), 1},
        {"vote for an answer of a question deleted and written again",
         [](poll_data *p) {
             // Food moves to slot 0 and the new Pets lands in slot 1 with one answer. A merge
             // going by numbers would put the vote for answer 1 on Food's "Cold".
             poll_delete(p, 0);
             add_question(p, "Pets", "Cats or dogs?", {"Birds"});
         },
         vote_on(0, 1), 1},
        {"question when twenty are there",
         [](poll_data *p) {
             while (p->num_questions < MAX_QUESTIONS)
                 add_question(p, "Theirs", "?", {"x"});
         },
         [](poll_data *v, change_log *log) {
             add_question(v, "Mine", "?", {"x"});
             changes_note_question(log, v, v->num_questions - 1);
         },
         1},
        {"voter when the roster is full",
         [](poll_data *p) {
             // The number keeps the names distinct. poll_enrol returns the existing index for a
             // known name, so with a fixed name the count would stop growing and the loop would
             // never end.
             while (p->num_users < MAX_USERS)
                 poll_enrol(p, ("Theirs " + std::to_string(p->num_users)).c_str());
         },
         vote_on(1, 0), 2},
        {"answer when the question has twenty",
         [](poll_data *p) {
             // Equal texts are accepted as separate answers, so a fixed one will do here.
             while (p->quest_num_ans[0] < MAX_ANSWERS)
                 poll_add_answer(p, 0, "Theirs");
         },
         [](poll_data *v, change_log *log) {
             poll_add_answer(v, 0, "Mine");
             changes_note_answer(log, v, 0);
         },
         1},
        {"everything applies", [](poll_data *p) { poll_enrol(p, "Theirs"); }, vote_on(1, 1), 0},
    };
    for (const merge_case &r : rows) {
        SCOPED_TRACE(r.name);
        // Two copies of one poll: the view this node loaded, and the stored poll that another node
        // has changed since.
        auto view = pets_poll();
        auto fresh = pets_poll();
        auto log = std::make_unique<change_log>();
        log->count = 0;
        r.mine(view.get(), log.get());
        r.other(fresh.get());
        auto before = poll_bytes(*fresh);
        EXPECT_EQ(r.dropped, poll_merge(fresh.get(), log.get()));
        expect_sound(*fresh);
        // Holds for the three cases at a limit, such as the roster's 2 of 2. In the two
        // dropped-vote cases the enrolment still applies, so the bytes rightly differ.
        if (r.dropped == log->count) { /* nothing applied, nothing changed */
            EXPECT_TRUE(before == poll_bytes(*fresh));
        }
    }
}

} // namespace
