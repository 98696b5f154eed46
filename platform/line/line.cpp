/* The caller's line: mode choice, the input buffer, opening and closing,
 * and the FOSSIL calls, each passed to the open driver through its record
 * (the transmit buffer: line_output.cpp). */
#include "platform/line/line.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/line/line_charset.h"
#include "platform/line/line_core.h"
#include "platform/line/line_driver.h"
#include "platform/line/line_state.h"
#include "platform/log.h"

/* How long a descriptor that had nothing to read is left unasked (on the
 * coarse clock, so in practice up to one of its steps, a few ms). */
static const int64_t RECHECK_NS = 1000000;

struct line_state line;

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
        line_wait_for_room(1);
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
    line_ms_until_stall(); /* drops the carrier once a stall is over */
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
        line_wait_for_room(1);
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
