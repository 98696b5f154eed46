/* What saving each change as it is made costs the caller: the time from
 * the last key of a ballot (the Enter after the answer) to the first line
 * of the tally, which comes after the vote's save, for one call alone and
 * with many calls voting at once on one poll; beside it the same screen
 * reached without a save (a tally looked at again from the results
 * menu); the saves a call makes; and the CPU a vote takes.
 *
 *   save_bench [--calls N]
 * Binaries are taken from the build directory it was built in.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
const char list_prompt[] = "return to the MAIN MENU: ";
const char ballot_prompt[] = "or [ENTER] to Skip: ";
/* The tally's second line: its first line is the question's title. */
const char tally_line[] = "(Created by: ";

enum { QUESTIONS = 20 };

/* A poll of twenty questions of two answers. */
std::string twenty_questions()
{
    static struct poll_data p;
    memset(&p, 0, sizeof p);
    p.num_questions = QUESTIONS;
    for (int q = 0; q < QUESTIONS; q++) {
        snprintf(p.quest_title[q], TITLE_LEN, "Question %d", q + 1);
        strcpy(p.quest_text[q], "Yes or no?");
        strcpy(p.quest_by[q], "The Sysop");
        p.quest_num_ans[q] = 2;
        strcpy(p.quest_answers[q][0], "Yes");
        strcpy(p.quest_answers[q][1], "No");
    }
    static unsigned char bytes[POLL_SIZE];
    poll_encode(&p, bytes);
    return std::string((const char *)bytes, POLL_SIZE);
}

/* One read of whatever c has sent, without waiting. */
void take_what_came(bench_child &c)
{
    char buf[8192];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n > 0)
        c.got.append(buf, (size_t)n);
}

/* When each call's output first held marker (bench_now_us), every call
 * watched at once so that none waits for another's turn to be read; -1
 * for a call that did not show it in time. */
