/* Many calls of the built door at once on one poll file, each a remote
 * ANSI caller on a pseudo-terminal of its own, as a busy board or a door
 * server runs them:
 *   idle   every call at the main menu for a while: the door's CPU time,
 *          wake-ups (voluntary context switches) and private memory
 *          (Private_Clean + Private_Dirty, and Pss, of smaps_rollup), for
 *          all of them together and for one call alone
 *   voting every call votes on the one question and leaves, all within
 *          about a second: every vote and voter of the roster's 200 must
 *          be in the file, the calls beyond it end with exit code 12; the
 *          slowest save and the lock waits (median, 99th percentile) as
 *          each door logs them
 *
 *   nodes_bench [--calls N] [--seconds S]
 * Binaries are taken from the build directory it was built in.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "door/poll.h"
#include "testing/fixtures.h"

namespace {

const std::string door = std::string(VOX_BENCH_BIN_DIR) + "/voxtrellan";
const char title[] = "[VOXTRELLAN INTERACTIVE VOTING DOOR]";
const char menu_prompt[] = "Make Selection: (";

/* What the kernel counts for one process, read at one moment. */
struct sample {
    double cpu_us = -1;
    long wakeups = -1;
    long private_kb = -1; /* Private_Clean + Private_Dirty */
    long pss_kb = -1;
};

long rollup_field(const std::string &text, const char *name)
{
    size_t at = text.find(std::string("\n") + name + ":");
    if (at == std::string::npos)
        return -1;
    return atol(text.c_str() + at + strlen(name) + 2);
}

sample take_sample(pid_t pid)
{
    sample s;
    s.cpu_us = bench_cpu_us(pid);
    s.wakeups = bench_wakeups(pid);
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
    std::string text = "\n";
    text += file_bytes(path);
    long clean = rollup_field(text, "Private_Clean"), dirty = rollup_field(text, "Private_Dirty");
    if (clean >= 0 && dirty >= 0)
        s.private_kb = clean + dirty;
    s.pss_kb = rollup_field(text, "Pss");
    return s;
}

/* The shared door directory and a node directory per call within it. */
struct board {
    std::string dir;
    std::vector<std::unique_ptr<bench_child>> calls;
    std::vector<std::string> nodes;
    std::vector<std::string> extra; /* further options for every call */
    std::vector<bool> menu;         /* after to_menu: the calls that got there */

    /* n calls of `voters` callers: names repeat beyond them, as one
     * caller on two nodes. */
    board(int n, int voters)
    {
        dir = bench_node();
        unlink((dir + "/DOOR.SYS").c_str());
        for (int i = 0; i < n; i++) {
            std::string node = dir + "/node" + std::to_string(i + 1);
            mkdir(node.c_str(), 0755);
            char name[32];
            snprintf(name, sizeof name, "VOTER %03d", i % voters + 1);
            bench_door_sys(node, name, 45);
            nodes.push_back(node);
            calls.push_back(std::make_unique<bench_child>());
        }
    }
    ~board()
    {
        for (auto &c : calls)
            if (c->pid > 0)
                kill(c->pid, SIGTERM);
        for (auto &c : calls)
            bench_wait(*c, 5000);
        bench_remove_node(dir);
    }

