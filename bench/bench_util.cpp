/*
 * Starts child processes on a pseudo-terminal or on pipes, gathers their output against deadlines,
 * and reads their CPU, memory and wake-up counts from the kernel. The state of a run lives in
 * bench_child: a start function sets its pid and descriptors, the read functions append to got,
 * and bench_wait reaps the child, fills in the totals and closes the descriptors. The /proc
 * readers need the pid, so they belong before bench_wait, which sets it to -1. The rest makes
 * scratch directories and repeatable screen art and prints result lines.
 */
#include "bench/bench_util.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testing/fixtures.h"

double bench_now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* In the child: into dir, tell the parent the time through stamp_fd, and
 * exec. Never returns. */
[[noreturn]] static void exec_child(const std::string &dir, const std::vector<std::string> &argv,
                                    int stamp_fd)
{
    // The pointers borrow from argv's strings, which the child's copy of memory keeps alive until
    // execv replaces it.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    // Taken after chdir, so exec_us leaves out the fork and the directory change. Failures leave
    // by _exit, which does not flush stdio buffers copied from the parent.
    double t = bench_now_us();
    if (write(stamp_fd, &t, sizeof t) != (ssize_t)sizeof t)
        _exit(127);
    close(stamp_fd);
    execv(args[0], args.data());
    _exit(127);
}

/* The parent's side of the time stamp pipe. */
static void take_stamp(bench_child &c, int stamp[2])
{
    // Our copy of the write end must go first: if the child dies before writing, read then sees
    // end of file instead of blocking for good, and exec_us keeps its old value.
    close(stamp[1]);
    double t = 0;
    if (read(stamp[0], &t, sizeof t) == (ssize_t)sizeof t)
        c.exec_us = t;
    close(stamp[0]);
}

bool bench_start_pty(bench_child &c, const std::string &dir, const std::vector<std::string> &argv)
{
    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0)
        return false;
    struct winsize ws = {25, 80, 0, 0};
    int master;
    c.pid = forkpty(&master, nullptr, nullptr, &ws);
    if (c.pid < 0)
        return false;
    if (c.pid == 0)
        exec_child(dir, argv, stamp[1]);
    c.fd = master;
    // Blocks until the child has written its time or died. True therefore means only that the fork
    // worked; a failed chdir or execv shows later as status 127.
    take_stamp(c, stamp);
    return true;
}

bool bench_start_pipe(bench_child &c, const std::string &dir, const std::vector<std::string> &argv)
{
    int stamp[2], in[2], out[2];
    if (pipe2(stamp, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return false;
    c.pid = fork();
    if (c.pid < 0)
        return false;
    if (c.pid == 0) {
        // Descriptors made by dup2 lack close-on-exec, so 0 and 1 survive the exec while the
        // original pipe ends close by themselves. Standard error stays shared with the parent.
        dup2(in[0], 0);
        dup2(out[1], 1);
        exec_child(dir, argv, stamp[1]);
    }
    close(in[0]);
    // While we held this write end, reading c.fd would never reach end of file after the child
    // exits.
    close(out[1]);
    c.in_fd = in[1];
    c.fd = out[0];
    take_stamp(c, stamp);
    return true;
}

/* One read of what the child sent, waiting at most ms; false at its end
 * or when nothing came in time. */
static bool read_some(bench_child &c, int ms)
{
    struct pollfd p = {c.fd, POLLIN, 0};
    // A hang-up also makes poll return above 0; the read then yields what is left, and after that
    // 0 or an error, both reported as false. With c.fd at -1 poll ignores the entry and merely
    // waits ms.
    int r = poll(&p, 1, ms);
    if (r <= 0)
        return false;
    char buf[65536];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0)
        return false;
    c.got.append(buf, (size_t)n);
    return true;
}

bool bench_read_until(bench_child &c, const std::string &needle, int timeout_ms)
{
    double end = bench_now_us() + timeout_ms * 1e3;
    size_t from = 0;
    for (;;) {
        // Text already in got counts, so a caller awaiting a fresh occurrence must first clear or
        // erase the old one.
        size_t at = c.got.find(needle, from);
        if (at != std::string::npos)
            return true;
        // Steps back by the needle's length in case it is split between two reads: with 100 bytes
        // held and a needle of 5, the next search starts at 95.
        from = c.got.size() > needle.size() ? c.got.size() - needle.size() : 0;
        int left = (int)((end - bench_now_us()) / 1e3);
        if (left <= 0 || !read_some(c, left))
            return c.got.find(needle) != std::string::npos;
    }
}

bool bench_read_exact(bench_child &c, const std::string &want, int timeout_ms)
{
    // Only bytes read from here on are compared, so earlier output must be drained first. The
    // timeout applies to each read, not to the whole.
    size_t start = c.got.size();
    while (c.got.size() < start + want.size()) {
        if (!read_some(c, timeout_ms))
            return false;
    }
    // Compares everything since start, so surplus bytes fail too: "ab" does not pass for "a".
    return c.got.compare(start, std::string::npos, want) == 0;
}

void bench_drain(bench_child &c, int quiet_ms)
{
    // Each successful read starts the quiet time afresh, so the total wait can be much longer than
    // quiet_ms.
    while (read_some(c, quiet_ms)) {
    }
}

void bench_send(bench_child &c, const std::string &bytes)
{
    // A pty child has no in_fd; its master carries both directions.
    int fd = c.in_fd >= 0 ? c.in_fd : c.fd;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += (size_t)n;
    }
}

