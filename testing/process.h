/* The built door as a board starts it: a child process with the caller on
 * a pseudo-terminal (stdio) or on an inherited socket, for end-to-end
 * tests. */
#ifndef TESTING_PROCESS_H
#define TESTING_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

enum door_link {
    LINK_PTY,    /* the caller on the child's standard I/O, a pseudo-terminal */
    LINK_SOCKET, /* the caller on descriptor 3 of the child, a socket pair */
    LINK_PIPE,   /* stdin /dev/null, stdout captured on a pipe */
};

struct door_process {
    pid_t pid = -1;
    int fd = -1;            /* our end: pty master, socket or pipe */
    std::string transcript; /* every byte read from the child */

    ~door_process();
    /* Starts `binary args...` in dir. */
    bool start(const std::string &dir, const std::vector<std::string> &args, door_link link,
               const std::string &binary = VOX_BINARY);
    /* Reads until the transcript holds needle (true) or the time is up or
     * the child closed its end (false). */
    bool read_until(const std::string &needle, int timeout_ms = 10000);
    /* Reads until the child closes its end or the time is up. */
    void read_all(int timeout_ms = 10000);
    void send(const std::string &bytes);
    /* Sends keys (none when empty), then reads until expect shows; the
     * transcript holds only what came after the keys. */
    bool step(const std::string &keys, const std::string &expect, int timeout_ms = 10000);
    /* Waits for the child; its exit code, or -1 when it had to be killed. */
    int wait_exit(int timeout_ms = 10000);
    /* CPU time (user + system) the child used, in microseconds; valid
     * after wait_exit. */
    long cpu_us = 0;
};

/* A program run to its end with its output captured. */
struct program_run {
    int status = -1; /* exit code; -1 when killed (the time ran out) or not started */
    bool timed_out = false;
    std::string out, err;
};
/* Runs program (a path, or a name looked up in PATH) with args in dir,
 * standard input on /dev/null, in a process group of its own; the whole
 * group is killed when it has not ended after timeout_ms, or is still
 * about once the program itself has ended. unprivileged: as user and
 * group 65534 when the tests run as root. */
program_run run_program(const std::string &dir, const std::string &program,
                           const std::vector<std::string> &args, int timeout_ms = 10000,
                           bool unprivileged = false);

/* Everything that can be read from fd now: reads until it has been quiet
 * for 100 ms or reaches its end. */
std::string read_available(int fd);

/* Runs body in a forked child without root's privilege to read and write
 * every file (as user and group 65534 when the tests run as root); the
 * child's exit status, -1 when it did not exit. */
int run_unprivileged(int (*body)(void *), void *arg);

/* A second user besides 65534, for tests where the door runs as a user of
 * its own and 65534 is another local user; like 65534 it needs no
 * account. */
enum { DOOR_UID = 65533 };
/* run_unprivileged as user and group uid (when the tests run as root). */
int run_as(unsigned uid, int (*body)(void *), void *arg);

/* Runs body in a forked child; its exit code, or -1 when it did not exit
 * within timeout_ms (it is killed then): for code that must not hang. */
int run_bounded(int (*body)(void *), void *arg, int timeout_ms);

/* Runs body in a forked child that is killed (SIGKILL) when a save of
 * platform/files/safefile.h comes to its rename, its temporary file written and
 * not yet in place: true when the child died so. */
bool killed_before_rename(const std::function<void()> &body);

#endif
