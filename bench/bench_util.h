/* What the benchmark programs share: children on a pseudo-terminal or a
 * pipe, reading with a deadline, the clock, percentiles, a scratch node
 * directory with a drop file, and the one-line figure report.
 *
 * Benchmarks measure and print; they never fail on a time.
 */
#ifndef BENCH_BENCH_UTIL_H
#define BENCH_BENCH_UTIL_H

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

/* Monotonic time in microseconds (the same clock in every process). */
double bench_now_us(void);

/* A child process and our end of its line. */
struct bench_child {
    pid_t pid = -1;
    int fd = -1;             /* pty master, or the read end of its output pipe */
    int in_fd = -1;          /* pipe children: the write end of their input */
    double exec_us = 0;      /* when the child called exec */
    std::string got;         /* every byte read from it */
    long cpu_us = 0;         /* after bench_wait: user + system time */
    long maxrss_kb = 0;      /* after bench_wait: peak resident set */
    int status = -1;         /* after bench_wait: exit code, -1 when killed */
};

/* Starts argv[0] (a path) with argv in dir, its standard I/O on a new
 * pseudo-terminal of 80 x 25. */
bool bench_start_pty(bench_child &c, const std::string &dir, const std::vector<std::string> &argv);
/* Starts it with standard input on a pipe we hold open (never written)
 * and standard output on a pipe we read. */
bool bench_start_pipe(bench_child &c, const std::string &dir, const std::vector<std::string> &argv);

/* Reads until c.got holds needle (true), or the time is up or the child
 * closed its end (false). */
bool bench_read_until(bench_child &c, const std::string &needle, int timeout_ms = 10000);
/* Reads exactly want.size() more bytes; true when they are want. */
bool bench_read_exact(bench_child &c, const std::string &want, int timeout_ms = 1000);
void bench_send(bench_child &c, const std::string &bytes);
/* Reads whatever comes until nothing has come for quiet_ms. */
void bench_drain(bench_child &c, int quiet_ms);
/* Waits for the child to end (killing it after timeout_ms), draining its
 * output, and fills in cpu_us, maxrss_kb and status. */
void bench_wait(bench_child &c, int timeout_ms = 10000);

/* CPU time the process has used so far, in microseconds, from the
 * scheduler's nanosecond count (/proc/PID/schedstat); -1 when unknown. */
double bench_cpu_us(pid_t pid);
/* Voluntary context switches of the process so far (its wake-ups). */
long bench_wakeups(pid_t pid);
/* The process's private memory now, Private_Clean + Private_Dirty of
 * /proc/PID/smaps_rollup, in KiB; -1 when unknown. */
long bench_private_kb(pid_t pid);

/* The q-quantile (0..1) of the samples (sorted in place). */
double bench_quantile(std::vector<double> &samples, double q);

/* A fresh scratch directory with a DOOR.SYS for an ANSI caller with the
 * given minutes; returns its path. */
std::string bench_node(int minutes = 45);
/* The same drop file for the caller user in the existing directory dir. */
bool bench_door_sys(const std::string &dir, const std::string &user, int minutes);
void bench_remove_node(const std::string &dir);
/* Raises this process's limit of open files to what calls children on
 * lines of their own need (two descriptors a call, and room for the rest),
 * as far as the hard limit lets it. */
void bench_room_for_calls(int calls);

/* Writes bytes to a file; false on failure. */
bool bench_write_file(const std::string &path, const std::string &bytes);

/* Made-up screen art of exactly the given size, the same on every run:
 * text and CP437 blocks in lines of at most 80 columns ended by CR LF,
 * with ANSI colour, cursor and clear codes, and with avatar set, AVATAR
 * attribute, locate, repeat and clear commands as well. No substitution
 * codes (Ctrl-F, Ctrl-K) and no other control bytes. */
std::string bench_screen_art(size_t bytes, bool avatar);

/* One figure: what it is, its value, its goal, and whether it is met. */
void bench_figure(const char *what, const std::string &value, const char *goal, bool met);
/* A figure measured for comparison, with no goal of its own. */
void bench_note(const char *what, const std::string &value);
/* printf into a std::string. */
std::string bench_fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
