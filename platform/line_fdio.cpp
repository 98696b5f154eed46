/* The descriptor line shared by the descriptor drivers (line_fdio.h). */
#include "platform/line_fdio.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line.h"
#include "platform/line_driver.h"

enum { RAW_MAX = 2 };

/* A terminal put in raw mode, with the modes it had. */
struct raw_term {
    int fd;
    dev_t dev;
    struct termios saved;
};

struct fd_line {
    int in, out;             /* the caller's descriptors, -1 when closed */
    int in_sock, out_sock;   /* 1 when a socket (send with MSG_NOSIGNAL) */
    int owned;               /* opened here (connect, serial): closed here */
    struct raw_term raw[RAW_MAX];
    int nraw;
};

static struct fd_line fdl = {-1, -1, 0, 0, 0, {}, 0};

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
    }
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

long line_fdio_read(unsigned char *buf, size_t room)
{
    if (fdl.in < 0)
        return LINE_GONE;
    struct pollfd p = {fdl.in, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r <= 0)
        return LINE_AGAIN;
    if (p.revents & POLLNVAL)
        return LINE_GONE;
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

long line_fdio_write(const unsigned char *buf, size_t n)
{
    if (fdl.out < 0)
        return LINE_GONE;
    ssize_t w = fdl.out_sock ? send(fdl.out, buf, n, MSG_NOSIGNAL) : write(fdl.out, buf, n);
    if (w > 0)
        return (long)w;
    if (w == 0 || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        return LINE_AGAIN;
    return LINE_GONE; /* EPIPE, ECONNRESET, EIO, ... */
}

int line_fdio_poll_fd(void)
{
    return fdl.in;
}

void line_fdio_close(void)
{
    restore_terminals();
    if (fdl.owned && fdl.in >= 0)
        close(fdl.in);
    fdl.in = fdl.out = -1;
    fdl.in_sock = fdl.out_sock = fdl.owned = 0;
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
