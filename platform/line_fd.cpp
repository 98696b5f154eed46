/* The descriptor drivers: stdio, fd:N, connect: and serial:, and the
 * descriptor helpers the telnet driver shares.
 *
 * Inherited descriptors keep their file status flags: O_NONBLOCK would
 * leak to the board and the shell that share them. Reading without
 * waiting is a poll() with no timeout before each read instead.
 */
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line.h"
#include "platform/line_internal.h"
#include "platform/signals.h"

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
    int serial;              /* a serial port: restore saved_port at close */
    struct termios saved_port;
    struct raw_term raw[RAW_MAX];
    int nraw;
};

static struct fd_line fdl = {-1, -1, 0, 0, 0, 0, {}, {}, 0};

/* ---- helpers ---- */

int line_fd_is_socket(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int line_parse_fd(const char *arg)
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

long line_fd_read(int fd, unsigned char *buf, size_t room)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r <= 0)
        return LINE_AGAIN;
    if (p.revents & POLLNVAL)
        return LINE_GONE;
    /* POLLHUP with bytes still queued: read them first; the end of file
     * comes after them. */
    ssize_t n = read(fd, buf, room);
    if (n > 0)
        return (long)n;
    if (n == 0)
        return LINE_GONE;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return LINE_AGAIN;
    return LINE_GONE; /* ECONNRESET, EIO (pty closed), ... */
}

/* Waits until fd takes more bytes; 0 when it can, -1 when it never will.
 * A signal that asks the program to end gives up the wait: a peer that
 * stopped reading must not keep the door from ending. */
static int wait_writable(int fd)
{
    for (;;) {
        struct pollfd p = {fd, POLLOUT, 0};
        int r = poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) {
            if (sig_pending())
                return -1;
            continue;
        }
        if (r < 0 || (p.revents & POLLNVAL))
            return -1;
        if (p.revents & POLLOUT)
            return 0;
        if (p.revents & (POLLHUP | POLLERR))
            return -1;
    }
}

int line_fd_write(int fd, int is_socket, const unsigned char *buf, size_t n)
{
    while (n > 0) {
        ssize_t w = is_socket ? send(fd, buf, n, MSG_NOSIGNAL) : write(fd, buf, n);
        line_count_write();
        if (w > 0) {
            buf += w;
            n -= (size_t)w;
            continue;
        }
        if (w < 0 && errno == EINTR) {
            if (sig_pending())
                return -1;
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_writable(fd) != 0)
                return -1;
            continue;
        }
        return -1; /* EPIPE, ECONNRESET, EIO, ... */
    }
    return 0;
}

void line_fd_make_raw(int fd)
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

void line_fd_restore_terminals(void)
{
    for (int i = 0; i < fdl.nraw; i++)
        tcsetattr(fdl.raw[i].fd, TCSANOW, &fdl.raw[i].saved);
    fdl.nraw = 0;
}

/* Echoes are answered at once rather than held for the next segment. */
static void no_delay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static int valid_fd(int fd)
{
    return fcntl(fd, F_GETFL) != -1;
}

static void set_fds(int in, int out, int owned)
{
    fdl.in = in;
    fdl.out = out;
    fdl.in_sock = line_fd_is_socket(in);
    fdl.out_sock = line_fd_is_socket(out);
    fdl.owned = owned;
    fdl.serial = 0;
    if (fdl.out_sock)
        no_delay(out);
}

/* ---- operations shared by the descriptor drivers ---- */

static long fd_read(unsigned char *buf, size_t room)
{
    if (fdl.in < 0)
        return LINE_GONE;
    return line_fd_read(fdl.in, buf, room);
}

static int fd_write(const unsigned char *buf, size_t n)
{
    if (n == 0)
        return 0;
    if (fdl.out < 0)
        return -1;
    return line_fd_write(fdl.out, fdl.out_sock, buf, n);
}

static int fd_poll_fd(void)
{
    return fdl.in;
}

static void fd_close(void)
{
    line_fd_restore_terminals();
    if (fdl.serial) {
        /* HUPCL stays off so that closing the port does not drop a
         * caller who goes back to the board. */
        fdl.saved_port.c_cflag &= ~(tcflag_t)HUPCL;
        tcsetattr(fdl.in, TCSANOW, &fdl.saved_port);
    }
    if (fdl.owned && fdl.in >= 0)
        close(fdl.in);
    fdl.in = fdl.out = -1;
    fdl.owned = fdl.serial = 0;
}

/* Hang-up of a connection: the peer sees the end at once, even when the
 * board still holds a copy of the socket. A terminal gets its modes back
 * so that whatever the caller sees next is in order. */
