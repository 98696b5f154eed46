#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

/* A signal handler may only touch a sig_atomic_t and make async-signal-safe
 * calls: it stores the signal and writes one byte into a pipe that the
 * wait polls (the self-pipe), which closes the window between checking the
 * flag and going to sleep. */
struct sig_state {
    volatile sig_atomic_t pending;
    int pipe_rd, pipe_wr;
    int installed;
};

static struct sig_state sig = {0, -1, -1, 0};

static void on_signal(int signo)
{
    int saved = errno;
    sig.pending = signo;
    if (sig.pipe_wr >= 0) {
        char b = 1;
        ssize_t r = write(sig.pipe_wr, &b, 1); /* full pipe: already readable */
        (void)r;
    }
    errno = saved;
}

void sig_install(void)
{
    if (sig.installed)
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        sig.pipe_rd = fds[0];
        sig.pipe_wr = fds[1];
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; /* no SA_RESTART: a blocking call returns with EINTR */
    sigaction(SIGHUP, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    signal(SIGPIPE, SIG_IGN);
    sig.installed = 1;
}

int sig_pending(void)
{
    return sig.pending;
}

int sig_poll_fd(void)
{
    return sig.pipe_rd;
}

void sig_clear(void)
{
    sig.pending = 0;
    if (sig.pipe_rd >= 0) {
        char buf[64];
        while (read(sig.pipe_rd, buf, sizeof buf) > 0) {
        }
    }
}