void bench_wait(bench_child &c, int timeout_ms)
{
    if (c.pid <= 0)
        return;
    double end = bench_now_us() + timeout_ms * 1e3;
    int status = 0;
    struct rusage ru = {};
    for (;;) {
        pid_t r = wait4(c.pid, &status, WNOHANG, &ru);
        if (r == c.pid)
            break;
        if (bench_now_us() > end) {
            // SIGKILL cannot be caught, so the blocking wait4 that follows collects the child and
            // still fills in ru.
            kill(c.pid, SIGKILL);
            wait4(c.pid, &status, 0, &ru);
            break;
        }
        // Draining keeps the child from blocking on a full pipe or terminal before it can exit.
        // The sleep stops the loop from spinning once reads fail at once at end of file.
        if (!read_some(c, 10))
            usleep(1000);
    }
    // Makes a second call return early, and keeps it from signalling a process that has since been
    // given the same pid.
    c.pid = -1;
    c.cpu_us = ru.ru_utime.tv_sec * 1000000L + ru.ru_utime.tv_usec +
               ru.ru_stime.tv_sec * 1000000L + ru.ru_stime.tv_usec;
    c.maxrss_kb = ru.ru_maxrss;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (c.fd >= 0)
        close(c.fd);
    if (c.in_fd >= 0)
        close(c.in_fd);
    c.fd = c.in_fd = -1;
}

double bench_cpu_us(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    unsigned long long ns = 0;
    int ok = fscanf(f, "%llu", &ns) == 1;
    fclose(f);
    return ok ? (double)ns / 1e3 : -1;
}

long bench_private_kb(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    long clean = -1, dirty = -1, kb;
    while (fgets(line, sizeof line, f)) {
        // The blank in the format matches any run of padding. Both fields must turn up, since -1
        // marks a missing one and 0 is a valid size.
        if (sscanf(line, "Private_Clean: %ld", &kb) == 1)
            clean = kb;
        else if (sscanf(line, "Private_Dirty: %ld", &kb) == 1)
            dirty = kb;
    }
    fclose(f);
    return clean >= 0 && dirty >= 0 ? clean + dirty : -1;
}

long bench_wakeups(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    long n = -1;
    // sscanf matches from the start of the line, so the nonvoluntary_ctxt_switches line is not
    // taken by mistake.
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
            break;
    fclose(f);
    return n;
}

double bench_quantile(std::vector<double> &samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Rounds to the nearest rank: 5 samples at 0.5 give 2.5, cut to index 2, the middle one. The
    // sort also leaves the maximum at samples.back(), which callers may use.
    size_t i = (size_t)(q * (double)(samples.size() - 1) + 0.5);
    return samples[std::min(i, samples.size() - 1)];
}

bool bench_write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; buffered bytes may
    // also fail only at this flush.
    return fclose(f) == 0 && ok;
}

bool bench_door_sys(const std::string &dir, const std::string &user, int minutes)
{
    /* A remote ANSI caller at 38400 bps. */
    return bench_write_file(dir + "/DOOR.SYS", door_sys_text(user, true, minutes));
}

std::string bench_node(int minutes)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char templ[] = "/tmp/voxtrellan-bench-XXXXXX";
    if (!mkdtemp(templ))
        return "";
    std::string dir = templ;
    bench_door_sys(dir, "JOHN DOE", minutes);
    return dir;
}

