// Many copies of the built door voting at once on one poll, killed at
// random moments as boards kill doors: some the instant a tally is shown,
// some in the middle of a save, some a moment after the caller hung up.
// Every vote whose tally a caller saw is in the file, and the record is
// sound.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

enum { CALLS = 24, QUESTIONS = 20, ANSWERS = 2 };

enum death {
    SURVIVES,       /* leaves with X */
    AFTER_SCREEN,   /* SIGKILL once the step's screen is shown */
    DURING_STEP,    /* SIGKILL a few ms after the step's keys, shown or not */
    AFTER_HANG_UP,  /* the line closed, SIGKILL 60-110 ms later */
};

struct step {
    std::string keys, expect;
    int q = -1, a = -1; /* the vote this step's screen shows, when it does */
};

struct call {
    std::unique_ptr<door_process> p = std::make_unique<door_process>();
    std::string name;
    std::vector<step> script;
    size_t at = 0;        /* the next step */
    size_t dies_at = 0;   /* the step after which (or during which) it dies */
    death how = SURVIVES;
    bool done = false;
};

/* The call's script: into voting, then a vote on each question of a
 * random order, each tally left with a key. */
std::vector<step> voting_script(std::mt19937 &rng)
{
    std::vector<int> order(QUESTIONS);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(rng() % QUESTIONS + 1);
    std::vector<step> out = {{"", "[VOXTRELLAN INTERACTIVE VOTING DOOR]"},
                             {" ", "Make Selection:"},
                             {"V", "return to the MAIN MENU: "}};
    for (int q : order) {
        int a = (int)(rng() % ANSWERS);
        out.push_back({std::to_string(q + 1) + "\r", "or [ENTER] to Skip: "});
        out.push_back({std::to_string(a + 1) + "\r", "Press any key to continue...", q, a});
        out.push_back({" ", "return to the MAIN MENU: "});
    }
    out.push_back({"\r", "Make Selection:"});
    out.push_back({"X", ""});
    return out;
}

void kill_call(call &c)
{
    kill(c.p->pid, SIGKILL);
    c.p->wait_exit();
    c.done = true;
}

TEST(Chaos, EveryVoteWhoseTallyWasShownIsKeptThroughRandomKills)
{
    const unsigned seed = (unsigned)time(nullptr);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);

    session s;
    auto poll = empty_poll();
    for (int q = 0; q < QUESTIONS; q++)
        add_question(poll.get(), "Q" + std::to_string(q), "Which?", {"Yes", "No"});
    s.write_file("kelvo.dat", poll_bytes(*poll));

    std::vector<call> calls(CALLS);
    for (int i = 0; i < CALLS; i++) {
        call &c = calls[i];
        c.name = "Caller " + std::string(1, (char)('A' + i));
        std::string node = "node" + std::to_string(i + 1);
        s.write_file(node + "/DOOR.SYS", door_sys_text(c.name, false, 60));
        c.script = voting_script(rng);
        c.how = (death)(rng() % 4);
        c.dies_at = c.how == SURVIVES ? c.script.size() : rng() % c.script.size();
        ASSERT_TRUE(c.p->start(s.dir, {"--line", "fd:3", s.dir + "/" + node}, LINK_SOCKET));
    }

    /* Each round sends every live call its next keys, then reads every
     * screen: the copies work, and save, at the same time. */
    struct shown_vote {
        std::string name;
        int q, a;
    };
    std::vector<shown_vote> shown;
    for (bool live = true; live;) {
        live = false;
        for (call &c : calls) {
            if (c.done)
                continue;
            c.p->transcript.clear();
            c.p->send(c.script[c.at].keys);
            if (c.at == c.dies_at && c.how == DURING_STEP) {
                usleep((useconds_t)(rng() % 5000));
                kill_call(c);
            }
        }
        for (call &c : calls) {
            if (c.done)
                continue;
            const step &st = c.script[c.at];
            if (st.expect.empty()) { /* X: the call ends by itself */
                EXPECT_EQ(10, c.p->wait_exit()) << c.name;
                c.done = true;
                continue;
            }
            ASSERT_TRUE(c.p->read_until(st.expect)) << c.name << ": " << show_bytes(c.p->transcript);
            if (st.q >= 0)
                shown.push_back({c.name, st.q, st.a});
            if (c.at == c.dies_at && c.how == AFTER_SCREEN) {
                kill_call(c);
            } else if (c.at == c.dies_at && c.how == AFTER_HANG_UP) {
                close(c.p->fd);
                c.p->fd = -1;
                usleep((useconds_t)(60000 + rng() % 50000));
                kill_call(c);
            } else {
                c.at++;
                live = true;
            }
        }
    }

    std::string bytes = s.read_file("kelvo.dat");
    ASSERT_EQ((size_t)POLL_SIZE, bytes.size());
    auto p = poll_from(bytes);
    ASSERT_EQ(QUESTIONS, p->num_questions);
    for (const shown_vote &v : shown) {
        int u = poll_find_voter(p.get(), v.name.c_str());
        ASSERT_GE(u, 0) << v.name << " was shown a tally and is not a voter";
        EXPECT_EQ(1, p->voted[u][v.q]) << v.name << " on Q" << v.q;
    }
    for (int q = 0; q < QUESTIONS; q++) {
        int flagged = 0;
        for (int u = 0; u < p->num_users; u++)
            flagged += p->voted[u][q];
        int counted = 0;
        for (int a = 0; a < p->quest_num_ans[q]; a++) {
            counted += p->votes[q][a];
            int seen = (int)std::count_if(shown.begin(), shown.end(), [&](const shown_vote &v) {
                return v.q == q && v.a == a;
            });
            EXPECT_GE(p->votes[q][a], seen) << "Q" << q << " answer " << a;
        }
        EXPECT_EQ(counted, p->total_votes[q]) << "Q" << q;
        EXPECT_EQ(flagged, p->total_votes[q]) << "Q" << q;
    }
    RecordProperty("votes_shown", (int)shown.size());
}

} // namespace
