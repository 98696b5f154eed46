// Sixteen copies of the built door at once on one poll file, as the nodes
// of a board run it: each caller enrols, writes a question and votes on
// every question it is offered (writing in an answer of its own on one).
// Afterwards every vote, answer, question and voter is in the file and
// every total equals the number of voters whose flag is set. Meanwhile a
// process of the door's own user keeps taking the poll's lock for a few
// milliseconds at a time, and another user tries all along to take and
// keep any lock it can get on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "platform/files/filelock.h"
#include "testing/private_root.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

enum { NODES = 16 };

const char *const SEEDED[] = {"Pets", "Food", "Open", "Sport"};

/* One node's caller, driven one prompt at a time. */
struct caller {
    int i;
    std::string name;
    door_process p;
    std::vector<std::pair<std::string, std::string>> steps; /* keys, then what to read */
    size_t next = 0;
    enum { WRITING, LISTING, BALLOT, OTHER, RESULTS, DONE } state = WRITING;
    std::string picked;                                    /* topic chosen in the list */
    std::map<std::string, std::string> votes;              /* topic: answer text */
    std::string screen;                                    /* what the last step read */

    std::string letter() const { return std::string(1, (char)('A' + i)); }
};

/* The topics the list on screen offers: number and title. */
std::vector<std::pair<int, std::string>> offered(const std::string &screen)
{
    std::vector<std::pair<int, std::string>> out;
    size_t at = screen.rfind("Choose A Topic:\n\r");
    if (at == std::string::npos)
        return out;
    size_t end = screen.find("Select TOPIC", at);
    for (at = screen.find("    ", at); at != std::string::npos && at < end;
         at = screen.find("    ", at)) {
        size_t dot = screen.find(".) ", at);
        size_t eol = screen.find("\n\r", at);
        if (dot == std::string::npos || eol == std::string::npos || dot > eol)
            break;
        out.push_back({atoi(screen.c_str() + at + 4), screen.substr(dot + 3, eol - dot - 3)});
        at = eol;
    }
    return out;
}

/* The text of answer n (from 1) on the ballot on screen. */
std::string answer_on(const std::string &screen, int n)
{
    char mark[16];
    snprintf(mark, sizeof mark, "    %2d.) ", n);
    size_t at = screen.find(mark);
    if (at == std::string::npos)
        return "";
    at += strlen(mark);
    return screen.substr(at, screen.find("\n\r", at) - at);
}

/* Keys for the caller's next prompt and the text that ends its answer. */
std::pair<std::string, std::string> next_move(caller &c)
{
    if (c.state == caller::WRITING) {
        if (c.next < c.steps.size())
            return c.steps[c.next++];
        c.state = caller::LISTING;
        return {"V", "return to the MAIN MENU: "};
    }
    if (c.state == caller::LISTING) {
        std::vector<std::pair<int, std::string>> list = offered(c.screen);
        if (list.empty()) {
            c.state = caller::DONE;
            return {"\r", "Make Selection:"};
        }
        c.picked = list[0].second;
        c.state = caller::BALLOT;
        return {std::to_string(list[0].first) + "\r", "or [ENTER] to Skip: "};
    }
    if (c.state == caller::BALLOT) {
        if (c.picked == "Open") {
            c.state = caller::OTHER;
            return {"O\r", "> "};
        }
        int n = 1 + c.i % 2;
        c.votes[c.picked] = answer_on(c.screen, n);
        c.state = caller::RESULTS;
        return {std::to_string(n) + "\r", "Press any key to continue..."};
    }
    if (c.state == caller::OTHER) {
        c.votes[c.picked] = "Written in by " + c.name;
        c.state = caller::RESULTS;
        return {c.votes[c.picked] + "\r", "Press any key to continue..."};
    }
    c.state = caller::LISTING; /* RESULTS */
    return {" ", "return to the MAIN MENU: "};
}

bool step(caller &c, const std::pair<std::string, std::string> &move)
{
    c.p.transcript.clear();
    c.p.send(move.first);
    bool ok = c.p.read_until(move.second, 20000);
    c.screen = c.p.transcript;
    return ok;
}

