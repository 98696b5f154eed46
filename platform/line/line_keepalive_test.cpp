// TCP keep-alive on the caller's connection: the options on the socket,
// and, where the machine lets a test have a network of its own, a dead
// link (every packet dropped) found and ended as a lost carrier.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/line/line.h"
#include "platform/line/line_test.h"
#include "platform/seams.h"
#include "platform/program/wait.h"
#include "testing/line_memory.h"
#include "testing/process.h"
#include "testing/virtual_clock.h"

namespace {

struct keepalive {
    int on, idle, interval, count;
    unsigned user_timeout_ms;
};

keepalive options_of(int fd)
{
    // The -1 values show an option that could not be read, as distinct from 0, an option that is
    // off. getsockopt writes the size back through len, hence the fresh value before each call.
    keepalive k{-1, -1, -1, -1, 0};
    socklen_t len = sizeof(int);
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &k.on, &len);
    len = sizeof(int);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &k.idle, &len);
    len = sizeof(int);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &k.interval, &len);
    len = sizeof(int);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &k.count, &len);
    len = sizeof k.user_timeout_ms;
    getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &k.user_timeout_ms, &len);
    return k;
}

void expect_options(int fd, int idle, int interval, int count)
{
    keepalive k = options_of(fd);
    EXPECT_EQ(1, k.on);
    EXPECT_EQ(idle, k.idle);
    EXPECT_EQ(interval, k.interval);
    EXPECT_EQ(count, k.count);
    // The bound on unacknowledged bytes follows from the other three: 7, 3 and 4 give (7 + 3 * 4)
    // * 1000 = 19000 ms.
    EXPECT_EQ((unsigned)(idle + interval * count) * 1000u, k.user_timeout_ms);
}

} // namespace

/* Every way a TCP caller reaches the door: a dead line is found within
 * 60 + 10 * 5 = 110 seconds. */
TEST(LineKeepAlive, OnWithShortIntervalsForEveryTcpLine)
{
    tcp_listener l;
    ASSERT_GT(l.port, 0);
    for (const char *kind : {"connect", "fd", "telnet"}) {
        SCOPED_TRACE(kind);
        // For connect, client stays -1 and server is filled by accept below; the other kinds get
        // both ends of a ready connection, and the door is handed server's number.
        int client = -1, server = -1;
        std::string mode = l.connect_mode();
        if (std::string(kind) != "connect") {
            ASSERT_TRUE(l.pair(&client, &server));
            mode = std::string(kind) + ":" + std::to_string(server);
        }
        line_mem_reset();
        ASSERT_EQ(0, line_choose(mode.c_str()));
        ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
        int door = line_poll_fd();
        // The kernel completes the connection while it waits in the listener's queue, so line_init
        // can connect before anyone accepts.
        if (std::string(kind) == "connect")
            server = accept(l.fd, NULL, NULL);
        expect_options(door, 60, 10, 5);
        // With connect the door has a socket of its own and server is the far end; with fd and
        // telnet the door is on server itself, so the far end is client.
        EXPECT_EQ(0, options_of(server == door ? client : server).on) << "only the door's end";
        line_deinit(0);
        close(client);
        close(server);
    }
}

TEST(LineKeepAlive, SetterShortensItAndUnixSocketsHaveNone)
{
    tcp_listener l;
    line_mem_reset();
    // The options are set on the socket when it is attached, so the new values must be in place
    // before line_init; a connection already open would keep its old ones.
    line_set_keepalive(7, 3, 4);
    ASSERT_EQ(0, line_choose(l.connect_mode().c_str()));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
    expect_options(line_poll_fd(), 7, 3, 4);
    line_deinit(0);
    // Closing the line leaves these values alone, so the defaults are put back by hand.
    line_set_keepalive(60, 10, 5);

    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    ASSERT_EQ(0, line_choose(("fd:" + std::to_string(sv[0])).c_str()));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
    // SO_PROTOCOL on a Unix socket is not IPPROTO_TCP, so attaching it skips keep_alive and the
    // flag stays off.
    EXPECT_EQ(0, options_of(sv[0]).on);
    line_deinit(0);
    close(sv[0]);
    close(sv[1]);
}

namespace {

// The last three say the machine cannot run the test, which then skips; STILL_THERE and NOT_OPEN
// are failures.
enum { ENDED = 0, STILL_THERE = 3, NOT_OPEN = 4, NO_NETNS = 77, NO_NFT = 78, NFT_REFUSED = 79 };

int bring_loopback_up(void)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strcpy(ifr.ifr_name, "lo");
    int ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    // A new namespace starts with its loopback down. The flags are read first so that IFF_UP is
    // added to those already set.
    ifr.ifr_flags = (short)(ifr.ifr_flags | IFF_UP);
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

/* In a network namespace of its own (loopback only, nothing else on the
 * machine sees it): a call on TCP, then every packet dropped. With
 * keep-alive at one probe a second after a second of quiet, two
 * unanswered, the carrier is gone within a few seconds. */
int dead_link_call(void *)
{
    // A socket belongs to the namespace it was created in, so this must come before the listener
    // and the door's socket exist.
    if (unshare(CLONE_NEWNET) != 0 || !bring_loopback_up())
        return NO_NETNS;
    if (system("nft --version >/dev/null 2>&1") != 0)
        return NO_NFT;
    tcp_listener l;
    // The kernel times its probes in real seconds, so the loop below has to count real time too.
    clk_use_real();
    wt_set_hook(nullptr);
    line_mem_reset();
    line_set_keepalive(1, 1, 2);
    if (l.port == 0 || line_choose(l.connect_mode().c_str()) != 0 || line_init(0) != LINE_FOSSIL_OK)
        return NOT_OPEN;
    int peer = accept(l.fd, NULL, NULL);
    // Bytes that reach the peer prove the call worked before the link is cut, so a later loss of
    // carrier comes from the drop.
    line_tx_buf(0, "hello", 5);
    line_flush();
    char got[5];
    if (peer < 0 || read(peer, got, sizeof got) != 5)
        return NOT_OPEN;
    // With both directions dropped no FIN or reset can arrive either: unanswered probes are the
    // only sign left that the peer is gone.
    if (system("nft add table inet vox_drop && "
               "nft 'add chain inet vox_drop in { type filter hook input priority 0; policy drop; }' && "
               "nft 'add chain inet vox_drop out { type filter hook output priority 0; policy drop; }'") != 0)
        return NFT_REFUSED;
    // Loss is due after about 1 + 1 * 2 = 3 seconds; 20 leaves room for a slow machine. Each wait
    // ends after a second at the latest, so the carrier and the limit are looked at again.
    uint32_t start = clk_ticks();
    while ((line_status(0) & LINE_ST_CARRIER) && clk_ticks() - start < 20 * CLK_TICKS_SECOND)
        wt_wait(clk_ticks() + CLK_TICKS_SECOND);
    return (line_status(0) & LINE_ST_CARRIER) ? STILL_THERE : ENDED;
}

} // namespace

TEST(LineKeepAlive, DeadLinkInANetworkOfItsOwnEndsAsCarrierLoss)
{
    int r = run_bounded(dead_link_call, nullptr, 40000);
    if (r == NO_NETNS)
        GTEST_SKIP() << "no network namespace of our own here (needs root and unshare)";
    if (r == NO_NFT)
        GTEST_SKIP() << "nftables is not installed (tools/deps.sh --with-net installs it)";
    if (r == NFT_REFUSED)
        GTEST_SKIP() << "nft may not drop packets in this namespace";
    EXPECT_EQ(ENDED, r);
}
