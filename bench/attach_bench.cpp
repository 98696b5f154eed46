/* The node socket, measured from outside: two calls of the built door,
 * remote ANSI callers on pseudo-terminals, at the same line input (the
 * "Add a New Question" topic prompt); a sysop attached to one of them
 * with `voxtrellan attach` on a pseudo-terminal of its own:
 *   idle         wake-ups of a call at the main menu, nobody attached
 *                (the socket listening) and then a sysop attached
 *   echo         keystroke to echo on the caller's line, attached
 *                against unattached, key by key in turns
 *   follow       how long after the caller's echo the attached screen
 *                has the change: a client on the socket stamps the
 *                frame that brings it (the wait that flushed the echo
 *                sends it a millisecond later)
 *   first screen starting `voxtrellan attach` on the idle call to its
 *                first whole screen drawn
 *   hang-up      Alt+H from the socket to the call's end, on a call idle
 *                at the menu and on one whose caller stopped reading
 *
 *   attach_bench [--idle SECONDS] [--keys N]
 * Binaries are taken from the build directory it was built in.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

const std::string bin_dir = VOX_BENCH_BIN_DIR;
const std::string door = bin_dir + "/voxtrellan";

const char title[] = "[VOXTRELLAN INTERACTIVE VOTING DOOR]";
const char menu_prompt[] = "Make Selection: (";

/* Frame types and sizes as the call sends them (attach/node_wire.h). */
enum { HEADER = 3, SCREEN_LEN = 6 + 25 * 80 * 2, ROW_LEN = 1 + 80 * 2 };

bool to_menu(bench_child &c, std::string &dir)
{
    dir = bench_node();
    if (!bench_start_pty(c, dir, {door, "--line", "stdio", "--console", "none", dir}) ||
        !bench_read_until(c, title))
        return false;
    bench_send(c, " ");
    return bench_read_until(c, menu_prompt) && bench_read_until(c, "mins)");
}

bool to_topic_prompt(bench_child &c)
{
    c.got.clear();
    bench_send(c, "A");
    bool ok = bench_read_until(c, "What is the TOPIC of your question?") && bench_read_until(c, " > ");
    bench_drain(c, 50);
    return ok;
}

/* A client of the call's socket that takes the screen frames and keeps
 * the cell of the screen the bench watches. */
struct screen_client {
    int fd = -1;
    std::string got;

    bool attach(const std::string &dir)
    {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s/.voxtrellan-nodes/1.sock", dir.c_str());
        const char hello[] = {'H', 1, 0, 'A'};
        return fd >= 0 && connect(fd, (struct sockaddr *)&a, sizeof a) == 0 &&
               send(fd, hello, sizeof hello, MSG_NOSIGNAL) == (ssize_t)sizeof hello;
    }
    /* The next screen or rows frame's payload (both begin with the
     * cursor); empty after timeout_ms. */
    std::string next_screen(int timeout_ms)
    {
        double end = bench_now_us() + timeout_ms * 1000.0;
        for (;;) {
            if (got.size() >= HEADER) {
                size_t len = (size_t)(unsigned char)got[1] | (size_t)(unsigned char)got[2] << 8;
                if (got.size() >= HEADER + len) {
                    std::string payload = got.substr(HEADER, len);
                    bool screen = (got[0] == 'S' && len == SCREEN_LEN) ||
                                  (got[0] == 'R' && len >= 6 && (len - 6) % ROW_LEN == 0);
                    got.erase(0, HEADER + len);
                    if (screen)
                        return payload;
                    continue;
                }
            }
            int left = (int)((end - bench_now_us()) / 1000.0);
            struct pollfd p = {fd, POLLIN, 0};
            if (left < 0 || poll(&p, 1, left) <= 0)
                return "";
            char buf[65536];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return "";
            got.append(buf, (size_t)n);
        }
    }
    /* Reads screens until the cursor is at column x (the echo moved it);
     * the time it came, or -1. */
    double until_cursor_column(int x, int timeout_ms)
    {
        for (;;) {
            std::string s = next_screen(timeout_ms);
            if (s.empty())
                return -1;
            if ((unsigned char)s[0] == x)
                return bench_now_us();
        }
    }
};

/* Keeps reading a child's terminal so that it never blocks on a full one:
 * in a process of its own, so that its wake-ups never stand in the way
 * of the bench's own reads. */