double seconds_since(const struct timespec &t0)
{
    struct timespec t1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

/* Pressure on the poll's lock for as long as the object lives: a child
 * of the door's user that holds it for 10 ms in every 13, and one of
 * another user that tries every few milliseconds to take and keep any
 * lock on the lock file. The other user's exit code counts the locks it
 * got (none, as only the door's user may open the file; the door's own
 * call gives that user a lock in its private directory, not the door's). */
struct lock_pressure {
    pid_t busy = -1, hostile = -1;
    int stop = -1;
    std::string dir;
    private_root tmp;

    explicit lock_pressure(const std::string &door_dir) : dir(door_dir)
    {
        int p[2];
        if (pipe(p) != 0)
            return;
        stop = p[1];
        busy = fork();
        if (busy == 0) {
            close(p[1]);
            while (!stopped(p[0], 3)) {
                int h = fl_lock_beside((dir + "/kelvo.dat").c_str(), "kelvo.lck");
                stopped(p[0], 10);
                fl_unlock(h);
            }
            _exit(0);
        }
        hostile = fork();
        if (hostile == 0) {
            close(p[1]);
            struct args {
                std::string dir;
                int stop;
            } a = {dir, p[0]};
            _exit(run_unprivileged(
                [](void *arg) {
                    args *job = (args *)arg;
                    std::string lock = job->dir + "/kelvo.lck";
                    int got = 0;
                    std::vector<int> kept;
                    while (!stopped(job->stop, 2)) {
                        int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd < 0)
                            continue;
                        struct flock fl = {};
                        fl.l_type = F_RDLCK;
                        int now = (flock(fd, LOCK_SH | LOCK_NB) == 0) +
                                  (fcntl(fd, F_OFD_SETLK, &fl) == 0);
                        got += now;
                        if (now)
                            kept.push_back(fd);
                        else
                            close(fd);
                    }
                    got += fl_try_lock_beside((job->dir + "/kelvo.dat").c_str(), "kelvo.lck") >= 0 &&
                           lock == fl_last_lock_path();
                    return got > 100 ? 100 : got;
                },
                &a));
        }
        close(p[0]);
    }
    /* Waits up to ms for the stop; true once it came. */
    static bool stopped(int fd, int ms)
    {
        struct pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    /* Ends both; the locks the other user got. */
    int finish()
    {
        close(stop);
        stop = -1;
        int status = 0;
        if (busy > 0)
            waitpid(busy, nullptr, 0);
        busy = -1;
        if (hostile > 0 && waitpid(hostile, &status, 0) == hostile && WIFEXITED(status)) {
            hostile = -1;
            return WEXITSTATUS(status);
        }
        hostile = -1;
        return -1;
    }
    ~lock_pressure()
    {
        if (stop >= 0)
            finish();
    }
};

TEST(NodesEndToEnd, SixteenCopiesAtOnceLoseNothing)
{
    session s; /* the door directory, shared by every node */
    auto seeded = empty_poll();
    for (const char *t : SEEDED)
        add_question(seeded.get(), t, std::string(t) + "?", {"First", "Second"}, "The Sysop");
    s.write_file("kelvo.dat", poll_bytes(*seeded));

    std::vector<std::unique_ptr<caller>> callers;
    for (int i = 0; i < NODES; i++) {
        auto c = std::make_unique<caller>();
        c->i = i;
        c->name = "Voter " + c->letter();
        /* Each node's own drop file in its own directory. */
        s.door_sys("VOTER " + c->letter(), false, 60);
        std::string node = "node" + std::to_string(i + 1);
        s.write_file(node + "/DOOR.SYS", s.read_file("DOOR.SYS"));
        std::string topic = "Topic " + c->letter();
        c->steps = {{"A", "TOPIC of your question?\n\r > "},
                    {topic + "\r", "What is your question?\n\r > "},
                    {"Asked by " + c->name + "?\r", "  1> "},
                    {"Yes\r", "  2> "},
                    {"No\r", "  3> "},
                    {"\r", "(Y/N) "},
                    {"Y", "Make Selection:"}};
        callers.push_back(std::move(c));
    }
    unlink((s.dir + "/DOOR.SYS").c_str());

    chmod(s.dir.c_str(), 0755); /* the other user may look in, not write */
    lock_pressure pressure(s.dir);

    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (int i = 0; i < NODES; i++) {
        caller &c = *callers[(size_t)i];
        std::string node = s.dir + "/node" + std::to_string(i + 1);
        ASSERT_TRUE(c.p.start(s.dir, {"--line", "fd:3", "--console", "none", node}, LINK_SOCKET));
    }
    /* Every call loads the poll before any of them changes it. */
    for (auto &c : callers)
        ASSERT_TRUE(c->p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << c->name;
    for (auto &c : callers)
        c->p.send(" ");
    for (auto &c : callers)
        ASSERT_TRUE(c->p.read_until("Make Selection:", 20000)) << c->name;

    /* Then all of them, a prompt each in turn, until every one has voted
     * on everything it is offered. */
    for (bool busy = true; busy;) {
        busy = false;
        for (auto &c : callers) {
            if (c->state == caller::DONE)
                continue;
            busy = true;
            ASSERT_TRUE(step(*c, next_move(*c))) << c->name << "\n" << show_bytes(c->screen);
        }
    }
    /* And they leave at once, so that their saves meet. */
    for (auto &c : callers)
        c->p.send("X");
    for (auto &c : callers)
        EXPECT_EQ(10, c->p.wait_exit(20000)) << c->name;
    double took = seconds_since(t0);
    EXPECT_EQ(0, pressure.finish()) << "locks another user got on the poll's lock file";

    auto p = poll_from(s.read_file("kelvo.dat"));
    ASSERT_EQ((size_t)POLL_SIZE, s.read_file("kelvo.dat").size());
    EXPECT_EQ(NODES, p->num_users);
    EXPECT_EQ(4 + NODES, p->num_questions);

    /* What every caller did, counted by question and answer text. */
    std::map<std::string, std::map<std::string, int>> want;
    std::map<std::string, std::set<std::string>> voters;
    int cast = 0;
    for (auto &c : callers) {
        EXPECT_EQ(5u, c->votes.size()) << c->name; /* four seeded and its own */
        for (auto &[topic, answer] : c->votes) {
            want[topic][answer]++;
            voters[topic].insert(c->name);
            cast++;
        }
    }
    int written_in = 0;
    int kept = 0;
    for (int q = 0; q < p->num_questions; q++) {
        std::string topic = p->quest_title[q];
        SCOPED_TRACE(topic);
        std::map<std::string, int> got;
        int sum = 0;
        for (int a = 0; a < p->quest_num_ans[q]; a++) {
            got[p->quest_answers[q][a]] += p->votes[q][a];
            sum += p->votes[q][a];
        }
        for (auto it = got.begin(); it != got.end();)
            it = it->second == 0 ? got.erase(it) : std::next(it);
        EXPECT_EQ(want[topic], got);
        std::set<std::string> flagged;
        for (int u = 0; u < p->num_users; u++)
            if (p->voted[u][q])
                flagged.insert(p->user[u]);
        EXPECT_EQ(voters[topic], flagged);
        EXPECT_EQ(sum, p->total_votes[q]);
        EXPECT_EQ((int)flagged.size(), p->total_votes[q]);
        kept += p->total_votes[q];
        if (topic == "Open")
            written_in = p->quest_num_ans[q] - 2;
    }
    EXPECT_EQ(NODES, written_in);
    for (auto &c : callers) {
        int q = -1;
        for (int k = 0; k < p->num_questions; k++)
            if ("Topic " + c->letter() == p->quest_title[k])
                q = k;
        ASSERT_GE(q, 0) << c->name << "'s question is missing";
        EXPECT_EQ(c->name, p->quest_by[q]);
        EXPECT_STREQ("No", p->quest_answers[q][1]);
    }
    EXPECT_EQ(cast, kept);
    printf("stress run: %d copies at once, %d questions, %d votes cast and %d in the file, "
           "%d written-in answers, %.2f s\n",
           NODES, p->num_questions, cast, kept, written_in, took);
}

/* The roster's last place, wanted by two new callers at once: each
 * call claims its place in the file as it enrols, so the one the roster
 * has no room for any more is told at once (exit code 12, as with a full
 * roster) instead of voting for nothing, and the other keeps its place. */
TEST(NodesEndToEnd, TwoNewCallersForTheLastPlaceOneIsTurnedAway)
{
    session s;
    auto p = empty_poll();
    for (int u = 0; u < MAX_USERS - 1; u++)
        ASSERT_EQ(u, poll_enrol(p.get(), ("Voter " + std::to_string(u)).c_str()));
    s.write_file("kelvo.dat", poll_bytes(*p));
    const char *names[] = {"ANN LEE", "BOB RAY"};
    door_process calls[2];
    for (int i = 0; i < 2; i++) {
        s.door_sys(names[i], false, 60);
        std::string node = "node" + std::to_string(i + 1);
        s.write_file(node + "/DOOR.SYS", s.read_file("DOOR.SYS"));
    }
    unlink((s.dir + "/DOOR.SYS").c_str());
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(calls[i].start(s.dir,
                                   {"--line", "fd:3", "--console", "none",
                                    s.dir + "/node" + std::to_string(i + 1)},
                                   LINK_SOCKET));
    /* Both pass the title screen before either leaves the menu. */
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(calls[i].read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]", 20000));
    for (int i = 0; i < 2; i++)
        calls[i].send(" ");
    bool at_menu[2];
    for (int i = 0; i < 2; i++)
        at_menu[i] = calls[i].read_until("Make Selection:", 20000);
    int code[2];
    for (int i = 0; i < 2; i++) {
        if (at_menu[i])
            calls[i].send("X");
        code[i] = calls[i].wait_exit(20000);
    }
    int turned_away = code[0] == 12 ? 0 : 1;
    EXPECT_EQ(12, code[turned_away]) << "neither was turned away";
    EXPECT_EQ(10, code[1 - turned_away]) << names[1 - turned_away];

    auto after = poll_from(s.read_file("kelvo.dat"));
    EXPECT_EQ(MAX_USERS, after->num_users);
    EXPECT_EQ(MAX_USERS - 2, poll_find_voter(after.get(), "Voter 198"));
    const char *kept = turned_away == 0 ? "Bob Ray" : "Ann Lee";
    EXPECT_EQ(MAX_USERS - 1, poll_find_voter(after.get(), kept));
}

} // namespace
