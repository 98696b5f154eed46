/* The caller's line: mode choice, the input and transmit buffers, and the
 * FOSSIL calls, each passed to the open driver through its record. */
#include "platform/line/line.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/line/line_charset.h"
#include "platform/line/line_core.h"
#include "platform/line/line_driver.h"
#include "platform/log.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/wait_source.h"

enum { MODE_MAX = 256 };

/* How long a descriptor that had nothing to read is left unasked (on the
 * coarse clock, so in practice up to one of its steps, a few ms). */
static const int64_t RECHECK_NS = 1000000;

/* A caller who takes nothing for this long while bytes wait is gone: a
 * minute, well inside the kit's inactivity limit (200 s by default), and
 * longer than any client pauses its reading by itself. */
static const uint32_t STALL_TICKS = 1093; /* 60 s at 18.2 ticks a second */

struct line_state {
    char mode[MODE_MAX];                /* chosen mode string */
    const struct line_driver *chosen;   /* driver of that mode */
    const char *arg;                    /* inside mode, after the ':' */
    int mode_chosen;

    const struct line_driver *drv;      /* open driver, NULL when closed */
    int gone;                           /* carrier lost (sticky until deinit) */
    int held;                           /* input waits: the program has no room */

    unsigned char rx[LINE_RX_SIZE];
    size_t rx_head, rx_tail;
    int after_cr;                       /* the last byte read on a bare line was CR */
    int just_readable;                  /* the wait found input and no hang-up */
    int drained;                        /* the last read found nothing ... */
    int64_t drained_at;                 /* ... at this time (ns) */
    unsigned char tx[LINE_TX_SIZE];
    size_t tx_head, tx_len;             /* unsent bytes: tx[tx_head..tx_len) */
    int blocked;                        /* the last send found no room */
    uint32_t waiting_since;             /* tick since which the line took nothing */
    uint32_t stall_ticks = STALL_TICKS; /* no progress for this long: the caller is gone */

    uint64_t writes;
    struct line_call_counts calls;
    pid_t owner;                        /* process that opened the line */
    int exit_handler;
};

static struct line_state line;

/* ---- mode choice ---- */

int line_choose(const char *mode)
{
    if (!mode || strlen(mode) >= MODE_MAX)
        return -1;
    const char *arg = NULL;
    const struct line_driver *d = line_find_driver(mode, &arg);
    if (!d)
        return -1;
    strcpy(line.mode, mode);
    line.chosen = d;
    line.arg = arg ? line.mode + (arg - mode) : NULL;
    line.mode_chosen = 1;
    log_set_stderr_test(LOG_STDERR_LINE, line_leads_to);
    return 0;
}

int line_mode_chosen(void)
{
    return line.mode_chosen;
}

const char *line_mode(void)
{
    return line.chosen ? line.mode : "stdio";
}

int line_tells_caller(void)
{
    return line.chosen && line.chosen->read_caller;
}

int line_read_caller(int timeout_ms, struct line_caller *out, const char **why)
{
    out->client_user = out->server_user = out->terminal = out->peer = "";
    if (!line_tells_caller()) {
        *why = "the line says nothing of its caller";
        return -1;
    }
    return line.chosen->read_caller(line.arg ? line.arg : "", timeout_ms, out, why);
}

/* ---- helpers for the drivers ---- */

void line_lost(void)
{
    line.gone = 1;
}

uint64_t line_write_calls(void)
{
    return line.writes;
}

const struct line_call_counts *line_calls(void)
{
    return &line.calls;
}

void line_reset_state(void)
{
    line_deinit(0);
    int exit_handler = line.exit_handler;
    line = line_state{};
    line.exit_handler = exit_handler;
    lcs_reset();
    const struct line_driver *d;
    for (size_t i = 0; (d = line_driver_at(i)) != NULL; i++)
        if (d->reset)
            d->reset();
}

const unsigned char *line_unsent(size_t *n)
{
    *n = line.tx_len - line.tx_head;
    return line.tx + line.tx_head;
}

/* ---- input ---- */

/* The coarse clock is read from memory the kernel keeps, several times
 * cheaper than the exact one: this is asked once or twice a pass. */
static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* A door that is pouring out output (a displayed file, one supervisor
 * pass a line) asks for the line's status once a pass: asking the kernel
 * each time would spend much of the display in poll(). So while bytes
 * wait in the transmit buffer, a descriptor that had nothing to read is
 * not asked again for RECHECK_NS: a caller's byte reaches such a door a
 * few milliseconds later at most. Every flush (the wait flushes before it sleeps)
 * ends this, so a door that waits, or has sent everything, asks every
 * time. The memory line costs nothing to ask and is always asked. */