struct drainer {
    pid_t pid;
    explicit drainer(int fd)
    {
        pid = fork();
        if (pid == 0) {
            char buf[65536];
            while (read(fd, buf, sizeof buf) > 0) {
            }
            _exit(0);
        }
    }
    ~drainer()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

double echo_once(bench_child &c, const std::string &key, const std::string &echo)
{
    double t0 = bench_now_us();
    bench_send(c, key);
    if (!bench_read_exact(c, echo))
        return -1;
    return bench_now_us() - t0;
}

void idle_figure(const char *what, pid_t pid, int seconds)
{
    usleep(200000);
    long w0 = bench_wakeups(pid);
    double cpu0 = bench_cpu_us(pid);
    usleep((useconds_t)seconds * 1000000u);
    long w1 = bench_wakeups(pid);
    double cpu1 = bench_cpu_us(pid);
    /* The supervisor's own schedule wakes a waiting call at most once a
     * second; the socket must add nothing to it. */
    bench_figure(what,
                 bench_fmt("%ld wake-ups, %.3f ms CPU in %d s", w1 - w0, (cpu1 - cpu0) / 1e3, seconds),
                 "<= 1 a second", w1 - w0 <= seconds + 1);
}

/* Starting `voxtrellan attach` on an idle call to its first whole screen
 * drawn: the status line's last field, which comes in the same refresh
 * as the rest of the screen. */
void first_screen_figure(const std::string &dir, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; i++) {
        bench_child a;
        double t0 = bench_now_us();
        if (!bench_start_pty(a, dir, {door, "attach", "1"}) || !bench_read_until(a, "[F9]=Help", 5000)) {
            bench_figure("attach: start to the first screen drawn", "FAILED", "", false);
            bench_wait(a, 1000);
            return;
        }
        ms.push_back((bench_now_us() - t0) / 1e3);
        bench_send(a, "\x1d"); /* Ctrl+]: detach */
        bench_wait(a);
    }
    double med = bench_quantile(ms, 0.5), worst = bench_quantile(ms, 1.0);
    bench_figure(bench_fmt("attach: start to the first screen drawn, idle call, %d runs", runs).c_str(),
                 bench_fmt("median %.1f ms, max %.1f ms", med, worst), "median < 50 ms", med < 50.0);
}

/* The caller types on and reads nothing, until the door takes no more of
 * its keys: the door then waits for room on the line. */
bool stop_reading(bench_child &c)
{
    fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    double quiet_since = 0;
    for (double end = bench_now_us() + 10e6; bench_now_us() < end;) {
        if (write(c.fd, "V\r", 2) > 0) {
            quiet_since = 0;
            continue;
        }
        if (errno != EAGAIN)
            return false;
        if (quiet_since == 0)
            quiet_since = bench_now_us();
        else if (bench_now_us() - quiet_since > 300e3)
            return true;
        usleep(2000);
    }
    return false;
}

/* Alt+H from a sysop on the socket to the call's end (its line closed and
 * the door gone, exit code 2), in ms; -1 when it went otherwise. Nothing
 * reads the caller's terminal meanwhile: a stalled caller stays so. */
double hang_up_once(bool stalled)
{
    bench_child c;
    std::string dir;
    double ms = -1;
    screen_client sysop;
    if (to_menu(c, dir) && (!stalled || stop_reading(c)) && sysop.attach(dir) &&
        !sysop.next_screen(2000).empty()) {
        const char alt_h[] = {'K', 2, 0, 0x00, 0x23};
        double t0 = bench_now_us();
        if (send(sysop.fd, alt_h, sizeof alt_h, MSG_NOSIGNAL) == (ssize_t)sizeof alt_h) {
            int status = 0;
            for (double end = t0 + 120e6; bench_now_us() < end; usleep(100)) {
                if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
                    c.pid = -1;
                    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
                        ms = (bench_now_us() - t0) / 1e3;
                    break;
                }
            }
        }
    }
    if (sysop.fd >= 0)
        close(sysop.fd);
    if (c.pid > 0)
        kill(c.pid, SIGKILL);
    bench_wait(c, 1000);
    bench_remove_node(dir);
    return ms;
}

void hang_up_figures(int runs)
{
    for (bool stalled : {false, true}) {
        std::vector<double> ms;
        for (int i = 0; i < runs; i++) {
            double t = hang_up_once(stalled);
            if (t < 0) {
                bench_figure(stalled ? "attach: Alt+H during a stall" : "attach: Alt+H, idle call",
                             "FAILED (not a hang-up, exit code 2)", "", false);
                return;
            }
            ms.push_back(t);
        }
        double med = bench_quantile(ms, 0.5), worst = bench_quantile(ms, 1.0);
        bench_figure(bench_fmt("attach: Alt+H to the caller's line closed, %s, %d runs",
                               stalled ? "caller stopped reading (a stall)" : "idle call", runs)
                         .c_str(),
                     bench_fmt("median %.1f ms, max %.1f ms", med, worst),
                     "at once (< 100 ms), not the 60 s stall", med < 100.0);
    }
}