    /* Starts every call and brings each to the main menu; the number there. */
    int to_menu()
    {
        int started = 0;
        for (size_t i = 0; i < calls.size(); i++) {
            bench_child &c = *calls[i];
            std::vector<std::string> argv = {door, "--line", "stdio", "--console", "none"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            argv.push_back(nodes[i]);
            if (!bench_start_pty(c, dir, argv))
                break;
            /* Later children must not keep this call's line open. */
            fcntl(c.fd, F_SETFD, FD_CLOEXEC);
            started++;
        }
        int at_menu = 0;
        menu.assign(calls.size(), false);
        for (int i = 0; i < started; i++) {
            bench_child &c = *calls[(size_t)i];
            if (!bench_read_until(c, title, 20000))
                continue;
            bench_send(c, " ");
        }
        for (int i = 0; i < started; i++) {
            bench_child &c = *calls[(size_t)i];
            if (bench_read_until(c, menu_prompt, 20000) && bench_read_until(c, "mins)", 5000)) {
                at_menu++;
                menu[(size_t)i] = true;
            }
            c.got.clear();
        }
        return at_menu;
    }
};

struct idle_figures {
    int calls = 0;
    double cpu_us = 0;
    long wakeups = 0;
    long private_kb = 0;
    long pss_kb = 0;
    bool complete = true;
    std::vector<double> nodes_ms; /* `voxtrellan nodes`, each run */
    int nodes_listed = -1;        /* rows of its last run */
};

/* `voxtrellan nodes` in the board's directory while the calls run: how
 * long it takes, and how many calls its last run listed (a row each,
 * below the heading). */
void time_nodes(const board &b, idle_figures *f)
{
    for (int run = 0; run < 10; run++) {
        bench_child n;
        double t0 = bench_now_us();
        if (!bench_start_pipe(n, b.dir, {door, "nodes"}))
            return;
        bench_read_until(n, std::string(1, '\0'), 10000); /* to its end */
        bench_wait(n);
        f->nodes_ms.push_back((bench_now_us() - t0) / 1e3);
        int rows = 0;
        for (char ch : n.got)
            rows += ch == '\n';
        f->nodes_listed = n.status == 0 ? rows - 1 : -1;
    }
}

/* n calls at the menu for the given seconds, summed over the calls. */
idle_figures idle_run(int n, int seconds)
{
    idle_figures f;
    board b(n, MAX_USERS); /* the roster's 200 callers, so every call gets in */
    f.calls = b.to_menu();
    if (f.calls != n) {
        f.complete = false;
        return f;
    }
    usleep(500000); /* what reaching the menu left to do is done */
    if (n > 1)
        time_nodes(b, &f);
    std::vector<sample> before;
    for (auto &c : b.calls)
        before.push_back(take_sample(c->pid));
    sleep((unsigned)seconds);
    for (size_t i = 0; i < b.calls.size(); i++) {
        sample after = take_sample(b.calls[i]->pid);
        if (after.cpu_us < 0 || before[i].cpu_us < 0 || after.private_kb < 0) {
            f.complete = false;
            continue;
        }
        f.cpu_us += after.cpu_us - before[i].cpu_us;
        f.wakeups += after.wakeups - before[i].wakeups;
        f.private_kb += after.private_kb;
        f.pss_kb += after.pss_kb;
    }
    return f;
}

/* The minimal raw-mode program (raw_echo) blocking in its read, n copies
 * at once, each on a pseudo-terminal of its own: the private memory of
 * them all, in KiB; -1 when one did not start. */
long minimal_private_kb(int n)
{
    const std::string raw_echo = std::string(VOX_BENCH_BIN_DIR) + "/raw_echo";
    std::vector<std::unique_ptr<bench_child>> copies;
    std::string dir = bench_node();
    long kb = 0;
    for (int i = 0; i < n && kb >= 0; i++) {
        copies.push_back(std::make_unique<bench_child>());
        if (!bench_start_pty(*copies.back(), dir, {raw_echo}) ||
            !bench_read_until(*copies.back(), "R"))
            kb = -1;
    }
    usleep(200000);
    for (auto &c : copies) {
        long one = kb >= 0 ? bench_private_kb(c->pid) : -1;
        kb = one < 0 ? -1 : kb + one;
    }
    for (auto &c : copies) {
        close(c->fd);
        c->fd = -1;
        kill(c->pid, SIGTERM);
        bench_wait(*c);
    }
    bench_remove_node(dir);
    return kb;
}

void report_idle(int n, int seconds)
{
    long minimal_one_kb = minimal_private_kb(1);
    long minimal_all_kb = minimal_private_kb(n);
    idle_figures one = idle_run(1, seconds);
    idle_figures all = idle_run(n, seconds);
    for (const idle_figures *f : {&one, &all}) {
        if (!f->complete) {
            bench_figure(bench_fmt("idle nodes: %d call(s) at the main menu", f == &one ? 1 : n)
                             .c_str(),
                         bench_fmt("FAILED (%d reached the menu)", f->calls), "", false);
            return;
        }
    }
    double share_one = one.cpu_us / (seconds * 1e6) * 100.0;
    double share_all = all.cpu_us / (seconds * 1e6) * 100.0;
    bench_note(bench_fmt("idle nodes: 1 call at the main menu, %d s", seconds).c_str(),
               bench_fmt("%.3f ms CPU (%.5f%% of a core), %ld wake-ups", one.cpu_us / 1e3,
                         share_one, one.wakeups));
    bench_figure(bench_fmt("idle nodes: %d calls at the main menu, %d s", n, seconds).c_str(),
                 bench_fmt("%.3f ms CPU (%.5f%% of a core), %ld wake-ups (%.2f a call a minute)",
                           all.cpu_us / 1e3, share_all, all.wakeups,
                           (double)all.wakeups / n / (seconds / 60.0)),
                 "< 0.05% of a core", share_all < 0.05);
    if (all.nodes_ms.empty()) {
        bench_figure(bench_fmt("nodes: %d calls running", n).c_str(), "FAILED", "", false);
    } else {
        double med = bench_quantile(all.nodes_ms, 0.5), worst = bench_quantile(all.nodes_ms, 1.0);
        bench_figure(bench_fmt("nodes: %d calls running, %zu runs", n, all.nodes_ms.size()).c_str(),
                     bench_fmt("median %.1f ms, max %.1f ms, %d listed", med, worst, all.nodes_listed),
                     "all listed", all.nodes_listed == n);
    }
    bench_note("idle nodes: minimal program blocking in read, private",
               bench_fmt("%ld KiB alone, %.0f KiB a copy of %d", minimal_one_kb,
                         (double)minimal_all_kb / n, n));
    bench_figure("idle nodes: private memory of 1 call",
                 bench_fmt("%ld KiB, %.2f x the minimal program alone (Pss %ld KiB)",
                           one.private_kb, (double)one.private_kb / (double)minimal_one_kb,
                           one.pss_kb),
                 "<= 2.5 x", minimal_one_kb > 0 && one.private_kb <= 2.5 * (double)minimal_one_kb);
    double per_call_kb = (double)all.private_kb / n;
    bench_figure(bench_fmt("idle nodes: private memory of %d calls", n).c_str(),
                 bench_fmt("%ld KiB, %.0f KiB a call, %.2f x the minimal program's copies "
                           "(Pss %ld KiB)",
                           all.private_kb, per_call_kb,
                           minimal_all_kb > 0 ? (double)all.private_kb / (double)minimal_all_kb
                                              : 0.0,
                           all.pss_kb),
                 "<= 256 KiB a call", per_call_kb <= 256);
}

/* Sends each call in turn its keys, then reads from each what ends the
 * step; the calls that got there. */
int step_all(std::vector<bench_child *> &calls, const std::string &keys, const char *until)
{
    for (bench_child *c : calls) {
        c->got.clear();
        bench_send(*c, keys);
    }
    int there = 0;
    for (bench_child *c : calls)
        there += bench_read_until(*c, until, 30000);
    return there;
}

/* The milliseconds the log's save lines give after what ("lock waited"
 * or "save"). */
std::vector<double> logged_ms(const std::string &log, const char *what)
{
    std::vector<double> out;
    std::string key = std::string(what) + " ";
    for (size_t at = log.find("poll saved: "); at != std::string::npos;
         at = log.find("poll saved: ", at + 1)) {
        size_t eol = log.find('\n', at);
        size_t k = log.find(key, at);
        if (k != std::string::npos && k < eol)
            out.push_back(atof(log.c_str() + k + key.size()));
    }
    return out;
}

/* The slowest save and the lock waits of the saves logged in log. */
void report_saves(const char *what, std::string log)
{
    std::vector<double> waits = logged_ms(log, "lock waited"), saves = logged_ms(log, "save");
    if (waits.empty() || saves.empty()) {
        bench_note(what, "none logged");
        return;
    }
    size_t n = saves.size();
    double slowest = *std::max_element(saves.begin(), saves.end());
    double longest = *std::max_element(waits.begin(), waits.end());
    bench_note(what, bench_fmt("%zu saves, slowest %.1f ms; lock waits median %.1f ms, 99th "
                               "percentile %.1f ms, longest %.1f ms",
                               n, slowest, bench_quantile(waits, 0.5), bench_quantile(waits, 0.99),
                               longest));
}

void report_voting(int n)
{
    board b(n, n);
    std::string log = b.dir + "/saves.log";
    b.extra = {"--log", log};
    /* One question of two answers, asked by the sysop. */
    static struct poll_data seeded;
    memset(&seeded, 0, sizeof seeded);
    seeded.num_questions = 1;
    strcpy(seeded.quest_title[0], "Pets");
    strcpy(seeded.quest_text[0], "Cats or dogs?");
    strcpy(seeded.quest_by[0], "The Sysop");
    seeded.quest_num_ans[0] = 2;
    strcpy(seeded.quest_answers[0][0], "Cats");
    strcpy(seeded.quest_answers[0][1], "Dogs");
    static unsigned char bytes[POLL_SIZE];
    poll_encode(&seeded, bytes);
    bench_write_file(b.dir + "/kelvo.dat", std::string((const char *)bytes, POLL_SIZE));

    int at_menu = b.to_menu();
    std::vector<bench_child *> voting;
    std::vector<int> wanted(2, 0);
    int turned_away = 0, lost = 0;
    for (size_t i = 0; i < b.calls.size(); i++) {
        if (b.menu[i]) {
            voting.push_back(b.calls[i].get());
        } else { /* the roster had no room for it: it has ended */
            bench_wait(*b.calls[i], 10000);
            turned_away += b.calls[i]->status == 12;
        }
    }
    int ballots = step_all(voting, "V", "return to the MAIN MENU: ");
    ballots = std::min(ballots, step_all(voting, "1\r", "or [ENTER] to Skip: "));
    /* The saves from here on are the leaving calls'; those before, the
     * enrolments'. */
    size_t enrolled_log = file_bytes(log).size();
    double t0 = bench_now_us();
    for (size_t i = 0; i < voting.size(); i++) {
        voting[i]->got.clear();
        bench_send(*voting[i], i % 2 ? "2\r" : "1\r");
        wanted[i % 2]++;
    }
    int results = 0;
    for (bench_child *c : voting)
        results += bench_read_until(*c, "Press any key to continue...", 30000);
    step_all(voting, " ", "return to the MAIN MENU: ");
    step_all(voting, "\r", "Make Selection:");
    for (bench_child *c : voting)
        bench_send(*c, "X");
    int left = 0;
    for (bench_child *c : voting) {
        bench_wait(*c, 30000);
        left += c->status == 10;
    }
    double took_s = (bench_now_us() - t0) / 1e6;

    std::string saved = file_bytes(b.dir + "/kelvo.dat");
    static struct poll_data after;
    poll_decode(&after, (const unsigned char *)saved.data(), saved.size());
    int flagged = 0;
    for (int u = 0; u < after.num_users; u++)
        flagged += after.voted[u][0] != 0;
    lost = (int)voting.size() - flagged;
    bool counts_right = after.votes[0][0] == wanted[0] && after.votes[0][1] == wanted[1] &&
                        after.total_votes[0] == (int)voting.size();

    std::string logged = file_bytes(log);
    std::string enrolments = logged.substr(0, std::min(enrolled_log, logged.size()));
    std::string leaving = logged.substr(enrolments.size());

    bool whole = at_menu == MAX_USERS && (int)voting.size() == MAX_USERS && ballots == MAX_USERS &&
                 results == MAX_USERS && left == MAX_USERS && turned_away == n - MAX_USERS &&
                 after.num_users == MAX_USERS && lost == 0 && counts_right;
    bench_figure(bench_fmt("voting nodes: %d calls vote and leave at once", n).c_str(),
                 bench_fmt("%d voters and %d votes in the file (%d + %d), %d lost; %d turned away "
                           "(exit 12); %.2f s from the first vote to the last exit",
                           after.num_users, after.total_votes[0], after.votes[0][0],
                           after.votes[0][1], lost, turned_away, took_s),
                 "every vote of the 200 kept", whole);
    report_saves("voting nodes: the leaving calls' saves", leaving);
    report_saves("voting nodes: the enrolments' saves (at the start)", enrolments);
}

} // namespace

int main(int argc, char **argv)
{
    int calls = 256, seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--calls") == 0)
            calls = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--seconds") == 0)
            seconds = atoi(argv[i + 1]);
    }
    if (calls < 1 || seconds < 1) {
        fprintf(stderr, "usage: nodes_bench [--calls N] [--seconds S]\n");
        return 2;
    }
    bench_room_for_calls(calls);
    signal(SIGPIPE, SIG_IGN);
    report_idle(calls, seconds);
    report_voting(calls);
    return 0;
}