static int recently_drained(void)
{
    return line.drained && line.tx_len > line.tx_head && !line.drv->cheap_to_ask &&
           now_ns() - line.drained_at < RECHECK_NS;
}

void line_polled(int revents)
{
    if (!line.drv || line.gone)
        return;
    line.just_readable = revents == POLLIN;
    if (line.drv->input_polled)
        line.drv->input_polled(revents != 0);
}

/* A client on a line without telnet ends its lines as its terminal
 * does: CR (most), CR LF (a raw PuTTY, netcat's -C, some boards' sockets)
 * or a lone LF (plink -raw). Each is Enter, one CR, to the door: a LF
 * right after a CR is dropped, any other LF becomes CR. Returns the count
 * left of the n bytes at buf. */
static size_t fold_bare_line_ends(unsigned char *buf, size_t n)
{
    size_t out = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = buf[i];
        int dropped = b == '\n' && line.after_cr;
        line.after_cr = b == '\r';
        if (dropped)
            continue;
        buf[out++] = b == '\n' ? '\r' : b;
    }
    return out;
}

/* Reads what the driver has into the input buffer, without waiting, until
 * the buffer is full or nothing more is there. A full buffer stops the
 * reading: the kernel keeps the rest. */
static void fill_input(void)
{
    if (!line.drv || line.gone || recently_drained())
        return;
    line.drained = 0;
    int after_wait = line.just_readable;
    line.just_readable = 0;
    if (line.rx_head == line.rx_tail)
        line.rx_head = line.rx_tail = 0;
    for (int round = 0; round < 16; round++) {
        if (LINE_RX_SIZE - line.rx_tail <= LCS_HELD_MAX && line.rx_head > 0) {
            memmove(line.rx, line.rx + line.rx_head, line.rx_tail - line.rx_head);
            line.rx_tail -= line.rx_head;
            line.rx_head = 0;
        }
        /* The decoding may give back a character's bytes held from the
         * last read: room for them stays free. */
        size_t room = LINE_RX_SIZE - line.rx_tail;
        if (room <= LCS_HELD_MAX)
            return;
        size_t asked = room - LCS_HELD_MAX;
        long n = line.drv->read(line.rx + line.rx_tail, asked);
        if (n == LINE_AGAIN) {
            line.drained = 1;
            line.drained_at = now_ns();
            return;
        }
        if (n == LINE_GONE) {
            line.gone = 1;
            return;
        }
        size_t got = (size_t)n;
        if (line.drv->bare_line_ends && line.drv->bare_line_ends())
            got = fold_bare_line_ends(line.rx + line.rx_tail, got);
        line.rx_tail += lcs_receive(line.rx + line.rx_tail, got);
        /* Right after the wait found input (and no hang-up), less than
         * asked for is all the kernel had (a key is one short read):
         * asking again at once would only find nothing. */
        if (after_wait && (size_t)n < asked)
            return;
    }
}

static size_t buffered(void)
{
    return line.rx_tail - line.rx_head;
}

/* ---- output ---- */

/* Writes never block. What the line does not take waits in the transmit
 * buffer and goes out on later flushes, while the wait polls for room as
 * it polls for input. Only a door whose buffer is full waits for room
 * itself (in wait_for_room), watching for signals as the wait does. A
 * caller who takes no byte for stall_ticks while bytes wait is gone: a
 * client that stopped reading must not hold the node. */

/* 1 while bytes wait to go out, in the transmit buffer or in the driver. */
static int output_waits(void)
{
    return line.tx_len > line.tx_head || (line.drv->holds_output && line.drv->holds_output());
}

/* The carrier is gone: what waits to go out reaches nobody. */
static void lose_carrier(void)
{
    line.gone = 1;
    line.blocked = 0;
    line.tx_head = line.tx_len = 0;
}

/* Milliseconds left before waiting output means a caller who stopped
 * reading (on the tick clock, so that scripted runs see it in their own
 * time); the carrier is dropped when none are left. */
static int64_t stall_left_ms(void)
{
    if (clk_ticks() - line.waiting_since >= line.stall_ticks) {
        lose_carrier();
        return 0;
    }
    return clk_ms_until(line.waiting_since + line.stall_ticks);
}