void run(int idle_seconds, int keys)
{
    std::string plain_dir, watched_dir;
    bench_child plain, watched, sysop;
    if (!to_menu(plain, plain_dir) || !to_menu(watched, watched_dir)) {
        bench_figure("attach: reaching the main menu", "FAILED", "", false);
        return;
    }
    idle_figure("attach: idle at the menu, socket listening, nobody attached", watched.pid,
                idle_seconds);

    setenv("TERM", "xterm-256color", 1);
    first_screen_figure(watched_dir, 20);
    bool ok = bench_start_pty(sysop, watched_dir, {door, "attach", "1"}) &&
              bench_read_until(sysop, "[F9]=Help");
    if (!ok) {
        bench_figure("attach: the sysop attached", "FAILED", "", false);
        return;
    }
    {
        drainer d(sysop.fd);
        idle_figure("attach: idle at the menu, a sysop attached", watched.pid, idle_seconds);

        screen_client watcher;
        ok = watcher.attach(watched_dir) && !watcher.next_screen(2000).empty();
        ok = ok && to_topic_prompt(plain) && to_topic_prompt(watched);
        while (ok && !watcher.next_screen(100).empty()) {
        }
        /* Where the cursor stands at the prompt, before any key. */
        int column = -1;
        if (ok) {
            watched.got.clear();
            bench_send(watched, "a");
            ok = bench_read_exact(watched, "a");
            std::string s;
            for (std::string n; !(n = watcher.next_screen(200)).empty();)
                s = n;
            column = s.empty() ? -1 : (unsigned char)s[0];
            bench_send(watched, "\b");
            ok = ok && column > 1 && bench_read_exact(watched, "\b \b");
            while (ok && !watcher.next_screen(100).empty()) {
            }
        }

        std::vector<double> plain_us, watched_us, follow_us;
        for (int i = 0; ok && i < keys; i++) {
            bool letter = i % 2 == 0;
            const std::string key = letter ? "a" : "\b", echo = letter ? "a" : "\b \b";
            /* In turns, each first every other key, so that neither call
             * always follows the other. */
            double tp = -1, tw = -1, t_screen = -1;
            for (int turn = 0; turn < 2; turn++) {
                if ((turn == 0) == (i % 4 < 2)) {
                    tp = echo_once(plain, key, echo);
                } else {
                    double t0 = bench_now_us();
                    tw = echo_once(watched, key, echo);
                    t_screen = watcher.until_cursor_column(letter ? column : column - 1, 1000);
                    if (t_screen >= 0)
                        follow_us.push_back(t_screen - (t0 + tw));
                }
                usleep(500);
            }
            if (tp < 0 || tw < 0 || t_screen < 0) {
                printf("attach: unexpected reply after %d keys\n", i);
                ok = false;
                break;
            }
            plain_us.push_back(tp);
            watched_us.push_back(tw);
        }
        if (ok) {
            double pm = bench_quantile(plain_us, 0.5), p99 = bench_quantile(plain_us, 0.99);
            double wm = bench_quantile(watched_us, 0.5), w99 = bench_quantile(watched_us, 0.99);
            double fm = bench_quantile(follow_us, 0.5), f99 = bench_quantile(follow_us, 0.99);
            bench_note(bench_fmt("attach: echo, nobody attached, %d keys", keys).c_str(),
                       bench_fmt("median %.1f us, p99 %.1f us", pm, p99));
            bench_note(bench_fmt("attach: echo, a sysop attached, %d keys", keys).c_str(),
                       bench_fmt("median %.1f us, p99 %.1f us", wm, w99));
            bench_figure("attach: echo attached against unattached, median",
                         bench_fmt("%.2f x (p99 %.2f x)", wm / pm, w99 / p99), "<= 1.2 x",
                         wm <= 1.2 * pm);
            /* The wait that flushes the echo sends the screen a millisecond
             * later (node_socket.cpp): within that wait, not a tick later. */
            bench_figure("attach: attached screen after the caller's echo",
                         bench_fmt("median %.2f ms, p99 %.2f ms, max %.2f ms", fm / 1e3,
                                   f99 / 1e3, follow_us.back() / 1e3),
                         "median < 2 ms (its wait, not a tick)", fm < 2000.0);
        } else {
            bench_figure("attach: echo", "FAILED", "", false);
        }
        close(watcher.fd);
    }
    kill(sysop.pid, SIGTERM);
    bench_wait(sysop);
    for (bench_child *c : {&plain, &watched}) {
        kill(c->pid, SIGTERM);
        bench_wait(*c);
    }
    bench_remove_node(plain_dir);
    bench_remove_node(watched_dir);
    hang_up_figures(5);
}

} // namespace

int main(int argc, char **argv)
{
    int idle_seconds = 5, keys = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--idle") == 0)
            idle_seconds = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--keys") == 0)
            keys = atoi(argv[i + 1]);
    }
    signal(SIGPIPE, SIG_IGN);
    run(idle_seconds, keys);
    return 0;
}
