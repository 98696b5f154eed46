/* Many calls of the built door at once on one poll file, each a remote
 * ANSI caller on a pseudo-terminal of its own, as a busy board or a door
 * server runs them:
 *   idle   every call at the main menu for a while: the door's CPU time,
 *          wake-ups (voluntary context switches) and private memory
 *          (Private_Clean + Private_Dirty, and Pss, of smaps_rollup), for
 *          all of them together and for one call alone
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

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"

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
    FILE *f = fopen(path, "r");
    if (!f)
        return s;
    std::string text = "\n";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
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

    explicit board(int n)
    {
        dir = bench_node();
        unlink((dir + "/DOOR.SYS").c_str());
        for (int i = 0; i < n; i++) {
            std::string node = dir + "/node" + std::to_string(i + 1);
            mkdir(node.c_str(), 0755);
            char name[32];
            snprintf(name, sizeof name, "VOTER %03d", i + 1);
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
            if (!bench_start_pty(c, dir, {door, "--line", "stdio", "--console", "none", nodes[i]}))
                break;
            /* Later children must not keep this call's line open. */
            fcntl(c.fd, F_SETFD, FD_CLOEXEC);
            started++;
        }
        int at_menu = 0;
        for (int i = 0; i < started; i++) {
            bench_child &c = *calls[(size_t)i];
            if (!bench_read_until(c, title, 20000))
                continue;
            bench_send(c, " ");
        }
        for (int i = 0; i < started; i++) {
            bench_child &c = *calls[(size_t)i];
            if (bench_read_until(c, menu_prompt, 20000) && bench_read_until(c, "mins)", 5000))
                at_menu++;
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
};

/* n calls at the menu for the given seconds, summed over the calls. */
idle_figures idle_run(int n, int seconds)
{
    idle_figures f;
    board b(n);
    f.calls = b.to_menu();
    if (f.calls != n) {
        f.complete = false;
        return f;
    }
    usleep(500000); /* what reaching the menu left to do is done */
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

void report_idle(int n, int seconds)
{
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
    bench_note("idle nodes: private memory of 1 call",
               bench_fmt("%ld KiB (Pss %ld KiB)", one.private_kb, one.pss_kb));
    double per_call_kb = (double)all.private_kb / n;
    bench_figure(bench_fmt("idle nodes: private memory of %d calls", n).c_str(),
                 bench_fmt("%ld KiB, %.0f KiB a call (Pss %ld KiB)", all.private_kb, per_call_kb,
                           all.pss_kb),
                 "< 1 MB a call", per_call_kb < 1024);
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
    /* Two descriptors a call, and room for the rest. */
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < (rlim_t)(calls * 2 + 64)) {
        rl.rlim_cur = rl.rlim_max < (rlim_t)(calls * 2 + 64) ? rl.rlim_max : (rlim_t)(calls * 2 + 64);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    signal(SIGPIPE, SIG_IGN);
    report_idle(calls, seconds);
    return 0;
}