/* One write of the driver: 1 when something moved, 0 when there was no
 * room, -1 when the carrier is gone. */
static int send_some(void)
{
    long n = line.drv->write(line.tx + line.tx_head, line.tx_len - line.tx_head);
    line.writes++;
    if (n == LINE_GONE) {
        lose_carrier();
        return -1;
    }
    if (n == LINE_AGAIN) {
        if (!line.blocked)
            line.waiting_since = clk_ticks();
        line.blocked = 1;
        return 0;
    }
    line.blocked = 0;
    line.tx_head += (size_t)n;
    if (line.tx_head == line.tx_len)
        line.tx_head = line.tx_len = 0;
    return 1;
}

/* Sends until everything is out or the line has no room. */
static void send_what_fits(void)
{
    while (!line.gone && output_waits() && send_some() > 0) {
    }
}

void line_flush(void)
{
    if (!line.drv)
        return;
    if (line.gone) {
        line.tx_head = line.tx_len = 0;
        return;
    }
    send_what_fits();
    if (line.blocked && output_waits())
        stall_left_ms();
}

/* Waits until the line has taken everything (all set) or has room in the
 * transmit buffer; 0 then, -1 when the carrier is gone or a signal asks
 * the program to end (the output is given up: the program is ending).
 * The sysop's keys that come meanwhile may end the program from inside. */
static int wait_for_room(int all)
{
    for (;;) {
        send_what_fits();
        if (line.gone)
            return -1;
        if (!output_waits() || (!all && (line.tx_head > 0 || line.tx_len < LINE_TX_SIZE)))
            return 0;
        if (sig_pending()) {
            lose_carrier();
            return -1;
        }
        int ms = line_ms_until_stall();
        int fd = line_poll_out_fd();
        if (ms < 0 || fd < 0) { /* the carrier went, or nothing can make room */
            lose_carrier();
            return -1;
        }
        /* The node socket is served meanwhile: an attached sysop sees the
         * screen and the sysop's keys act (wait_source.h). */
        struct pollfd p[2 + WT_SOURCE_FDS] = {{fd, POLLOUT, 0}, {sig_poll_fd(), POLLIN, 0}};
        int side_n = wt_side_fill(p + 2);
        int soon = side_n > 0 ? wt_side_soon_ms() : -1;
        int side_due = soon >= 0 && soon < ms;
        int r = poll(p, (nfds_t)(2 + side_n), side_due ? soon : ms);
        if (r == 0 && !side_due) { /* the whole stall went by without room */
            lose_carrier();
            return -1;
        }
        if (r < 0 && errno != EINTR) {
            lose_carrier();
            return -1;
        }
        if (r > 0 && (p[0].revents & POLLNVAL)) {
            lose_carrier();
            return -1;
        }
        wt_side_ready(p + 2, r >= 0 ? side_n : 0);
    }
}

static void queue(const unsigned char *p, size_t n)
{
    while (n > 0 && line.drv && !line.gone) {
        if (line.tx_len == LINE_TX_SIZE) {
            send_what_fits();
            if (line.tx_len == LINE_TX_SIZE && line.tx_head == 0 && wait_for_room(0) != 0)
                return;
            if (line.tx_head > 0) { /* what went out makes room at the front */
                memmove(line.tx, line.tx + line.tx_head, line.tx_len - line.tx_head);
                line.tx_len -= line.tx_head;
                line.tx_head = 0;
            }
            continue;
        }
        size_t room = LINE_TX_SIZE - line.tx_len;
        size_t take = n < room ? n : room;
        memcpy(line.tx + line.tx_len, p, take);
        line.tx_len += take;
        p += take;
        n -= take;
    }
}

void line_drop_if_stalled(void)
{
    if (line.drv && !line.gone && line.blocked && output_waits())
        lose_carrier();
}

int line_poll_out_fd(void)
{
    if (!line.drv || line.gone || !output_waits())
        return -1;
    if (line.drv->poll_out_fd)
        return line.drv->poll_out_fd();
    return line.drv->poll_fd ? line.drv->poll_fd() : -1;
}

int line_ms_until_stall(void)
{
    if (!line.drv || line.gone || !line.blocked || !output_waits())
        return -1;
    int64_t left = stall_left_ms();
    return left > INT_MAX ? INT_MAX : (int)left;
}

