/* The descriptor line shared by the descriptor drivers (line_fdio.h). */
#include "platform/line/line_fdio.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line/line.h"
#include "platform/line/line_driver.h"
#include "platform/seams.h"

enum { RAW_MAX = 2 };

/* A terminal put in raw mode, with the modes it had. */
struct raw_term {
    int fd;
    dev_t dev;
    struct termios saved;
};

/* How a write to the output descriptor is kept from blocking. */
enum out_way {
    OUT_PLAIN,     /* never blocks: non-blocking already, a file, /dev/null */
    OUT_SOCKET,    /* send() with MSG_DONTWAIT */
    OUT_REOPENED,  /* a description of our own, opened non-blocking */
    OUT_TOGGLED,   /* O_NONBLOCK set on the shared description for each write */
};

struct fd_line {
    int in, out;             /* the caller's descriptors, -1 when closed */
    int in_sock, out_sock;   /* 1 when a socket */
    int owned;               /* opened here (connect, serial): closed here */
    int in_ready;            /* the wait's poll() found input readable */
    enum out_way way;
    int out_nb;              /* OUT_REOPENED: the descriptor written to */
    struct raw_term raw[RAW_MAX];
    int nraw;
    /* TCP keep-alive: first probe after idle_s quiet seconds, then one
     * every interval_s, count unanswered ones end the connection. */
    int idle_s, interval_s, count;
    /* An inherited TCP socket's bound on unsent bytes as the board had it,
     * given back at close; -1 when the door set none. */
    int unsent_bound_before;
};

static constexpr struct fd_line fd_at_load = {
    .in = -1, .out = -1, .in_sock = 0, .out_sock = 0, .owned = 0, .in_ready = 0, .way = OUT_PLAIN,
    .out_nb = -1, .raw = {}, .nraw = 0, .idle_s = 60, .interval_s = 10, .count = 5,
    .unsent_bound_before = -1,
};

static struct fd_line fdl = fd_at_load;

void line_fdio_reset(void)
{
    fdl = fd_at_load;
}

void line_set_keepalive(int idle_s, int interval_s, int count)
{
    fdl.idle_s = idle_s;
    fdl.interval_s = interval_s;
    fdl.count = count;
}

/* A dead connection (a caller gone without a word, a half-open link) is
 * found within idle + interval * count seconds, well before the
 * inactivity limit: keep-alive probes while all is quiet, and the same
 * bound for bytes sent and never acknowledged. Unix sockets refuse the
 * TCP options, which is as it should be. */
static void keep_alive(int fd)
{
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0)
        return;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &fdl.idle_s, sizeof fdl.idle_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &fdl.interval_s, sizeof fdl.interval_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &fdl.count, sizeof fdl.count);
    unsigned timeout_ms = (unsigned)(fdl.idle_s + fdl.interval_s * fdl.count) * 1000u;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout_ms, sizeof timeout_ms);
}

/* What a TCP socket may hold unsent for the caller. Its send buffer grows
 * with the connection (to 4 MiB by default) and, while it grows, takes a
 * few more bytes now and then from a door whose caller reads nothing: the
 * stall limit, which counts from the last byte taken, then never strikes,
 * and such a caller stayed until the unacknowledged-data bound (about two
 * minutes). With the bound the kernel refuses a send, and poll() reports
 * no room, while this many bytes wait unsent (one segment more may slip
 * in), so a caller who stops reading stops taking bytes as on any other
 * line. It does not limit bytes in flight, so a fast link keeps its
 * speed: the door refills the socket long before it runs dry. */
enum { TCP_UNSENT_MAX = 16384 };

/* Bounds the bytes fd holds unsent; an inherited socket's own bound is
 * kept for the close, which gives it back to the board. */
static void bound_unsent(int fd, int owned)
{
    int before = 0;
    socklen_t len = sizeof before;
    if (!owned && getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &before, &len) != 0)
        return;
    int bound = TCP_UNSENT_MAX;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, sizeof bound) == 0 && !owned)
        fdl.unsent_bound_before = before;
}

/* 1 when fd is a TCP socket. */
static int is_tcp(int fd)
{
    int proto = 0;
    socklen_t len = sizeof proto;
    return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &proto, &len) == 0 && proto == IPPROTO_TCP;
}

/* A terminal or a pipe opened afresh through /proc, non-blocking, so that
 * the flag stays off the description the board shares; -1 when that
 * cannot be done. A pseudo-terminal's master is never reopened: that
 * would make a new terminal. */
static int reopen_non_blocking(int fd, const struct stat *st)
{
    int pty_number;
    if (isatty(fd) && ioctl(fd, TIOCGPTN, &pty_number) == 0)
        return -1;
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int nb = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (nb < 0)
        return -1;
    struct stat again;
    if (fstat(nb, &again) != 0 || again.st_dev != st->st_dev || again.st_ino != st->st_ino ||
        again.st_rdev != st->st_rdev) {
        close(nb);
        return -1;
    }
    return nb;
}

/* Chooses how writes to out stay non-blocking. */
static void choose_out_way(int out)
{
    struct stat st;
    int fl = fcntl(out, F_GETFL);
    fdl.out_nb = -1;
    if (fdl.out_sock)
        fdl.way = OUT_SOCKET;
    else if (fl == -1 || (fl & O_NONBLOCK) || fstat(out, &st) != 0)
        fdl.way = OUT_PLAIN;
    else if (!S_ISFIFO(st.st_mode) && !isatty(out))
        fdl.way = OUT_PLAIN; /* a regular file, /dev/null: never waits */
    else if ((fdl.out_nb = reopen_non_blocking(out, &st)) >= 0)
        fdl.way = OUT_REOPENED;
    else
        fdl.way = OUT_TOGGLED;
}

