/* The program's exit and the programs it runs, as DOS's terminate and
 * EXEC gave them: they end and suspend what the program holds (the
 * caller's line, the sysop console), so this sits above the platform's
 * rooms and uses them. */
#include "platform/program/dos_program.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/console/screen.h"
#include "platform/line/line.h"
#include "platform/seams.h"

/* ---- The command interpreter ----------------------------------------- */

const char *dos_shell_command(void)
{
    const char *v = getenv("COMSPEC");
    if (v && *v)
        return v;
    v = getenv("SHELL");
    if (v && *v)
        return v;
    return NULL;
}

static dos_close_range_fn close_range_call = close_range;

void dos_set_close_range(dos_close_range_fn fn)
{
    close_range_call = fn ? fn : close_range;
}

/* Closes every descriptor from first up. Where the kernel has no
 * close_range, the descriptors open are read from /proc/self/fd, and
 * without /proc every number up to the limit is closed: the caller's
 * socket must never reach the shell. */
static void close_from(int first)
{
    if (close_range_call((unsigned)first, ~0u, 0) == 0)
        return;
    DIR *d = opendir("/proc/self/fd");
    if (d != NULL) {
        int own = dirfd(d);
        struct dirent *e;
        while ((e = readdir(d)) != NULL) {
            char *end;
            long fd = strtol(e->d_name, &end, 10);
            if (*end == '\0' && end != e->d_name && fd >= first && fd != own)
                close((int)fd);
        }
        closedir(d);
        return;
    }
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 1 << 20)
        max = 1 << 20;
    for (long fd = first; fd < max; fd++)
        close((int)fd);
}

/* The child's standard descriptors: the sysop's terminal when the console
 * has one, else /dev/null, so the interpreter never talks to the caller's
 * line (which may be standard input and output); no other descriptor of
 * the door stays open in it. */
static void child_setup(int term_fd)
{
    int fd = term_fd >= 0 && isatty(term_fd) ? term_fd : open("/dev/null", O_RDWR);
    if (fd >= 0) {
        for (int i = 0; i <= 2; i++)
            if (fd != i)
                dup2(fd, i);
        if (fd > 2)
            close(fd);
    }
    close_from(3);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
}

/* The variable names a program to run, not a command line: it is started
 * as that program with no arguments and never goes through a shell's
 * parsing. While it runs, Ctrl-C and Ctrl-\ at the terminal are meant for
 * it, so the door ignores them (as system() does). */
int dos_run_shell(void)
{
    const char *cmd = dos_shell_command();
    if (!cmd)
        return -1;
    int term_fd = con_active() ? con_poll_fd() : -1;

    con_suspend();
    fflush(stdout);
    fflush(stderr);
    struct sigaction ign, old_int, old_quit;
    memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);

    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
        child_setup(term_fd);
        execl(cmd, cmd, (char *)NULL);
        _exit(127);
    }
    if (pid > 0) {
        int ws;
        pid_t r;
        while ((r = waitpid(pid, &ws, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid)
            status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }

    sigaction(SIGINT, &old_int, NULL);
    sigaction(SIGQUIT, &old_quit, NULL);
    con_resume();
    return status;
}

/* ---- Program exit ------------------------------------------------------ */

static dos_exit_hook_fn exit_hook;

void dos_set_exit_hook(dos_exit_hook_fn hook)
{
    exit_hook = hook;
}

/* What ends with the program besides the line and the console (the node
 * socket), each added once by the unit that starts it. */
static dos_exit_step_fn exit_steps[4];

void dos_on_exit(dos_exit_step_fn step)
{
    for (dos_exit_step_fn &s : exit_steps) {
        if (s == step)
            return;
        if (s == nullptr) {
            s = step;
            return;
        }
    }
}

void dos_exit(int code)
{
    line_deinit(0);
    con_stop();
    for (dos_exit_step_fn step : exit_steps)
        if (step)
            step(code & 0xFF);
    if (exit_hook)
        exit_hook(code & 0xFF); /* tests: does not return (it throws) */
    fflush(stdout);
    exit(code & 0xFF);
}

/* The bell goes the one way every local bell goes: as a BEL written to the
 * local screen, which counts it; the console rings the terminal's bell when
 * it sees the count grow. Nothing is drawn and the cursor stays. */
void dos_beep(void)
{
    scr_putc(0x07);
}
