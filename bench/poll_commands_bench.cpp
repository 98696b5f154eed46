/* The poll commands from the shell on a full poll (20 questions of 20
 * answers, 200 voters who have voted on every question): each run of the
 * built program, from before its fork to its exit, its output read
 * through a pipe, 30 runs a command; beside it the time of the command's
 * own work in this process (decoding and rendering, or checking), for
 * comparison. check --repair mends a copy whose first total is wrong,
 * written anew before each run.
 *
 *   poll_commands_bench [RUNS]
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "door/poll.h"
#include "door/poll_check.h"
#include "door/poll_outputs.h"

namespace {

/* Every question full, every voter having voted on each, the votes
 * spread over the answers; texts as long as their fields allow. */
std::string full_poll()
{
    static struct poll_data p;
    memset(&p, 0, sizeof p);
    char text[TITLE_LEN];
    for (int q = 0; q < MAX_QUESTIONS; q++) {
        int n = poll_begin_question(&p, "A creator with a name of 35 letters");
        snprintf(text, sizeof text, "Topic %02d, as long as a topic may be, 59 characters long", q);
        copy_text(p.quest_title[n], TITLE_LEN, text);
        snprintf(text, sizeof text, "Question %02d, as long as a question may be: 59 characters?", q);
        copy_text(p.quest_text[n], TITLE_LEN, text);
        for (int a = 0; a < MAX_ANSWERS; a++) {
            snprintf(text, sizeof text, "Answer %02d of question %02d, written out to its full width", a, q);
            poll_add_answer(&p, n, text);
        }
        poll_commit_question(&p);
    }
    for (int u = 0; u < MAX_USERS; u++) {
        snprintf(text, sizeof text, "Voter number %03d of the board", u);
        int v = poll_enrol(&p, text);
        for (int q = 0; q < MAX_QUESTIONS; q++)
            poll_vote(&p, v, q, (u * 7 + q * 3) % (1 + u % MAX_ANSWERS));
    }
    std::string bytes(POLL_SIZE, '\0');
    poll_encode(&p, (unsigned char *)bytes.data());
    return bytes;
}

/* One run of the program: microseconds from before the fork to the exit;
 * its exit status in *status and its output's size in *out_bytes. */
double run_once(const std::string &dir, const std::vector<std::string> &args, int *status,
                size_t *out_bytes)
{
    std::vector<std::string> words = {VOX_BENCH_BIN_DIR "/voxtrellan"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    double t0 = bench_now_us();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buf[65536];
    *out_bytes = 0;
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        *out_bytes += (size_t)n;
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    double t1 = bench_now_us();
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return t1 - t0;
}

/* Microseconds of body, the median of runs. */
template <typename F> double in_process_us(int runs, F body)
{
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        double t0 = bench_now_us();
        body();
        t.push_back(bench_now_us() - t0);
    }
    return bench_quantile(t, 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 30;
    if (runs < 1)
        runs = 1;
    std::string dir = bench_node();
    std::string poll = full_poll();
    std::string damaged = poll;
    damaged[27162] = 99; /* question 1's total */
    if (!bench_write_file(dir + "/kelvo.dat", poll))
        return 1;

    struct command {
        const char *what;
        std::vector<std::string> args;
        bool repair;
    };
    const std::vector<command> commands = {
        {"report", {"report"}, false},
        {"export", {"export"}, false},
        {"bulletin --ansi", {"bulletin", "--ansi"}, false},
        {"bulletin --ascii", {"bulletin", "--ascii"}, false},
        {"bulletin --html", {"bulletin", "--html"}, false},
        {"check", {"check"}, false},
        {"check --repair", {"check", "--repair", "damaged.dat"}, true},
    };
    static struct poll_data record;
    const unsigned char *bytes = (const unsigned char *)poll.data();
    const std::vector<double> own = {
        in_process_us(runs, [&] { poll_decode(&record, bytes, POLL_SIZE); (void)poll_report(&record); }),
        in_process_us(runs, [&] { poll_decode(&record, bytes, POLL_SIZE); (void)poll_export(&record); }),
        in_process_us(runs, [&] { poll_decode(&record, bytes, POLL_SIZE); (void)poll_bulletin(&record, BULLETIN_ANSI); }),
        in_process_us(runs, [&] { poll_decode(&record, bytes, POLL_SIZE); (void)poll_bulletin(&record, BULLETIN_ASCII); }),
        in_process_us(runs, [&] { poll_decode(&record, bytes, POLL_SIZE); (void)poll_bulletin(&record, BULLETIN_HTML); }),
        in_process_us(runs, [&] { (void)poll_check(bytes, POLL_SIZE, POLL_SIZE); }),
        in_process_us(runs, [&] {
            (void)poll_check((const unsigned char *)damaged.data(), POLL_SIZE, POLL_SIZE);
            (void)poll_repair((const unsigned char *)damaged.data(), POLL_SIZE, &record);
        }),
    };

    for (size_t c = 0; c < commands.size(); c++) {
        std::vector<double> t;
        int status = -1;
        size_t out_bytes = 0;
        for (int i = 0; i < runs; i++) {
            if (commands[c].repair && !bench_write_file(dir + "/damaged.dat", damaged))
                return 1;
            t.push_back(run_once(dir, commands[c].args, &status, &out_bytes));
        }
        int want = commands[c].repair ? 1 : 0;
        double median = bench_quantile(t, 0.5), worst = bench_quantile(t, 1.0);
        bench_figure(bench_fmt("poll: %s", commands[c].what).c_str(),
                     bench_fmt("median %.2f ms, max %.2f ms (%d runs, %zu bytes out)%s",
                               median / 1e3, worst / 1e3, runs, out_bytes,
                               status == want ? "" : " WRONG EXIT STATUS"),
                     "< 10 ms", median < 10e3 && status == want);
        bench_note(bench_fmt("poll: %s, in-process work", commands[c].what).c_str(),
                   bench_fmt("%.3f ms", own[c] / 1e3));
    }
    bench_remove_node(dir);
    return 0;
}