int line_fdio_parse(const char *arg)
{
    if (!arg || arg[0] == '\0')
        return -1;
    long n = 0;
    for (const char *p = arg; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
        if (n > 65535)
            return -1;
    }
    return (int)n;
}

int line_fd_is_socket(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int line_fd_is_terminal(int fd)
{
    return isatty(fd);
}

int line_fdio_valid(int fd)
{
    return fcntl(fd, F_GETFL) != -1;
}

void line_fdio_attach(int in, int out, int owned)
{
    fdl.in = in;
    fdl.out = out;
    fdl.in_sock = line_fd_is_socket(in);
    fdl.out_sock = line_fd_is_socket(out);
    fdl.owned = owned;
    if (fdl.out_sock) {
        int one = 1;
        setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (is_tcp(out)) {
            keep_alive(out);
            bound_unsent(out, owned);
        }
    }
    choose_out_way(out);
}

int line_fdio_attach_inherited(const char *arg)
{
    int fd = line_fdio_parse(arg);
    if (fd < 0 || !line_fdio_valid(fd))
        return -1;
    line_fdio_attach(fd, fd, 0);
    line_fdio_make_raw(fd);
    return 0;
}

void line_fdio_make_raw(int fd)
{
    struct stat st;
    struct termios t;
    if (fdl.nraw >= RAW_MAX || !isatty(fd) || fstat(fd, &st) != 0 || tcgetattr(fd, &t) != 0)
        return;
    for (int i = 0; i < fdl.nraw; i++)
        if (fdl.raw[i].dev == st.st_rdev)
            return; /* the same terminal as one already made raw */
    struct raw_term *rt = &fdl.raw[fdl.nraw];
    rt->fd = fd;
    rt->dev = st.st_rdev;
    rt->saved = t;
    /* No input or output processing, no echo, no signal keys: every
     * byte passes unchanged in both directions. */
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) == 0)
        fdl.nraw++;
}

static void restore_terminals(void)
{
    for (int i = 0; i < fdl.nraw; i++)
        tcsetattr(fdl.raw[i].fd, TCSANOW, &fdl.raw[i].saved);
    fdl.nraw = 0;
}

int line_fdio_in(void)
{
    return fdl.in;
}

void line_fdio_input_polled(int ready)
{
    fdl.in_ready = ready;
}

long line_fdio_read(unsigned char *buf, size_t room)
{
    if (fdl.in < 0)
        return LINE_GONE;
    /* Where the wait has just found the descriptor readable, the read
     * cannot block and needs no poll() of its own. */
    int known_ready = fdl.in_ready;
    fdl.in_ready = 0;
    if (!known_ready) {
        struct pollfd p = {fdl.in, POLLIN, 0};
        int r = poll(&p, 1, 0);
        if (r <= 0)
            return LINE_AGAIN;
        if (p.revents & POLLNVAL)
            return LINE_GONE;
    }
    /* POLLHUP with bytes still queued: read them first; the end of file
     * comes after them. */
    ssize_t n = read(fdl.in, buf, room);
    if (n > 0)
        return (long)n;
    if (n == 0)
        return LINE_GONE;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return LINE_AGAIN;
    return LINE_GONE; /* ECONNRESET, EIO (pty closed), ... */
}

/* One write that never waits; -1 with errno as write gives it. */
static ssize_t write_now(const unsigned char *buf, size_t n)
{
    switch (fdl.way) {
    case OUT_SOCKET:
        return send(fdl.out, buf, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    case OUT_REOPENED:
        return write(fdl.out_nb, buf, n);
    case OUT_TOGGLED: {
        int fl = fcntl(fdl.out, F_GETFL);
        fcntl(fdl.out, F_SETFL, fl | O_NONBLOCK);
        ssize_t w = write(fdl.out, buf, n);
        int saved = errno;
        fcntl(fdl.out, F_SETFL, fl);
        errno = saved;
        return w;
    }
    default:
        return write(fdl.out, buf, n);
    }
}

long line_fdio_write(const unsigned char *buf, size_t n)
{
    if (fdl.out < 0)
        return LINE_GONE;
    ssize_t w = write_now(buf, n);
    if (w > 0)
        return (long)w;
    if (w == 0 || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        return LINE_AGAIN;
    return LINE_GONE; /* EPIPE, ECONNRESET, ETIMEDOUT, EIO, ... */
}

int line_fdio_poll_fd(void)
{
    return fdl.in;
}

int line_fdio_poll_out_fd(void)
{
    return fdl.way == OUT_REOPENED ? fdl.out_nb : fdl.out;
}

void line_fdio_close(void)
{
    restore_terminals();
    if (fdl.unsent_bound_before >= 0)
        setsockopt(fdl.out, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &fdl.unsent_bound_before,
                   sizeof fdl.unsent_bound_before);
    fdl.unsent_bound_before = -1;
    if (fdl.owned && fdl.in >= 0)
        close(fdl.in);
    if (fdl.out_nb >= 0)
        close(fdl.out_nb);
    fdl.out_nb = -1;
    fdl.way = OUT_PLAIN;
    fdl.in = fdl.out = -1;
    fdl.in_sock = fdl.out_sock = fdl.owned = fdl.in_ready = 0;
}

int line_fdio_hangup(void)
{
    restore_terminals();
    if (fdl.out_sock)
        shutdown(fdl.out, SHUT_RDWR);
    if (fdl.in_sock && fdl.in != fdl.out)
        shutdown(fdl.in, SHUT_RDWR);
    return 1;
}
