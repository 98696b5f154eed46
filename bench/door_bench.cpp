/* The built door as a board runs it, a remote ANSI caller on a
 * pseudo-terminal, measured from the caller's side:
 *   start-up     exec to the first byte of the title line reaching the caller,
 *                beside the minimal raw-mode program's first byte, in turns
 *   idle         CPU time of the door waiting 10 s at the main menu
 *   memory       private memory of the call at the main menu, beside the
 *                minimal program's blocking in read, in the same run
 *   echo         keystroke written to its echo read back, at a line input
 *                (the "Add a New Question" topic prompt, od_input_str),
 *                beside a minimal raw-mode echo program in the same run
 *   memory       peak resident set of a whole call
 *   writes       write system calls that carry the main menu (strace)
 *   keys         system calls of each key at the same line input (strace)
 *
 *   door_bench [--idle SECONDS] [--keys N]
 * Binaries are taken from the build directory it was built in.
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

const std::string bin_dir = VOX_BENCH_BIN_DIR;
const std::string door = bin_dir + "/voxtrellan";
const std::string raw_echo = bin_dir + "/raw_echo";

const char title[] = "[VOXTRELLAN INTERACTIVE VOTING DOOR]";
const char menu_prompt[] = "Make Selection: (";

std::vector<std::string> door_args(const std::string &dir)
{
    return {door, "--line", "stdio", "--console", "none", dir};
}

/* Starts the door in a fresh node and brings it to the main menu. */
bool to_menu(bench_child &c, std::string &dir)
{
    dir = bench_node();
    if (!bench_start_pty(c, dir, door_args(dir)) || !bench_read_until(c, title))
        return false;
    bench_send(c, " ");
    return bench_read_until(c, menu_prompt) && bench_read_until(c, "mins)");
}

/* ---- start-up ---- */

/* The milliseconds from exec to the read that brings the first byte of
 * the door's title (or of the minimal program's "R"), in a fresh node;
 * -1 when it did not come. */
double first_byte_ms(bool door_run)
{
    std::string dir = bench_node();
    bench_child c;
    double ms = -1;
    const char *want = door_run ? "[" : "R";
    if (bench_start_pty(c, dir, door_run ? door_args(dir) : std::vector<std::string>{raw_echo})) {
        bool seen = bench_read_until(c, want, 5000);
        double t = bench_now_us();
        if (seen)
            ms = (t - c.exec_us) / 1e3;
        kill(c.pid, SIGTERM);
        bench_wait(c);
    }
    bench_remove_node(dir);
    return ms;
}

/* The door and the minimal program in turns, so that both meet the
 * machine as it is at the time. */
void startup(int runs)
{
    std::vector<double> ms, raw_ms;
    for (int i = 0; i < runs; i++) {
        double d = first_byte_ms(true);
        double r = first_byte_ms(false);
        if (d < 0 || r < 0)
            break;
        ms.push_back(d);
        raw_ms.push_back(r);
    }
    if (ms.empty()) {
        bench_figure("start-up: exec to first title byte", "FAILED", "< 5 ms", false);
        return;
    }
    double med = bench_quantile(ms, 0.5), worst = ms.back();
    double raw_med = bench_quantile(raw_ms, 0.5);
    bench_figure("start-up: exec to first title byte",
                 bench_fmt("median %.2f ms, max %.2f ms (%zu runs)", med, worst, ms.size()),
                 "< 5 ms", med < 5.0);
    bench_note("start-up: minimal program, exec to first byte",
               bench_fmt("median %.2f ms, max %.2f ms", raw_med, raw_ms.back()));
    bench_figure("start-up: door against minimal, median", bench_fmt("%.2f x", med / raw_med),
                 "<= 1.5 x", med <= 1.5 * raw_med);
}

/* ---- idle, echo and memory: one whole call ---- */

/* Sends one keystroke and waits for its echo; the time in microseconds,
 * or -1 when the echo was not what it should be. */
double echo_once(bench_child &c, const std::string &key, const std::string &echo)
{
    double t0 = bench_now_us();
    bench_send(c, key);
    if (!bench_read_exact(c, echo))
        return -1;
    return bench_now_us() - t0;
}