void bench_remove_node(const std::string &dir)
{
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing.
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

/* A small fixed-seed generator, so that every run draws the same art. */
static uint32_t art_rand(uint32_t *state)
{
    *state = *state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat with short periods, so the lowest 8 are dropped,
    // leaving a 24-bit result.
    return *state >> 8;
}

std::string bench_screen_art(size_t bytes, bool avatar)
{
    static const char *const words[] = {"VOTE", "the", "booth", "is", "open", "tonight",
                                        "answers", "QUESTION", "poll", "results"};
    static const char blocks[] = "\xDB\xB2\xB1\xB0\xDC\xDF\xC4\xCD";
    uint32_t st = 12345;
    std::string out;
    out.reserve(bytes + 128);
    int column = 0;
    while (out.size() < bytes) {
        uint32_t r = art_rand(&st);
        // Kinds 4 to 7 fall to the default, so words are the commonest draw; 8 to 11 can come up
        // only with avatar set.
        int kind = (int)(r % (avatar ? 12 : 8));
        char seq[32];
        switch (kind) {
        case 0: /* colour */
            // Different divisors take the fields from one draw: r = 96 gives kind 0 and the codes
            // 0;33;40.
            snprintf(seq, sizeof seq, "\x1b[%u;%u;%um", r / 16 % 2, 30 + r / 32 % 8,
                     40 + r / 256 % 8);
            out += seq;
            break;
        case 1: /* cursor position, now and then a clear to the end of line */
            snprintf(seq, sizeof seq, "\x1b[%u;%uH%s", 1 + r / 16 % 23, 1 + r / 512 % 70,
                     r % 3 == 0 ? "\x1b[K" : "");
            out += seq;
            column = 0;
            break;
        case 2: /* a run of blocks */
            for (uint32_t i = 0, n = 1 + r / 16 % 8; i < n && column < 79; i++, column++)
                out += blocks[(r / 128 + i) % 8];
            break;
        case 3: /* saved and restored cursor, rarely a whole-screen clear */
            out += r % 64 == 0 ? "\x1b[2J" : r % 2 ? "\x1b[s" : "\x1b[u";
            break;
        case 8: /* AVATAR attribute */
            out += "\x16\x01";
            out += (char)(r / 16 % 256);
            break;
        case 9: /* AVATAR locate */
            out += "\x16\x08";
            out += (char)(1 + r / 16 % 23);
            out += (char)(1 + r / 512 % 70);
            column = 0;
            break;
        case 10: /* AVATAR repeat */
            out += "\x19";
            out += blocks[r / 16 % 8];
            out += (char)(1 + r / 128 % 20);
            column = 0;
            break;
        case 11: /* AVATAR clear to end of line */
            out += "\x16\x07";
            break;
        default: { /* a word and a blank */
            const char *w = words[r / 16 % 10];
            size_t n = strlen(w);
            // A word that does not fit is skipped: at column 72, "tonight" and its blank would
            // make 80.
            if (column + (int)n + 1 < 80) {
                out += w;
                out += ' ';
                column += (int)n + 1;
            }
            break;
        }
        }
        // The threshold moves with r between 60 and 75, so line lengths vary.
        if (column > 60 + (int)(r % 16)) {
            out += "\r\n";
            column = 0;
        }
    }
    // The last piece may overshoot, so it is cut to size, possibly in the middle of a sequence.
    out.resize(bytes);
    return out;
}

void bench_note(const char *what, const std::string &value)
{
    printf("%-46s %-52s (for comparison)\n", what, value.c_str());
    fflush(stdout);
}

std::string bench_fmt(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Longer results are cut to 511 characters.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

void bench_figure(const char *what, const std::string &value, const char *goal, bool met)
{
    printf("%-46s %-52s goal %-26s %s\n", what, value.c_str(), goal, met ? "met" : "MISSED");
    fflush(stdout);
}

void bench_room_for_calls(int calls)
{
    struct rlimit rl;
    // For example, 100 calls ask for 264 descriptors.
    rlim_t want = (rlim_t)calls * 2 + 64;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < want) {
        // The soft limit can rise no further than the hard one without privilege. Children started
        // afterwards inherit it.
        rl.rlim_cur = rl.rlim_max < want ? rl.rlim_max : want;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}