std::vector<double> arrivals(std::vector<bench_child *> &calls, const char *marker, int timeout_ms)
{
    std::vector<double> at(calls.size(), -1);
    double end = bench_now_us() + timeout_ms * 1e3;
    size_t left = calls.size();
    std::vector<struct pollfd> fds(calls.size());
    while (left > 0 && bench_now_us() < end) {
        for (size_t i = 0; i < calls.size(); i++)
            fds[i] = {at[i] < 0 ? calls[i]->fd : -1, POLLIN, 0};
        if (poll(fds.data(), fds.size(), 100) < 0)
            break;
        for (size_t i = 0; i < calls.size(); i++) {
            if (at[i] >= 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            take_what_came(*calls[i]);
            if (calls[i]->got.find(marker) != std::string::npos) {
                at[i] = bench_now_us();
                left--;
            }
        }
    }
    return at;
}

/* Sends every call its keys, then waits until each shows until. */
int step_all(std::vector<bench_child *> &calls, const std::string &keys, const char *until)
{
    for (bench_child *c : calls) {
        c->got.clear();
        bench_send(*c, keys);
    }
    std::vector<double> at = arrivals(calls, until, 60000);
    return (int)std::count_if(at.begin(), at.end(), [](double t) { return t >= 0; });
}

/* A door directory with the poll and a node directory per call. */
struct board {
    std::string dir, log;
    std::vector<std::unique_ptr<bench_child>> owned;
    std::vector<bench_child *> calls;

    /* n calls of up to 200 callers: names repeat beyond them, as one
     * caller on two nodes, so that every call gets into the roster. */
    explicit board(int n)
    {
        dir = bench_node();
        unlink((dir + "/DOOR.SYS").c_str());
        log = dir + "/saves.log";
        bench_write_file(dir + "/kelvo.dat", twenty_questions());
        for (int i = 0; i < n; i++) {
            std::string node = dir + "/node" + std::to_string(i + 1);
            mkdir(node.c_str(), 0755);
            char name[32];
            snprintf(name, sizeof name, "VOTER %03d", i % MAX_USERS + 1);
            bench_door_sys(node, name, 45);
            owned.push_back(std::make_unique<bench_child>());
            bench_child &c = *owned.back();
            if (!bench_start_pty(c, dir, {door, "--line", "stdio", "--log", log, node}))
                break;
            fcntl(c.fd, F_SETFD, FD_CLOEXEC); /* later children must not hold it */
            calls.push_back(&c);
        }
    }
    ~board()
    {
        for (bench_child *c : calls)
            if (c->pid > 0)
                kill(c->pid, SIGTERM);
        for (bench_child *c : calls)
            bench_wait(*c, 5000);
        bench_remove_node(dir);
    }
    /* Every call to the main menu; how many got there. */
    int to_menu()
    {
        if (step_all(calls, "", title) != (int)calls.size())
            return 0;
        return step_all(calls, " ", menu_prompt);
    }
};

/* The saves a call makes, from the log's lines of saves that stored
 * changes (the save at the end, which every call that leaves makes, is
 * logged only when it stores one). */
int change_saves_logged(const std::string &log)
{
    int n = 0;
    for (size_t at = log.find("poll saved: "); at != std::string::npos;
         at = log.find("poll saved: ", at + 1))
        n++;
    return n;
}

double cpu_of(std::vector<bench_child *> &calls)
{
    double sum = 0;
    for (bench_child *c : calls)
        sum += bench_cpu_us(c->pid);
    return sum;
}

std::string quantiles(std::vector<double> ms)
{
    if (ms.empty())
        return "no samples";
    double med = bench_quantile(ms, 0.5), p99 = bench_quantile(ms, 0.99);
    return bench_fmt("median %.2f ms, p99 %.2f ms (%zu)", med, p99, ms.size());
}

/* One call votes on each of the twenty questions, then looks at each
 * tally again from the results menu. */
void report_alone()
{
    board b(1);
    if (b.calls.size() != 1 || b.to_menu() != 1) {
        bench_figure("ballot to tally, one call alone", "FAILED to reach the menu", "", false);
        return;
    }
    bench_child &c = *b.calls[0];
    std::vector<bench_child *> one = {&c};
    std::vector<double> with_save, without, cpu;
    step_all(one, "V", list_prompt);
    for (int q = 1; q <= QUESTIONS; q++) {
        step_all(one, std::to_string(q) + "\r", ballot_prompt);
        double cpu0 = bench_cpu_us(c.pid);
        c.got.clear();
        double t0 = bench_now_us();
        bench_send(c, "1\r");
        double t = arrivals(one, tally_line, 10000)[0];
        if (t < 0)
            break;
        with_save.push_back((t - t0) / 1e3);
        bench_read_until(c, "Press any key to continue...", 5000);
        cpu.push_back(bench_cpu_us(c.pid) - cpu0);
        step_all(one, " ", list_prompt);
    }
    step_all(one, "\r", menu_prompt);
    step_all(one, "C", list_prompt);
    for (int q = 1; q <= QUESTIONS; q++) {
        c.got.clear();
        double t0 = bench_now_us();
        bench_send(c, std::to_string(q) + "\r");
        double t = arrivals(one, tally_line, 10000)[0];
        if (t < 0)
            break;
        without.push_back((t - t0) / 1e3);
        bench_read_until(c, "Press any key to continue...", 5000);
        step_all(one, " ", list_prompt);
    }
    step_all(one, "\r", menu_prompt);
    bench_send(c, "X");
    bench_wait(c, 10000);

    std::vector<double> sorted = with_save;
    double p99 = sorted.empty() ? 1e9 : bench_quantile(sorted, 0.99);
    bench_figure("ballot to tally (the vote saved first), one call alone", quantiles(with_save),
                 "p99 < 50 ms", with_save.size() == QUESTIONS && p99 < 50);
    bench_note("the same tally without a save (from the results menu), one call alone",
               quantiles(without));
    int saves = change_saves_logged(file_bytes(b.log));
    bench_note("saves of a call that enrols and casts 20 votes",
               bench_fmt("%d saves of changes and the save at the end (exit code %d)", saves,
                         c.status));
    std::vector<double> cpu_ms;
    for (double us : cpu)
        cpu_ms.push_back(us / 1e3);
    bench_note("CPU of a vote (its save and its tally), one call alone", quantiles(cpu_ms));
}

/* n calls at their ballots cast their votes at once, each on the
 * question of its own number (so that twenty questions share them). */
void report_many(int n)
{
    board b(n);
    int at_menu = b.to_menu();
    if (at_menu != n) {
        bench_figure(bench_fmt("ballot to tally, %d calls at once", n).c_str(),
                     bench_fmt("FAILED (%d of %d reached the menu)", at_menu, n), "", false);
        return;
    }
    step_all(b.calls, "V", list_prompt);
    int at_ballot = 0;
    for (size_t i = 0; i < b.calls.size(); i++) {
        std::vector<bench_child *> one = {b.calls[i]};
        at_ballot += step_all(one, std::to_string(i % QUESTIONS + 1) + "\r", ballot_prompt);
    }
    size_t enrolments = change_saves_logged(file_bytes(b.log));
    double cpu0 = cpu_of(b.calls);
    std::vector<double> sent(b.calls.size());
    for (size_t i = 0; i < b.calls.size(); i++) {
        b.calls[i]->got.clear();
        sent[i] = bench_now_us();
        bench_send(*b.calls[i], i % 2 ? "2\r" : "1\r");
    }
    std::vector<double> at = arrivals(b.calls, tally_line, 60000);
    std::vector<double> ms;
    for (size_t i = 0; i < at.size(); i++)
        if (at[i] >= 0)
            ms.push_back((at[i] - sent[i]) / 1e3);
    for (bench_child *c : b.calls)
        bench_read_until(*c, "Press any key to continue...", 10000);
    double cpu = cpu_of(b.calls) - cpu0;
    int votes = change_saves_logged(file_bytes(b.log)) - (int)enrolments;

    std::vector<double> sorted = ms;
    double p99 = sorted.empty() ? 1e9 : bench_quantile(sorted, 0.99);
    bench_figure(bench_fmt("ballot to tally (the vote saved first), %d calls at once", n).c_str(),
                 quantiles(ms), "p99 < 500 ms",
                 at_ballot == n && (int)ms.size() == n && p99 < 500);
    bench_note(bench_fmt("CPU of a vote, %d calls at once (their saves and tallies)", n).c_str(),
               bench_fmt("%.2f ms a vote (%d votes saved)", votes > 0 ? cpu / 1e3 / votes : 0.0,
                         votes));
}

} // namespace

int main(int argc, char **argv)
{
    int calls = 256;
    for (int i = 1; i + 1 < argc; i += 2)
        if (strcmp(argv[i], "--calls") == 0)
            calls = atoi(argv[i + 1]);
    if (calls < 1) {
        fprintf(stderr, "usage: save_bench [--calls N]\n");
        return 2;
    }
    bench_room_for_calls(calls);
    signal(SIGPIPE, SIG_IGN);
    report_alone();
    report_many(calls);
    return 0;
}
