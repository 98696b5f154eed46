// A caller who stops reading, a signal while output waits for room, and
// a slow reader who must get every byte in order: the line never blocks
// the door for longer than its stall limit, and gives up at once when a
// signal asks the program to end. Whatever could hang runs in a child
// that is killed after a bound, so a hang fails the test instead of the
// run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/line/line.h"
#include "platform/console/keyboard.h"
#include "platform/line/line_test.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/program/wait.h"
#include "testing/line_memory.h"
#include "testing/process.h"
#include "testing/virtual_clock.h"

namespace {

/* A socket pair with small buffers, so that a peer who never reads makes
 * the door's sends refuse within a few kilobytes. */
struct tight_pair : socket_pair {
    tight_pair()
    {
        int small = 4096;
        setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
};

/* The caller floods the door with keys from peer until the door's end
 * takes no more, or 256 KiB went (a TCP buffer grows far beyond that). */
void flood_keys(int peer)
{
    std::string keys(4096, 'k');
    for (int i = 0; i < 64 && send(peer, keys.data(), keys.size(), MSG_DONTWAIT) > 0; i++) {
    }
}

/* Fills the door's outgoing socket buffer directly, so that the next
 * byte the line sends finds no room: until it has had no room for 200 ms
 * (on TCP, what is refused at first may still move to the caller's
 * system while its window is open). */
void fill_door_side(int door)
{
    std::string junk(4096, 'j');
    struct pollfd room = {door, POLLOUT, 0};
    do {
        while (send(door, junk.data(), junk.size(), MSG_DONTWAIT) > 0) {
        }
    } while (poll(&room, 1, 200) > 0);
}

/* From a released line that remembers nothing (the default stall limit),
 * on the real clock, with the real wait and no signal noted. */
bool open_line(const std::string &mode)
{
    clk_use_real();
    wt_set_hook(nullptr);
    sig_clear();
    line_mem_reset();
    return line_choose(mode.c_str()) == 0 && line_init(0) == LINE_FOSSIL_OK;
}

int carrier(void)
{
    return (line_status(0) & LINE_ST_CARRIER) != 0;
}

/* Codes the children exit with. */
enum { ENDED = 0, NOT_OPEN = 2, STILL_THERE = 3, NO_SIGNAL = 4, QUEUED_TOO_MUCH = 5 };

struct stall_case {
    const char *name;
    const char *kind;
    bool tcp;  /* a TCP connection on the loopback; else a socket pair */
    bool busy; /* the door sends into a full buffer; else it waits at a prompt */
};

void PrintTo(const stall_case &c, std::ostream *os)
{
    *os << c.name;
}

/* What a TCP socket of the door may hold unsent for a caller who reads
 * nothing: the line's bound, and one loopback segment that may slip in. */
const int TCP_UNSENT_MOST = 16384 + 65536;

/* The caller's end, open in the child for the line of the case: the
 * door's line is open on the other end of it once this is made. */
struct stalled_caller {
    tight_pair pair;
    tcp_listener listener;
    int peer = -1, accepted = -1;
    bool open = false;
    explicit stalled_caller(const stall_case &c)
    {
        listener.fix_caller_buffer(65536);
        std::string mode = pair.mode(c.kind);
        if (c.tcp && std::string(c.kind) == "connect") {
            mode = listener.connect_mode();
        } else if (c.tcp) {
            if (!listener.pair(&peer, &accepted))
                return;
            mode = std::string(c.kind) + ":" + std::to_string(accepted);
        }
        open = open_line(mode);
        if (c.tcp && peer < 0)
            peer = accept(listener.fd, NULL, NULL);
        if (!c.tcp)
            peer = pair.peer;
        open = open && peer >= 0;
    }
};

/* The door side of a stalled call: ends when the line says the carrier is
 * gone. Sending 64 MiB cannot succeed with a peer that never reads; on
 * TCP the kernel holds no more than a bounded backlog meanwhile. */
int stalled_call(void *arg)
{
    const stall_case &c = *static_cast<const stall_case *>(arg);
    stalled_caller caller(c);
    if (!caller.open)
        return NOT_OPEN;
    flood_keys(caller.peer);
    int door = line_poll_fd();
    line_set_stall_limit_ms(300);
    std::string chunk(1024, 'o');
    if (c.busy) {
        for (int i = 0; i < 65536 && carrier(); i++)
            line_tx_buf(0, chunk.data(), chunk.size());
    } else {
        fill_door_side(door);
        line_tx_buf(0, chunk.data(), chunk.size());
        /* The prompt's loop as the kit runs it: take the keys, then wait
         * for more, for 11 s, so that only the stall ends the call sooner.
         * Output that the caller's system still took (on TCP its window
         * may open again a little) is followed by more, as a prompt shown
         * again: the door always has output waiting. */
        uint32_t start = clk_ticks();
        while (carrier() && clk_ticks() - start < 200) {
            while (line_status(0) & LINE_ST_DATA_READY)
                line_rx(0);
            if (line_poll_out_fd() < 0)
                line_tx_buf(0, chunk.data(), chunk.size());
            wt_wait(clk_ticks() + 2);
        }
    }
    if (carrier())
        return STILL_THERE;
    int unsent = 0;
    if (c.tcp && (ioctl(door, SIOCOUTQNSD, &unsent) != 0 || unsent > TCP_UNSENT_MOST))
        return QUEUED_TOO_MUCH;
    line_deinit(0); /* gives up what waits at once: the carrier is gone */
    return ENDED;
}

} // namespace

/* A caller on a socket pair, or on TCP whose send buffer would grow for
 * minutes: either way the call ends by the same stall limit. */
class StalledReader : public ::testing::TestWithParam<stall_case> {};

TEST_P(StalledReader, EndsAsCarrierLossWithinTheStallLimit)
{
    stall_case c = GetParam();
    EXPECT_EQ(ENDED, run_bounded(stalled_call, &c, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StalledReader,
    ::testing::Values(stall_case{"FdBusy", "fd", false, true},
                      stall_case{"FdAtAPrompt", "fd", false, false},
                      stall_case{"TelnetBusy", "telnet", false, true},
                      stall_case{"TelnetAtAPrompt", "telnet", false, false},
                      stall_case{"TcpConnectBusy", "connect", true, true},
                      stall_case{"TcpConnectAtAPrompt", "connect", true, false},
                      stall_case{"TcpFdBusy", "fd", true, true},
                      stall_case{"TcpTelnetAtAPrompt", "telnet", true, false}),
    [](const ::testing::TestParamInfo<stall_case> &i) { return i.param.name; });

namespace {

int unsent_bound(int fd)
{
    int bound = -1;
    socklen_t len = sizeof bound;
    getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, &len);
    return bound;
}

} // namespace

/* The bound is the door's while the call runs; an inherited socket is the
 * board's again after it, with the bound the board had set (or none). */
TEST(StalledReaderBound, SetForTheCallAndTheBoardsOwnGivenBack)
{
    tcp_listener l;
    for (int boards : {0, 123456}) {
        SCOPED_TRACE(boards);
        int client = -1, server = -1;
        ASSERT_TRUE(l.pair(&client, &server));
        if (boards)
            setsockopt(server, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &boards, sizeof boards);
        ASSERT_TRUE(open_line("telnet:" + std::to_string(server)));
        EXPECT_EQ(16384, unsent_bound(server));
        line_deinit(0);
        EXPECT_EQ(boards, unsent_bound(server));
        close(client);
        close(server);
    }
}

namespace {

struct signal_case {
    const char *name;
    bool before; /* the signal came before the write; else while it waits */
};

void PrintTo(const signal_case &c, std::ostream *os)
{
    *os << c.name;
}

/* The door sends into a peer that never reads, with the default stall
 * limit of a minute: only the signal can end the write within the bound.
 * The first sends go out in part, then the line has no room. */
int write_meets_signal(void *arg)
{
    const auto &c = *static_cast<const signal_case *>(arg);
    tight_pair p;
    if (!open_line(p.mode()))
        return NOT_OPEN;
    sig_install();
    std::thread sender;
    if (c.before)
        raise(SIGTERM);
    else
        sender = std::thread([] {
            usleep(200000);
            kill(getpid(), SIGTERM);
        });
    std::string big(1 << 20, 'b');
    line_tx_buf(0, big.data(), big.size());
    int lost = !carrier();
    if (sender.joinable())
        sender.join();
    line_deinit(0);
    if (sig_pending() != SIGTERM)
        return NO_SIGNAL;
    return lost ? ENDED : STILL_THERE;
}

} // namespace

class SignalWhileOutputWaits : public ::testing::TestWithParam<signal_case> {};

TEST_P(SignalWhileOutputWaits, EndsTheWriteAndTheCall)
{
    signal_case c = GetParam();
    EXPECT_EQ(ENDED, run_bounded(write_meets_signal, &c, 10000));
}

INSTANTIATE_TEST_SUITE_P(Ways, SignalWhileOutputWaits,
                         ::testing::Values(signal_case{"PendingBeforeThePartialSend", true},
                                           signal_case{"ArrivingWhileItWaits", false}),
                         [](const ::testing::TestParamInfo<signal_case> &i) {
                             return i.param.name;
                         });

namespace {

/* What the telnet line puts on the wire for data: its offer first, then
 * every 0xFF doubled. */
std::string telnet_wire(const std::string &data)
{
    std::string out = "\xff\xfb\x01\xff\xfb\x03";
    for (char ch : data) {
        out += ch;
        if (ch == '\xff')
            out += ch;
    }
    return out;
}

} // namespace

/* A reader slower than the door: the door runs into a full buffer again
 * and again, in sends and in waits, and the caller still gets every byte
 * once and in order; the stall limit never strikes a reader who takes
 * something. */
TEST(SlowReader, GetsEveryByteInOrder)
{
    for (const char *kind : {"fd", "telnet"}) {
        SCOPED_TRACE(kind);
        tight_pair p;
        ASSERT_TRUE(open_line(p.mode(kind)));
        line_set_stall_limit_ms(2000);
        std::string sent;
        for (int i = 0; i < 300000; i++)
            sent += (char)((i * 131) ^ (i >> 9));
        std::string wire = std::string(kind) == "telnet" ? telnet_wire(sent) : sent;

        std::string got;
        std::thread reader([&] {
            char buf[700];
            while (got.size() < wire.size()) {
                ssize_t n = read(p.peer, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, (size_t)n);
                usleep(200);
            }
        });
        size_t at = 0;
        for (int round = 0; at < sent.size(); round++) {
            size_t n = std::min(sent.size() - at, (size_t)(1 + (round * 977) % 5000));
            if (round % 3 == 0) {
                for (size_t i = 0; i < n; i++)
                    line_tx(0, (unsigned char)sent[at + i]);
            } else {
                line_tx_buf(0, sent.data() + at, n);
            }
            at += n;
            if (round % 7 == 0)
                wt_wait(clk_ticks() + 1);
        }
        EXPECT_TRUE(carrier());
        line_deinit(0); /* waits until the reader has taken the rest */
        reader.join();
        EXPECT_EQ(wire.size(), got.size());
        EXPECT_TRUE(wire == got) << "the bytes differ";
    }
}

namespace {

/* The node socket's stand-in: a pipe the test writes to while output
 * waits, each byte a sysop's Alt+H; the keys hook ends the child as the
 * kit's hang-up ends the call. */
struct side_state {
    int pipe_fds[2] = {-1, -1};
    int turns = 0; /* waits that asked the source first */
};
side_state side;

const struct wt_source side_source = {
    .before = [] { side.turns++; },
    .fill =
        [](struct pollfd *fds, int room) {
            if (room < 1)
                return 0;
            fds[0] = {side.pipe_fds[0], POLLIN, 0};
            return 1;
        },
    .ready =
        [](const struct pollfd *fds, int n) {
            char b;
            if (n > 0 && (fds[0].revents & POLLIN) && read(side.pipe_fds[0], &b, 1) == 1)
                kbd_push(KBD_ALT_H);
        },
    .soon_ms = nullptr,
};

enum { HUNG_UP = 5 };

/* With the default stall limit of a minute, only the sysop's key can end
 * this write within the test's bound. */
int sysop_key_while_output_waits(void *)
{
    tight_pair p;
    if (!open_line(p.mode()) || pipe(side.pipe_fds) != 0)
        return NOT_OPEN;
    kbd_flush();
    wt_set_source(&side_source);
    wt_set_side_keys([] {
        if (kbd_hit() && kbd_get() == KBD_ALT_H && side.turns > 0)
            _exit(HUNG_UP);
    });
    std::thread sysop([] {
        usleep(200000);
        if (write(side.pipe_fds[1], "h", 1) != 1)
            _exit(NOT_OPEN);
    });
    std::string big(1 << 20, 'b');
    line_tx_buf(0, big.data(), big.size());
    sysop.join();
    return STILL_THERE;
}

} // namespace

/* Output waiting for room serves the node socket: the sysop's key that
 * comes through it reaches the kit's hook while the write still waits. */
TEST(SysopWhileOutputWaits, KeyFromTheSourceReachesTheKitAtOnce)
{
    EXPECT_EQ(HUNG_UP, run_bounded(sysop_key_while_output_waits, nullptr, 10000));
}