static int fd_hangup(void)
{
    line_fd_restore_terminals();
    if (fdl.out_sock)
        shutdown(fdl.out, SHUT_RDWR);
    if (fdl.in_sock && fdl.in != fdl.out)
        shutdown(fdl.in, SHUT_RDWR);
    return 1;
}

/* ---- stdio ---- */

static int stdio_open(const char *arg)
{
    (void)arg;
    if (!valid_fd(0) || !valid_fd(1))
        return -1;
    set_fds(0, 1, 0);
    line_fd_make_raw(0);
    line_fd_make_raw(1);
    return 0;
}

const struct line_driver line_stdio_driver = {
    "stdio", stdio_open, fd_close, fd_read, fd_write, NULL, NULL, fd_hangup, NULL, fd_poll_fd, NULL,
};

/* ---- fd:N ---- */

static int inherited_open(const char *arg)
{
    int fd = line_parse_fd(arg);
    if (fd < 0 || !valid_fd(fd))
        return -1;
    set_fds(fd, fd, 0);
    line_fd_make_raw(fd);
    return 0;
}

const struct line_driver line_fd_driver = {
    "fd", inherited_open, fd_close, fd_read, fd_write, NULL, NULL, fd_hangup, NULL, fd_poll_fd, NULL,
};

/* ---- connect:HOST:PORT and connect:PATH ---- */

static int connect_unix(const char *path)
{
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof sa.sun_path)
        return -1;
    strcpy(sa.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int connect_tcp(const char *arg)
{
    char host[256];
    const char *colon = strrchr(arg, ':');
    if (!colon)
        return -1;
    size_t len = (size_t)(colon - arg);
    const char *start = arg;
    if (len >= 2 && arg[0] == '[' && colon[-1] == ']') {
        start++;
        len -= 2;
    }
    if (len == 0 || len >= sizeof host)
        return -1;
    memcpy(host, start, len);
    host[len] = '\0';

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = NULL;
    if (getaddrinfo(host, colon + 1, &hints, &list) != 0)
        return -1;
    int fd = -1;
    for (struct addrinfo *ai = list; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

static int connect_open(const char *arg)
{
    int fd = strchr(arg, '/') ? connect_unix(arg) : connect_tcp(arg);
    if (fd < 0)
        return -1;
    set_fds(fd, fd, 1);
    return 0;
}

const struct line_driver line_connect_driver = {
    "connect", connect_open, fd_close, fd_read, fd_write, NULL, NULL, fd_hangup, NULL, fd_poll_fd, NULL,
};

/* ---- serial:DEVICE ---- */

static int serial_open(const char *dev)
{
    int fd = open(dev, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return -1;
    }
    set_fds(fd, fd, 1);
    fdl.saved_port = t;
    fdl.serial = 1;
    /* Raw 8-bit bytes; the modem lines are read here (TIOCMGET) rather
     * than left to the kernel, and closing never lowers DTR by itself. */
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(tcflag_t)HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return 0;
}

/* Carrier from DCD. A device without modem lines (a pseudo-terminal)
 * has its carrier for as long as it is open. */
static int serial_carrier(void)
{
    int bits = 0;
    if (ioctl(fdl.in, TIOCMGET, &bits) != 0)
        return 1;
    return (bits & TIOCM_CD) != 0;
}

/* The kit's speed codes; every one means 8 data bits, no parity, 1 stop bit. */
static const struct {
    unsigned char code;
    speed_t speed;
} speeds[] = {
    {0x43, B300},  {0x63, B600},  {0x83, B1200},  {0xA3, B2400},
    {0xC3, B4800}, {0xE3, B9600}, {0x03, B19200}, {0x23, B38400},
};

static void serial_set_params(unsigned char code)
{
    for (const auto &s : speeds) {
        if (s.code != code)
            continue;
        struct termios t;
        if (tcgetattr(fdl.in, &t) != 0)
            return;
        cfsetispeed(&t, s.speed);
        cfsetospeed(&t, s.speed);
        t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB);
        t.c_cflag |= CS8;
        tcsetattr(fdl.in, TCSADRAIN, &t);
        return;
    }
}

static void set_dtr(int up)
{
    int bit = TIOCM_DTR;
    ioctl(fdl.in, up ? TIOCMBIS : TIOCMBIC, &bit);
}

/* Lowering DTR makes the modem drop the call; the carrier then follows DCD. */
static int serial_hangup(void)
{
    set_dtr(0);
    return 0;
}

static void serial_raise_dtr(void)
{
    set_dtr(1);
}

const struct line_driver line_serial_driver = {
    "serial", serial_open, fd_close, fd_read, fd_write, serial_carrier, serial_set_params,
    serial_hangup, serial_raise_dtr, fd_poll_fd, NULL,
};
