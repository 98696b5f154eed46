/*
 * Runs child programs for tests and collects their output, exit status and CPU time. A
 * door_process talks over a pseudo-terminal, socket or pipe; its reads append to transcript, which
 * read_until searches and step empties first, and wait_exit reaps the child and resets pid so that
 * the destructor leaves it alone. run_program makes a whole run in one call, with stdout and
 * stderr kept apart. run_as, run_bounded and killed_before_rename instead fork the test itself and
 * call a function in the copy.
 */
#include "testing/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/files/safefile.h"
#include "platform/seams.h"

static long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

door_process::~door_process()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (fd >= 0)
        close(fd);
}

bool door_process::start(const std::string &dir, const std::vector<std::string> &args,
                         door_link link, const std::string &binary)
{
    std::vector<std::string> store{binary};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of store, so store must not change from here until the
    // exec.
    for (std::string &a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    if (link == LINK_PTY) {
        struct winsize ws = {25, 80, 0, 0};
        int master;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0)
            return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        fd = master;
        return true;
    }

    int pair[2];
    // A socket child gets its end as descriptor 3 and its stdout is thrown away. A pipe child has
    // its stdout captured and stdin at /dev/null, so send cannot reach it.
    if (link == LINK_SOCKET) {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return false;
    } else if (pipe(pair) != 0) {
        return false;
    }
    pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (link == LINK_SOCKET) {
            dup2(devnull, 1);
            dup2(pair[1], 3);
        } else {
            dup2(pair[1], 1);
        }
        for (int i = 4; i < 256; i++)
            if (i != 3 || link != LINK_SOCKET)
                close(i);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held this end too, reading fd would never meet the end of the stream.
    close(pair[1]);
    fd = pair[0];
    return true;
}

/* One read of what the child sent, waiting at most ms; false at its end. */
static bool read_some(int fd, std::string &into, int ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    // A timeout (0) counts as success, since the child may still write; a poll error ends the
    // reading.
    if (r <= 0)
        return r == 0;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
        return n < 0 && errno == EINTR;
    into.append(buf, (size_t)n);
    return true;
}

// Searches the whole transcript after each read, so a needle split over two reads is found, and
// text that came before the call matches at once.
bool door_process::read_until(const std::string &needle, int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    while (transcript.find(needle) == std::string::npos) {
        long left = end - now_ms();
        if (left <= 0 || !read_some(fd, transcript, (int)left))
            return transcript.find(needle) != std::string::npos;
    }
    return true;
}

void door_process::read_all(int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    for (;;) {
        long left = end - now_ms();
        if (left <= 0 || !read_some(fd, transcript, (int)left))
            return;
    }
}

bool door_process::step(const std::string &keys, const std::string &expect, int timeout_ms)
{
    // Emptied before the keys go out, so that expect cannot match an earlier screen. Output still
    // unread at this moment counts as new.
    transcript.clear();
    if (!keys.empty())
        send(keys);
    return read_until(expect, timeout_ms);
}

void door_process::send(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

int door_process::wait_exit(int timeout_ms)
{
    long end = now_ms() + timeout_ms;
    int status = 0;
    struct rusage ru;
    for (;;) {
        // wait4 gives the child's resource usage along with its status; WNOHANG lets the loop go
        // on reading in between.
        pid_t r = wait4(pid, &status, WNOHANG, &ru);
        if (r == pid)
            break;
        if (now_ms() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            pid = -1;
            return -1;
        }
        /* Keep draining so the child never blocks on a full pipe. */
        read_some(fd, transcript, 10);
    }
    // The child is reaped and its number may be used again, so the destructor must not signal it.
    pid = -1;
    // User and system time together in microseconds: 1 s 200000 us and 0 s 50000 us give 1250000.
    // After a timeout cpu_us is left as it was.
    cpu_us = ru.ru_utime.tv_sec * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1000000L +
             ru.ru_stime.tv_usec;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_unprivileged(int (*body)(void *), void *arg)
{
    return run_as(65534, body, arg);
}

// Calls body in a forked child and returns its exit status, so changes body makes to memory are
// lost to the caller. Only the low eight bits come back: 256 reads as 0. The user changes only
// when the test runs as root; otherwise body runs as the current user. A failed change gives 125.
int run_as(unsigned uid, int (*body)(void *), void *arg)
{
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(uid) != 0 || setuid(uid) != 0))
            _exit(125);
        _exit(body(arg));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int run_bounded(int (*body)(void *), void *arg, int timeout_ms)
{
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body(arg));
    int status = 0;
    // Counts its own sleeps, not the clock: a timeout of 25 checks at 0, 10 and 20, then kills the
    // child.
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

std::string read_available(int fd)
{
    std::string got;
    char buf[65536];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        // Silence of 100 ms is taken as the end. There is no limit overall, so a steady writer
        // keeps this loop going.
        if (poll(&p, 1, 100) <= 0)
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, (size_t)n);
    }
    return got;
}

program_run run_program(const std::string &dir, const std::string &program,
                           const std::vector<std::string> &args, int timeout_ms,
                           bool unprivileged)
{
    program_run r;
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0)
        return r;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        // Set here and again in the parent, so the group exists whichever of the two runs first;
        // the kill of the whole group at the end depends on it.
        setpgid(0, 0);
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int i = 3; i < 256; i++)
            close(i);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);
    close(err[1]);
    long end = now_ms() + timeout_ms;
    long ended_at = -1; /* when the program itself ended */
    int status = 0;
    bool open_out = true, open_err = true;
    while (open_out || open_err) {
        // waitpid yields the status only once, so ended_at also records that the program is
        // already reaped.
        if (ended_at < 0 && waitpid(pid, &status, WNOHANG) == pid)
            ended_at = now_ms();
        long left = end - now_ms();
        /* Helpers it left behind may hold the pipes: a moment, no more. */
        if (ended_at >= 0 && now_ms() - ended_at > 500)
            break;
        if (left <= 0) {
            r.timed_out = true;
            break;
        }
        // poll passes over a descriptor of -1 and leaves its revents 0, so a stream that has ended
        // is not read again.
        struct pollfd p[2] = {{open_out ? out[0] : -1, POLLIN, 0}, {open_err ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, left < 100 ? (int)left : 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; i++) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? r.out : r.err).append(buf, (size_t)n);
            else if (n == 0 || errno != EINTR)
                (i == 0 ? open_out : open_err) = false;
        }
    }
    // A program may close both streams and run on, so its exit is awaited here up to the same
    // deadline.
    while (ended_at < 0 && !r.timed_out) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended_at = now_ms();
        else if (now_ms() >= end)
            r.timed_out = true;
        else
            usleep(1000);
    }
    // The negative number signals the whole group, which also ends helpers that outlived the
    // program.
    kill(-pid, SIGKILL);
    if (ended_at < 0)
        waitpid(pid, &status, 0);
    close(out[0]);
    close(err[0]);
    r.status = !r.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// True only when body, run in a forked child, reaches the SF_RENAME step and dies there by
// SIGKILL. Files written up to then stay for the caller to examine. A body that never gets to a
// rename exits with 0 and gives false. The hook is set in the child alone, so the caller's own
// file writing is unaffected.
bool killed_before_rename(const std::function<void()> &body)
{
    pid_t pid = fork();
    if (pid == 0) {
        sf_set_fault_hook([](sf_step step, size_t *) {
            if (step == SF_RENAME)
                kill(getpid(), SIGKILL);
            return 0;
        });
        body();
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}