void line_set_stall_limit_ms(int ms)
{
    /* Whole ticks, rounded up: never shorter than asked. */
    line.stall_ticks = (uint32_t)(((int64_t)ms * 1193180 + 65536000 - 1) / 65536000);
}

/* ---- opening and closing ---- */

/* Safety net for every way out of the program that skips line_deinit. */
static void at_exit(void)
{
    if (line.drv && line.owner == getpid())
        line_deinit(0);
}

int line_init(int port)
{
    (void)port;
    line.calls.init++;
    if (line.drv)
        return LINE_FOSSIL_OK;
    const struct line_driver *d = line.chosen ? line.chosen : line_driver_at(0);
    signal(SIGPIPE, SIG_IGN);
    line.gone = 0;
    line.after_cr = 0;
    line.rx_head = line.rx_tail = 0;
    line.tx_head = line.tx_len = 0;
    errno = 0;
    if (d->open(line.arg ? line.arg : "") != 0)
        return 0; /* errno says why, when the driver knows */
    line.drv = d;
    line.owner = getpid();
    if (!line.exit_handler) {
        atexit(at_exit);
        line.exit_handler = 1;
    }
    return LINE_FOSSIL_OK;
}

void line_deinit(int port)
{
    (void)port;
    line.calls.deinit++;
    if (!line.drv)
        return;
    if (!line.gone)
        wait_for_room(1);
    line.drv->close();
    line.drv = NULL;
    line.gone = 0;
    line.held = 0;
    line.rx_head = line.rx_tail = 0;
}

int line_is_open(void)
{
    return line.drv != NULL;
}

/* ---- the FOSSIL calls ---- */

void line_set_params(int port, unsigned char code)
{
    (void)port;
    line.calls.set_params++;
    line.calls.last_params = code;
    if (line.drv && line.drv->set_params)
        line.drv->set_params(code);
}

void line_tx(int port, unsigned char b)
{
    (void)port;
    line.calls.tx++;
    lcs_send(&b, 1, queue);
}

void line_tx_buf(int port, const void *bytes, size_t n)
{
    (void)port;
    line.calls.tx += (int)n;
    lcs_send(static_cast<const unsigned char *>(bytes), n, queue);
}

unsigned char line_rx(int port)
{
    (void)port;
    line.calls.rx++;
    if (buffered() == 0)
        fill_input();
    if (buffered() == 0)
        return 0;
    return line.rx[line.rx_head++];
}

unsigned line_status(int port)
{
    (void)port;
    line.calls.status++;
    if (!line.drv)
        return 0;
    fill_input();
    if (line.blocked && !line.gone && output_waits())
        stall_left_ms();
    unsigned st = 0;
    if (buffered() > 0)
        st |= LINE_ST_DATA_READY;
    if (!line.gone && (!line.drv->carrier || line.drv->carrier()))
        st |= LINE_ST_CARRIER;
    return st;
}

void line_dtr(int port, int up)
{
    (void)port;
    if (up)
        line.calls.dtr_high++;
    else
        line.calls.dtr_low++;
    if (!line.drv)
        return;
    if (up) {
        if (line.drv->raise_dtr)
            line.drv->raise_dtr();
        return;
    }
    if (!line.gone)
        wait_for_room(1);
    if (line.drv->hangup())
        line.gone = 1;
}

void line_purge_input(int port)
{
    (void)port;
    line.calls.purge++;
    /* What the kernel already holds was received too: it goes as well,
     * within a bound so that a peer sending without pause cannot keep
     * the purge going. */
    for (int round = 0; round < 16 && line.drv && !line.gone; round++) {
        line.rx_head = line.rx_tail = 0;
        line.drained = 0;
        fill_input();
        if (buffered() == 0)
            break;
    }
    line.rx_head = line.rx_tail = 0;
    lcs_forget_input();
}

/* A line whose carrier is gone has nothing more to say: polling its
 * descriptor (readable at end of file for ever) would only spin. */
int line_poll_fd(void)
{
    if (!line.drv || line.gone || line.held || !line.drv->poll_fd)
        return -1;
    return line.drv->poll_fd();
}

void line_hold_input(int hold)
{
    line.held = hold != 0;
}

int line_carrier_loss_is_silent(void)
{
    return line.drv && !line.gone && line.drv->carrier_loss_is_silent;
}

int line_has_buffered_input(void)
{
    if (line.held)
        return 0;
    if (buffered() > 0)
        return 1;
    return line.drv && !line.gone && line.drv->has_input && line.drv->has_input();
}
