/* The rlogin lines: a door server's caller on an RLogin connection that
 * inetd or systemd accepted and handed over, on standard I/O (rlogin) or
 * on an inherited descriptor (rlogin:N).
 *
 * The call has no drop file: the handshake tells who calls, so it is read
 * before the call starts (line_read_caller), within a time limit and a
 * bound on its length, and answered with the NUL the protocol wants.
 * Bytes the client sent after its handshake, before our answer, are the
 * caller's first input. From then on bytes pass unchanged, except for the
 * window-size messages, which are taken out of the caller's stream.
 */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/line/line.h"
#include "platform/line/line_driver.h"
#include "platform/line/line_fdio.h"
#include "platform/line/netaddr.h"
#include "platform/line/rlogin.h"
#include "platform/signals.h"

/* The handshake's time limit when the caller of line_read_caller gives
 * none. */
enum { DEFAULT_HANDSHAKE_MS = 10000 };

struct rl_line {
    int attached;
    int greeted;                /* the handshake was read and answered */
    struct rl_handshake hs;
    struct rl_filter filter;
    char peer[NA_TEXT_MAX];
    unsigned char raw[LINE_RX_SIZE];
    /* Filtered bytes the core has not taken yet: what came with the
     * handshake, or more than the core's room. */
    unsigned char cooked[(size_t)LINE_RX_SIZE + RL_HELD_MAX];
    size_t cooked_off, cooked_len;
};

static struct rl_line rl;

static void rl_reset(void)
{
    line_fdio_reset();
    rl = rl_line{};
}

static int rl_valid_arg(const char *arg)
{
    return line_fdio_parse(arg) >= 0;
}

/* The connection's descriptors: standard I/O for "", else descriptor N. */
static int attach(const char *arg)
{
    if (rl.attached)
        return 0;
    if (arg[0] == '\0') {
        if (!line_fdio_valid(0) || !line_fdio_valid(1))
            return -1;
        line_fdio_attach(0, 1, 0);
    } else if (line_fdio_attach_inherited(arg) != 0) {
        return -1;
    }
    rl.attached = 1;
    na_peer(line_fdio_in(), rl.peer, sizeof rl.peer);
    return 0;
}

static int64_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* Bytes after the handshake go through the filter into cooked. */
static void keep_input(const unsigned char *in, size_t n)
{
    rl.cooked_off = 0;
    rl.cooked_len = rl_filter_input(&rl.filter, in, n, rl.cooked);
}

/* Reads the handshake; 0 when it is complete, else -1 and *why. At most
 * RL_HANDSHAKE_MAX bytes are asked for, so nothing of the caller's input
 * is read before its end but what came in the same packet. */
static int read_handshake(int timeout_ms, const char **why)
{
    int64_t deadline = now_ms() + timeout_ms;
    rl_handshake_reset(&rl.hs);
    rl_filter_reset(&rl.filter);
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            *why = "no complete handshake in time";
            return -1;
        }
        struct pollfd p[2] = {{line_fdio_in(), POLLIN, 0}, {sig_poll_fd(), POLLIN, 0}};
        int r = poll(p, sig_poll_fd() >= 0 ? 2 : 1, (int)left);
        if (r < 0 && errno != EINTR) {
            *why = "the connection cannot be read";
            return -1;
        }
        if (sig_pending()) {
            *why = "ended by a signal during the handshake";
            return -1;
        }
        if (r <= 0)
            continue;
        long n = line_fdio_read(rl.raw, RL_HANDSHAKE_MAX);
        if (n == LINE_GONE) {
            *why = "the connection closed during the handshake";
            return -1;
        }
        if (n <= 0)
            continue;
        size_t used = 0;
        switch (rl_handshake_feed(&rl.hs, rl.raw, (size_t)n, &used)) {
        case RL_MORE:
            break;
        case RL_DONE:
            keep_input(rl.raw + used, (size_t)n - used);
            return 0;
        case RL_BAD_START:
            *why = "no RLogin handshake (the first byte is not NUL)";
            return -1;
        case RL_TOO_LONG:
            *why = "a handshake field longer than 255 bytes";
            return -1;
        }
    }
}

/* Reads and answers the handshake once; later calls give what was read. */
static int rl_read_caller(const char *arg, int timeout_ms, struct line_caller *out,
                          const char **why)
{
    *why = "";
    out->client_user = out->server_user = out->terminal = "";
    out->peer = rl.peer;
    if (!rl.greeted) {
        if (attach(arg) != 0) {
            *why = "the connection's descriptor is not open";
            return -1;
        }
        if (read_handshake(timeout_ms > 0 ? timeout_ms : DEFAULT_HANDSHAKE_MS, why) != 0)
            return -1;
        static const unsigned char nul = 0;
        if (line_fdio_write(&nul, 1) != 1) {
            *why = "the connection closed before the handshake was answered";
            return -1;
        }
        rl.greeted = 1;
    }
    out->client_user = rl.hs.client_user;
    out->server_user = rl.hs.server_user;
    out->terminal = rl.hs.terminal;
    out->peer = rl.peer;
    return 0;
}

static int rl_open(const char *arg)
{
    struct line_caller caller;
    const char *why;
    return rl_read_caller(arg, 0, &caller, &why);
}

static long rl_read(unsigned char *buf, size_t room)
{
    if (rl.cooked_off == rl.cooked_len) {
        long n = line_fdio_read(rl.raw, sizeof rl.raw);
        if (n < 0)
            return n;
        keep_input(rl.raw, (size_t)n);
    }
    size_t n = rl.cooked_len - rl.cooked_off;
    if (n > room)
        n = room;
    memcpy(buf, rl.cooked + rl.cooked_off, n);
    rl.cooked_off += n;
    return (long)n;
}

static int rl_has_input(void)
{
    return rl.cooked_off < rl.cooked_len;
}

static void rl_close(void)
{
    line_fdio_close();
    rl.attached = 0;
}

/* rlogin on standard I/O (inetd) and rlogin:N (systemd) differ only in
 * the argument. */
static constexpr struct line_driver rlogin_driver(int (*valid_arg)(const char *arg))
{
    return {
        .prefix = "rlogin",
        .valid_arg = valid_arg,
        .open = rl_open,
        .close = rl_close,
        .reset = rl_reset,
        .read = rl_read,
        .write = line_fdio_write,
        .hangup = line_fdio_hangup,
        .poll_fd = line_fdio_poll_fd,
        .input_polled = line_fdio_input_polled,
        .poll_out_fd = line_fdio_poll_out_fd,
        .has_input = rl_has_input,
        .bare_line_ends = line_ends_always_bare,
        .read_caller = rl_read_caller,
    };
}

const struct line_driver line_rlogin_stdio_driver = rlogin_driver(nullptr);
const struct line_driver line_rlogin_driver = rlogin_driver(rl_valid_arg);