/* Peak resident set of the process so far (VmHWM), in KiB; -1 when gone. */
long peak_rss_kb(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

/* Answers each prompt of a scripted stretch of the call in turn; what was
 * read up to a prompt is dropped, so that each prompt is awaited anew. */
bool script(bench_child &c, const std::vector<std::pair<std::string, std::string>> &steps)
{
    for (const auto &s : steps) {
        if (!bench_read_until(c, s.first))
            return false;
        c.got.erase(0, c.got.find(s.first) + s.first.size());
        bench_send(c, s.second);
    }
    return true;
}

void whole_call(int idle_seconds, int keys)
{
    std::string dir;
    bench_child d;
    if (!to_menu(d, dir)) {
        bench_figure("door: reaching the main menu", "FAILED", "", false);
        return;
    }

    /* Idle at the menu. */
    usleep(200000);
    long menu_private_kb = bench_private_kb(d.pid);
    double cpu0 = bench_cpu_us(d.pid);
    long wake0 = bench_wakeups(d.pid);
    usleep((useconds_t)idle_seconds * 1000000u);
    double cpu1 = bench_cpu_us(d.pid);
    long wake1 = bench_wakeups(d.pid);
    double idle_ms = (cpu1 - cpu0) / 1e3;
    double share = idle_ms / (idle_seconds * 1e3) * 100.0;
    bench_figure(bench_fmt("idle: door at the main menu, %d s", idle_seconds).c_str(),
                 bench_fmt("%.3f ms CPU (%.4f%% of a core), %ld wake-ups", idle_ms, share,
                           wake1 - wake0),
                 "< 0.05% of a core", cpu0 >= 0 && share < 0.05);

    /* Echo at the topic prompt, interleaved key by key with the minimal
     * echo program, so that both see the same machine at the same time. */
    d.got.clear();
    bench_send(d, "A");
    bool ok = bench_read_until(d, "What is the TOPIC of your question?") &&
              bench_read_until(d, " > ");
    bench_drain(d, 50);
    std::string raw_dir = bench_node();
    bench_child r;
    ok = ok && bench_start_pty(r, raw_dir, {raw_echo}) && bench_read_until(r, "R");
    bench_drain(r, 50);

    /* Private memory: the door's at the menu (as idle above; the prompt
     * it has reached since holds nothing more), the minimal program's
     * blocking in its read. Each is the only copy of its program that
     * runs, so the code it has touched counts as its own. */
    long door_kb = menu_private_kb, raw_kb = bench_private_kb(r.pid);
    if (door_kb > 0 && raw_kb > 0) {
        bench_note("memory: minimal program blocking in read, private",
                   bench_fmt("%ld KiB", raw_kb));
        bench_figure("memory: one call at the main menu, private",
                     bench_fmt("%ld KiB, %.2f x the minimal program", door_kb,
                               (double)door_kb / (double)raw_kb),
                     "<= 2.5 x", door_kb <= 2.5 * (double)raw_kb);
    }
    std::vector<double> door_us, raw_us;
    for (int i = 0; ok && i < keys; i++) {
        /* A letter, then a backspace that erases it: the line never fills. */
        bool letter = i % 2 == 0;
        double td = echo_once(d, letter ? "a" : "\b", letter ? "a" : "\b \b");
        usleep(500);
        double tr = echo_once(r, letter ? "a" : "\b", letter ? "a" : "\b");
        usleep(500);
        if (td < 0 || tr < 0) {
            printf("echo: unexpected reply after %d keys\n", i);
            ok = false;
            break;
        }
        door_us.push_back(td);
        raw_us.push_back(tr);
    }
    close(r.fd);
    r.fd = -1;
    kill(r.pid, SIGTERM);
    bench_wait(r);
    bench_remove_node(raw_dir);
    if (ok) {
        double dm = bench_quantile(door_us, 0.5), d99 = bench_quantile(door_us, 0.99);
        double rm = bench_quantile(raw_us, 0.5), r99 = bench_quantile(raw_us, 0.99);
        bench_figure(bench_fmt("echo: door, od_input_str, %d keys", keys).c_str(),
                     bench_fmt("median %.1f us, p99 %.1f us", dm, d99), "p99 < 250 us",
                     d99 < 250.0);
        bench_note(bench_fmt("echo: minimal raw-mode program, %d keys", keys).c_str(),
                   bench_fmt("median %.1f us, p99 %.1f us", rm, r99));
        bench_figure("echo: door against minimal, p99",
                     bench_fmt("%.2f x (median %.2f x)", d99 / r99, dm / rm), "<= 1.1 x",
                     d99 <= 1.1 * r99);
    } else {
        bench_figure("echo", "FAILED", "", false);
    }

    /* The rest of a whole call: a question written, voted on, its results
     * seen, and goodbye. */
    ok = ok && script(d, {{"", "\r"},
                          {menu_prompt, "A"},
                          {"What is the TOPIC of your question?", "Benchmarks\r"},
                          {"What is your question?", "Are we fast?\r"},
                          {" 1> ", "Yes\r"},
                          {" 2> ", "No\r"},
                          {" 3> ", "\r"},
                          {"(Y/N)", "Y"},
                          {menu_prompt, "V"},
                          {"Select TOPIC", "1\r"},
                          {"Select answer", "1\r"},
                          {"Press any key to continue...", " "},
                          {"Select TOPIC", "\r"},
                          {menu_prompt, "C"},
                          {"Select TOPIC", "1\r"},
                          {"Press any key to continue...", " "},
                          {"Select TOPIC", "\r"},
                          {menu_prompt, ""}});
    long peak = peak_rss_kb(d.pid);
    bench_send(d, "X");
    /* Until it is gone (a zombie has no VmHWM), so that shut-down counts. */
    for (int i = 0; ok && i < 5000; i++) {
        long kb = peak_rss_kb(d.pid);
        if (kb < 0)
            break;
        peak = kb > peak ? kb : peak;
        bench_drain(d, 1);
    }
    bench_wait(d);
    bench_remove_node(dir);
    if (!ok || d.status != 10) {
        bench_figure("memory: peak resident set of a whole call", "FAILED", "< 8 MB", false);
        return;
    }
    bench_figure("memory: peak resident set of a whole call",
                 bench_fmt("%.2f MB (VmHWM; exit code %d)", peak / 1024.0, d.status), "< 8 MB",
                 peak < 8 * 1024);
}

/* ---- writes that carry the main menu, counted by strace ---- */

std::string find_strace(void)
{
    const char *const places[] = {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"};
    for (const char *p : places)
        if (access(p, X_OK) == 0)
            return p;
    return "";
}

void menu_writes(void)
{
    const char *what = "writes: main menu to an ANSI caller";
    std::string strace = find_strace();
    if (strace.empty()) {
        bench_figure(what, "no strace (tools/deps.sh --with-tools)", "1, at most 2", false);
        return;
    }
    std::string dir = bench_node();
    std::string log = dir + "/strace.log";
    std::vector<std::string> args = {strace, "-f", "-qq", "-e", "trace=read,write,writev,openat",
                                     "-e", "signal=none", "-s", "65536", "-o", log};
    for (const std::string &a : door_args(dir))
        args.push_back(a);
    bench_child c;
    bool ok = bench_start_pty(c, dir, args) && bench_read_until(c, title);
    usleep(100000);
    bench_send(c, " ");
    ok = ok && bench_read_until(c, menu_prompt) && bench_read_until(c, "mins)");
    usleep(100000);
    bench_send(c, "X");
    bench_wait(c, 20000);

    /* From the read that took the caller's key to the write that carries
     * the menu's prompt: every write on the caller's output, fd 1 or the
     * non-blocking descriptor the line opens on the same terminal. */
    FILE *f = fopen(log.c_str(), "r");
    int writes = 0;
    long bytes = 0;
    bool counting = false, done = false;
    char own_out[32] = "write(1, ";
    static char line[1 << 18];
    while (f && !done && fgets(line, sizeof line, f)) {
        if (strstr(line, "openat(AT_FDCWD, \"/proc/self/fd/1\"")) {
            const char *eq = strrchr(line, '=');
            if (eq && atoi(eq + 1) >= 0)
                snprintf(own_out, sizeof own_out, "write(%d, ", atoi(eq + 1));
        }
        const char *call = strstr(line, "read(0, \" \"");
        if (!counting && call) {
            counting = true;
            continue;
        }
        if (!counting)
            continue;
        const char *w = strstr(line, "write(1, ") ? strstr(line, "write(1, ") : strstr(line, own_out);
        const char *wv = strstr(line, "writev(1, ");
        if (!w && !wv)
            continue;
        writes++;
        const char *eq = strrchr(line, '=');
        if (eq)
            bytes += atol(eq + 1);
        if (strstr(line, "Make Selection"))
            done = true;
    }
    if (f)
        fclose(f);
    bench_remove_node(dir);
    if (!ok || !done) {
        bench_figure(what, "FAILED", "1, at most 2", false);
        return;
    }
    bench_figure(what, bench_fmt("%d write(s), %ld bytes", writes, bytes), "1, at most 2",
                 writes <= 2);
}

/* ---- system calls of a key at a line input, counted by strace ---- */

void key_syscalls(int keys)
{
    const char *what = "system calls: a key at od_input_str";
    std::string strace = find_strace();
    if (strace.empty()) {
        bench_figure(what, "no strace (tools/deps.sh --with-tools)", "<= 3", false);
        return;
    }
    std::string dir = bench_node();
    std::string log = dir + "/keys.log";
    std::vector<std::string> args = {strace, "-qq", "-e", "signal=none", "-o", log};
    for (const std::string &a : door_args(dir))
        args.push_back(a);
    bench_child c;
    bool ok = bench_start_pty(c, dir, args) && bench_read_until(c, title);
    bench_send(c, " ");
    ok = ok && bench_read_until(c, menu_prompt) && bench_read_until(c, "mins)");
    bench_send(c, "A");
    ok = ok && bench_read_until(c, "What is the TOPIC of your question?") &&
         bench_read_until(c, " > ");
    bench_drain(c, 100);
    for (int i = 0; ok && i < keys; i++) {
        bool letter = i % 2 == 0;
        ok = echo_once(c, letter ? "a" : "\b", letter ? "a" : "\b \b") >= 0;
        usleep(2000);
    }
    /* Out through the menu: strace ended by a signal would leave the
     * door running on in its directory. */
    c.got.clear();
    bench_send(c, "\r");
    ok = ok && bench_read_until(c, menu_prompt);
    bench_send(c, "X");
    bench_wait(c);

    /* From each key's read to the next key's: every call the door made
     * for the key (its read, what it did, the write of the echo and the
     * wait that then sleeps). */
    std::vector<double> per_key;
    FILE *f = fopen(log.c_str(), "r");
    static char line[1 << 16];
    int count = -1;
    while (f && fgets(line, sizeof line, f)) {
        bool key = strncmp(line, "read(0, \"a\"", 11) == 0 || strncmp(line, "read(0, \"\\10\"", 13) == 0;
        if (key && count >= 0)
            per_key.push_back(count);
        if (key)
            count = 0;
        if (count >= 0 && strstr(line, "resumed>") == NULL)
            count++;
    }
    if (f)
        fclose(f);
    bench_remove_node(dir);
    if (!ok || per_key.empty()) {
        bench_figure(what, "FAILED", "<= 3", false);
        return;
    }
    double most = *std::max_element(per_key.begin(), per_key.end());
    double med = bench_quantile(per_key, 0.5);
    bench_note("system calls: a key of the minimal program", "2 (its read and its write)");
    bench_figure(what, bench_fmt("median %.0f, most %.0f (%zu keys)", med, most, per_key.size()),
                 "<= 3", most <= 3);
}

} // namespace

int main(int argc, char **argv)
{
    int idle_seconds = 10, keys = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--idle") == 0)
            idle_seconds = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--keys") == 0)
            keys = atoi(argv[i + 1]);
    }
    signal(SIGPIPE, SIG_IGN);
    startup(20);
    whole_call(idle_seconds, keys);
    menu_writes();
    key_syscalls(40);
    return 0;
}
