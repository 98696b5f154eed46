/* The telnet lines on an inherited descriptor, on the filter of
 * line_telnet.h.
 *
 * telnet:N speaks telnet: it offers to echo and to suppress go-ahead,
 * answers the peer's requests, and doubles 0xFF out. telnet-passive:N is
 * for a connection on which the board may do the telnet itself (a
 * DOOR32.SYS comm type 2 handle): it sends no negotiation of its own and
 * answers none, removes whatever commands arrive, and doubles 0xFF out
 * only once the peer has shown that it speaks telnet by sending one.
 */
#include <string.h>

#include "platform/line/line_driver.h"
#include "platform/line/line_fdio.h"
#include "platform/line/line_telnet.h"

struct tn_line {
    unsigned char raw[LINE_RX_SIZE];
    /* A whole transmit buffer, every byte doubled, behind the replies:
     * one flush is one write. What the descriptor has not yet taken waits
     * here, from wire_off to wire_len, and goes first. */
    unsigned char wire[LINE_TN_REPLY_MAX + 2 * LINE_TX_SIZE];
    size_t wire_off, wire_len;
};

static struct tn_line tnl;

/* The descriptors, the wire and the filter as at load. */
static void tn_line_reset(void)
{
    line_fdio_reset();
    tnl.wire_off = tnl.wire_len = 0;
    line_tn_reset();
}

static int tn_valid_arg(const char *arg)
{
    return line_fdio_parse(arg) >= 0;
}

/* The inherited connection with the filter fresh, then start_telnet:
 * our offer, or waiting passively for the peer's. */
static int open_with(const char *arg, void (*start_telnet)(void))
{
    if (line_fdio_attach_inherited(arg) != 0)
        return -1;
    tnl.wire_off = tnl.wire_len = 0;
    line_tn_reset();
    start_telnet();
    return 0;
}

static int tn_open(const char *arg)
{
    return open_with(arg, line_tn_offer);
}

static int passive_open(const char *arg)
{
    return open_with(arg, line_tn_set_passive);
}

static long tn_read(unsigned char *buf, size_t room)
{
    long n = line_fdio_read(tnl.raw, room < sizeof tnl.raw ? room : sizeof tnl.raw);
    if (n < 0)
        return n;
    return (long)line_tn_input(tnl.raw, (size_t)n, buf);
}

/* Sends what waits on the wire; when nothing does, the queued answers and
 * then the bytes, 0xFF doubled where the peer speaks telnet. */
static long tn_write(const unsigned char *buf, size_t n)
{
    size_t taken = 0;
    if (tnl.wire_off == tnl.wire_len) {
        size_t len = line_tn_take_replies(tnl.wire, LINE_TN_REPLY_MAX);
        taken = (sizeof tnl.wire - len) / 2;
        if (taken > n)
            taken = n;
        if (line_tn_doubles_iac()) {
            len += line_tn_escape(buf, taken, tnl.wire + len);
        } else {
            memcpy(tnl.wire + len, buf, taken);
            len += taken;
        }
        tnl.wire_off = 0;
        tnl.wire_len = len;
        if (len == 0)
            return 0;
    }
    long w = line_fdio_write(tnl.wire + tnl.wire_off, tnl.wire_len - tnl.wire_off);
    if (w == LINE_GONE)
        return LINE_GONE;
    if (w == LINE_AGAIN && taken == 0)
        return LINE_AGAIN;
    if (w > 0)
        tnl.wire_off += (size_t)w;
    return (long)taken;
}

static int tn_holds_output(void)
{
    return tnl.wire_off < tnl.wire_len || line_tn_replies_waiting();
}

/* telnet:N and telnet-passive:N differ in how the line opens and in
 * its line ends. */
static constexpr struct line_driver telnet_driver(const char *prefix, int (*open)(const char *arg),
                                                  int (*bare_line_ends)(void))
{
    return {
        .prefix = prefix,
        .valid_arg = tn_valid_arg,
        .open = open,
        .close = line_fdio_close,
        .reset = tn_line_reset,
        .read = tn_read,
        .write = tn_write,
        .holds_output = tn_holds_output,
        .hangup = line_fdio_hangup,
        .poll_fd = line_fdio_poll_fd,
        .input_polled = line_fdio_input_polled,
        .poll_out_fd = line_fdio_poll_out_fd,
        .bare_line_ends = bare_line_ends,
    };
}

const struct line_driver line_telnet_driver = telnet_driver("telnet", tn_open, nullptr);

/* Until the peer speaks telnet, its line ends come as its terminal sends
 * them. */
static int passive_bare_line_ends(void)
{
    return !line_tn_peer_speaks_telnet();
}

const struct line_driver line_telnet_passive_driver =
    telnet_driver("telnet-passive", passive_open, passive_bare_line_ends);
