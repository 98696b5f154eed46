#include "platform/dos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/line.h"
#include "platform/node_socket.h"
#include "platform/screen.h"

/* ---- Files by DOS name ------------------------------------------------ */

static int lower_ascii(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

/* Compares without regard to ASCII case (DOS names knew no other case). */
static int same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (lower_ascii((unsigned char)*a) != lower_ascii((unsigned char)*b))
            return 0;
    return *a == *b;
}

static void copy_cut(char *out, size_t out_size, const char *s)
{
    if (out_size == 0)
        return;
    size_t n = strlen(s);
    if (n > out_size - 1)
        n = out_size - 1;
    memmove(out, s, n);
    out[n] = '\0';
}

/* Several names may differ only in case (DOOR.SYS and Door.Sys): when none
 * matches exactly, the one that sorts first byte by byte is taken, so the
 * choice does not depend on the order of the directory. */
int dos_resolve(const char *path, char *out, size_t out_size)
{
    struct stat st;
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    size_t dir_len = slash ? (size_t)(slash - path) + 1 : 0; /* with the '/' */

    if (*base == '\0' || strlen(path) >= out_size) {
        copy_cut(out, out_size, path);
        return 0;
    }
    if (lstat(path, &st) == 0) {
        copy_cut(out, out_size, path);
        return 1;
    }

    char dir[PATH_MAX];
    if (dir_len >= sizeof dir) {
        copy_cut(out, out_size, path);
        return 0;
    }
    if (dir_len == 0) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, path, dir_len);
        dir[dir_len] = '\0';
    }

    DIR *d = opendir(dir);
    char best[NAME_MAX + 1] = "";
    if (d) {
        struct dirent *e;
        while ((e = readdir(d)) != NULL) {
            if (!same_name(e->d_name, base) || strlen(e->d_name) > NAME_MAX)
                continue;
            if (best[0] == '\0' || strcmp(e->d_name, best) < 0)
                strcpy(best, e->d_name);
        }
        closedir(d);
    }
    if (best[0] == '\0' || dir_len + strlen(best) >= out_size) {
        copy_cut(out, out_size, path);
        return 0;
    }
    memmove(out, path, dir_len); /* out may be path itself */
    strcpy(out + dir_len, best);
    return 1;
}

FILE *dos_fopen(const char *path, const char *mode)
{
    char found[PATH_MAX];
    if (dos_resolve(path, found, sizeof found))
        return fopen(found, mode);
    return fopen(path, mode);
}

void dos_join(char *out, size_t out_size, const char *dir, const char *name)
{
    if (out_size == 0)
        return;
    size_t dl = strlen(dir);
    size_t nl = strlen(name);
    int sep = dl > 0 && dir[dl - 1] != '/' && dir[dl - 1] != '\\';
    /* name is copied first to a place past dir's end, in case out is dir. */
    size_t room = out_size - 1;
    size_t at = dl < room ? dl : room;
    size_t name_at = at + (sep && at < room ? 1 : 0);
    size_t name_n = name_at < room ? room - name_at : 0;
    if (name_n > nl)
        name_n = nl;
    memmove(out + name_at, name, name_n);
    memmove(out, dir, at);
    if (sep && at < room)
        out[at] = DOS_SEP;
    out[name_at + name_n] = '\0';
}

/* ---- Environment and directories --------------------------------------- */

const char *dos_getenv(const char *name)
{
    return getenv(name);
}

char *dos_getcwd(char *out, size_t out_size)
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == NULL)
        buf[0] = '\0';
    copy_cut(out, out_size, buf);
    return out;
}

int dos_chdir(const char *dir)
{
    return chdir(dir) == 0 ? 0 : -1;
}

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
    close_range(3, ~0u, 0);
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

void dos_exit(int code)
{
    line_deinit(0);
    con_stop();
    ns_stop(code & 0xFF);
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
