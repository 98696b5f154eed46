/* The door server's start-up: from the moment a caller's RLogin
 * connection is made to the first line of the booth on it, with the door
 * started for the connection by systemd's socket activation
 * (systemd-socket-activate --accept, as the voxtrellan-rlogin.socket unit
 * does), against the door started directly on a connection it is handed
 * (fork and exec, the handshake the same).
 *
 *   rlogin_bench [RUNS]
 * Binaries are taken from the build directory it was built in.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "testing/loopback.h"

namespace {

const std::string door = std::string(VOX_BENCH_BIN_DIR) + "/voxtrellan";
const std::string activate = "/usr/bin/systemd-socket-activate";
const char title[] = "[VOXTRELLAN INTERACTIVE VOTING DOOR]";

const std::string handshake = std::string("\0s3cret\0alice\0ansi-bbs/38400\0", 29);

/* Reads fd until what it sent holds needle; false when the time is up or
 * it closed. */
bool read_until(int fd, const char *needle, int timeout_ms)
{
    std::string got;
    double end = bench_now_us() + timeout_ms * 1e3;
    while (got.find(needle) == std::string::npos) {
        int left = (int)((end - bench_now_us()) / 1e3);
        struct pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) != 1)
            return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, (size_t)n);
    }
    return true;
}

std::vector<char *> argv_of(std::vector<std::string> &store)
{
    std::vector<char *> argv;
    for (std::string &a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

/* Starts program with args in dir, its standard input, output and
 * error on /dev/null, keep (when not -1) as descriptor 3; the child's process id. */
pid_t start(const std::string &dir, std::vector<std::string> store, int keep)
{
    std::vector<char *> argv = argv_of(store);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (keep >= 0)
            dup2(keep, 3);
        for (int i = keep >= 0 ? 4 : 3; i < 256; i++)
            close(i);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string figures(std::vector<double> ms)
{
    if (ms.empty())
        return "FAILED";
    double med = bench_quantile(ms, 0.5), p99 = bench_quantile(ms, 0.99);
    double max = bench_quantile(ms, 1.0);
    return bench_fmt("median %.2f ms, p99 %.2f ms, max %.2f ms (%zu runs)", med, p99, max,
                     ms.size());
}

} // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 20;
    if (runs < 1) {
        fprintf(stderr, "usage: rlogin_bench [RUNS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string dir = bench_node();
    unlink((dir + "/DOOR.SYS").c_str());
    bench_write_file(dir + "/server.conf", "nodes 99\nboard SYN\n  secret s3cret\n");
    std::vector<std::string> door_args = {door, "--line", "rlogin:3", "--server",
                                          dir + "/server.conf", "--log", dir + "/door.log"};

    /* Directly: the connection made, the door started on it. */
    std::vector<double> direct;
    for (int i = 0; i < runs; i++) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            break;
        double t0 = bench_now_us();
        pid_t pid = start(dir, door_args, pair[1]);
        close(pair[1]);
        if (write(pair[0], handshake.data(), handshake.size()) != (ssize_t)handshake.size())
            break;
        bool shown = read_until(pair[0], title, 5000);
        double t1 = bench_now_us();
        close(pair[0]);
        waitpid(pid, nullptr, 0);
        if (!shown)
            break;
        direct.push_back((t1 - t0) / 1e3);
    }

    /* Through socket activation: the caller connects, systemd starts the
     * door for the connection. */
    std::vector<double> activated;
    if (access(activate.c_str(), X_OK) == 0) {
        int port = loopback_free_port();
        std::vector<std::string> args = {activate, "--listen=127.0.0.1:" + std::to_string(port),
                                         "--accept", "--setenv=VOXTRELLAN_SYSLOG="};
        args.insert(args.end(), door_args.begin(), door_args.end());
        pid_t listener = start(dir, args, -1);
        int s = -1;
        for (int tries = 0; tries < 100 && (s = loopback_connect(port)) < 0; tries++)
            usleep(20000); /* until it listens */
        if (s >= 0)
            close(s);
        usleep(200000); /* the door started for that probe has ended */
        for (int i = 0; i < runs; i++) {
            double t0 = bench_now_us();
            int fd = loopback_connect(port);
            if (fd < 0)
                break;
            if (write(fd, handshake.data(), handshake.size()) != (ssize_t)handshake.size())
                break;
            bool shown = read_until(fd, title, 5000);
            double t1 = bench_now_us();
            close(fd);
            if (!shown)
                break;
            activated.push_back((t1 - t0) / 1e3);
            usleep(20000);
        }
        kill(-listener, SIGTERM);
        waitpid(listener, nullptr, 0);
    }
    bench_remove_node(dir);

    bench_note("door server start-up, started directly on its connection", figures(direct));
    if (activated.empty()) {
        bench_note("door server start-up through socket activation",
                   "not measured (no " + activate + ": Debian's systemd package)");
        return 0;
    }
    bench_note("door server start-up through socket activation (systemd-socket-activate)",
               figures(activated));
    std::vector<double> a = activated, d = direct;
    if (!d.empty())
        bench_note("door server start-up: socket activation against a direct start",
                   bench_fmt("%.2f x (median)", bench_quantile(a, 0.5) / bench_quantile(d, 0.5)));
    return 0;
}
