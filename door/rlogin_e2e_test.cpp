// The built door as a door server: callers of other boards over RLogin,
// each connection started by systemd's socket activation (or inetd), the
// handshake saying who calls, the server file saying who may.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "attach/node_table.h"
#include "testing/fixtures.h"
#include "testing/loopback.h"
#include "testing/process.h"

using namespace booth_test;

namespace {

const char kServerFile[] = "board-name Door Net Booth\n"
                           "minutes 42\n"
                           "nodes 3\n"
                           "handshake-seconds 1\n"
                           "board SYN\n"
                           "  secret s3cret\n"
                           "  name Sync Central\n"
                           "board DP\n"
                           "  from 127.0.0.1 local\n";

const std::string kSocketActivate = "/usr/bin/systemd-socket-activate";

bool exists(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

std::string hs(const std::string &client, const std::string &server, const std::string &term)
{
    return std::string(1, '\0') + client + '\0' + server + '\0' + term + '\0';
}

/* The booth's directory: the pets poll, the server file, the log. */
struct booth {
    scratch_dir d{"rlogin"};
    booth()
    {
        d.put("kelvo.dat", poll_bytes(*pets_poll()));
        d.put("server.conf", kServerFile);
    }
    std::vector<std::string> door_args(const std::string &line) const
    {
        return {"--line", line, "--server", d.path("server.conf"), "--log", d.path("door.log")};
    }
    std::unique_ptr<poll_data> poll() const { return poll_from(d.get("kelvo.dat")); }
    std::string table() const { return d.path("rlogin-nodes.lock"); }
};

/* A connection to the port, -1 when nothing listens within five seconds. */
int connect_to(int port)
{
    for (int tries = 0; tries < 100; tries++) {
        int s = loopback_connect(port);
        if (s >= 0)
            return s;
        usleep(50000);
    }
    return -1;
}

/* A listener that starts one program per connection, as a system's
 * socket activation or inetd does; the whole group is ended with it. */
struct listener {
    pid_t pid = -1;
    int port = -1;
    ~listener()
    {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool start(const std::string &dir, const std::string &program,
               const std::vector<std::string> &args)
    {
        std::vector<std::string> store{program};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            for (int i = 3; i < 256; i++)
                close(i);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid > 0;
    }
};

/* systemd's own socket activation, each connection on descriptor 3 of a
 * door of its own (Accept=yes). */
bool socket_activate(listener &l, const booth &b)
{
    l.port = loopback_free_port();
    std::vector<std::string> args{"--listen=127.0.0.1:" + std::to_string(l.port), "--accept",
                                  "--setenv=VOXTRELLAN_SYSLOG=", VOX_BINARY};
    for (const std::string &a : b.door_args("rlogin:3"))
        args.push_back(a);
    return l.start(b.d.dir, kSocketActivate, args);
}

/* A caller's connection, read and written as door_process does. */
struct caller {
    door_process p;
    bool dial(int port, const std::string &handshake)
    {
        p.fd = connect_to(port);
        if (p.fd < 0)
            return false;
        p.send(handshake);
        return p.read_until(std::string(1, '\0'), 5000) && p.transcript[0] == '\0';
    }
};

/* Every log line that holds needle. */
int log_lines_with(const booth &b, const std::string &needle)
{
    return count_of(b.d.get("door.log"), needle);
}

TEST(RloginEndToEnd, CallersOfTwoBoardsAtOnceThroughSocketActivationVoteApart)
{
    if (!exists(kSocketActivate))
        GTEST_SKIP() << "no " << kSocketActivate << " (Debian's systemd package)";
    booth b;
    listener l;
    ASSERT_TRUE(socket_activate(l, b));
    caller syn, dp;
    /* Synchronet-style: the secret as client user; DoorParty-style: the
     * caller as client user, the tag in the server user, trusted by address. */
    ASSERT_TRUE(syn.dial(l.port, hs("s3cret", "alice", "ansi-bbs/38400")));
    ASSERT_TRUE(dp.dial(l.port, hs("alice", "[DP]alice", "xterm/115200")));
    ASSERT_TRUE(votes_for_fish(syn.p, 42));
    ASSERT_TRUE(votes_for_fish(dp.p, 42));
    EXPECT_EQ(1, nt_is_taken(b.table().c_str(), 1));
    EXPECT_EQ(1, nt_is_taken(b.table().c_str(), 2));
    /* The second voter's results count both. */
    ASSERT_TRUE(dp.p.step("C", "return to the MAIN MENU: "));
    ASSERT_TRUE(dp.p.step("1\r", "Press any key to continue..."));
    EXPECT_NE(std::string::npos, dp.p.transcript.find("  2    100%   Fish")) << show_bytes(dp.p.transcript);
    ASSERT_TRUE(dp.p.step(" ", "return to the MAIN MENU: "));
    ASSERT_TRUE(dp.p.step("\r", "Make Selection:"));
    ASSERT_TRUE(syn.p.step("X", "Returning you to Sync Central...")) << show_bytes(syn.p.transcript);
    ASSERT_TRUE(dp.p.step("X", "Returning you to Door Net Booth..."));
    syn.p.read_all(5000);
    dp.p.read_all(5000);

    auto poll = b.poll();
    EXPECT_EQ(0, poll_find_voter(poll.get(), "Alice@SYN"));
    EXPECT_EQ(1, poll_find_voter(poll.get(), "Alice@DP"));
    EXPECT_EQ(2, poll->votes[0][2]);
    EXPECT_EQ(1, log_lines_with(b, "Alice@SYN from 127.0.0.1 on node 1"));
    EXPECT_EQ(1, log_lines_with(b, "Alice@DP from 127.0.0.1 on node 2"));
}

TEST(RloginEndToEnd, AWrongSecretOrAStrangeBoardIsRefusedWithOneLineToEachSide)
{
    const char *const cases[][2] = {{"wrong", "[SYN]mallory"},
                                    {"", "mallory"},
                                    {"s3cret", "[DP]mallory"}, /* SYN's connection as DP's voter */
                                    {"mallory", "[ZZ]mallory"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " / " + c[1]);
        booth b;
        std::string before = b.d.get("kelvo.dat");
        door_process p;
        ASSERT_TRUE(p.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
        p.send(hs(c[0], c[1], "ansi-bbs/38400"));
        p.read_all(5000);
        EXPECT_EQ(std::string(1, '\0') + "This door server does not take calls from your board.\n\r",
                  p.transcript);
        EXPECT_EQ(0, p.wait_exit());
        EXPECT_EQ(1, log_lines_with(b, "refused a caller from local as \"" + std::string(c[1])));
        EXPECT_EQ(before, b.d.get("kelvo.dat"));
        EXPECT_EQ(0, nt_is_taken(b.table().c_str(), 1));
    }
}

long now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

TEST(RloginEndToEnd, AHandshakeThatNeverEndsOrRunsOnForMegabytesIsCutShort)
{
    {
        booth b; /* handshake-seconds 1 */
        door_process p;
        ASSERT_TRUE(p.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
        p.send(std::string("\0secret\0[SYN]slow", 17));
        long started = now_ms();
        EXPECT_EQ(0, p.wait_exit(5000));
        EXPECT_LT(now_ms() - started, 4000);
        EXPECT_EQ(1, log_lines_with(b, "no complete handshake in time"));
        EXPECT_EQ("", p.transcript);
    }
    {
        booth b;
        door_process p;
        ASSERT_TRUE(p.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
        /* Four megabytes of name: the door reads its bound and hangs up
         * long before the rest could be sent. */
        fcntl(p.fd, F_SETFL, O_NONBLOCK);
        std::string chunk = std::string("\0x\0", 3) + std::string(65536, 'n');
        size_t sent = 0;
        long started = now_ms();
        while (sent < (4u << 20) && now_ms() - started < 5000) {
            ssize_t n = send(p.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n > 0) {
                sent += (size_t)n;
                chunk = std::string(65536, 'n');
            } else if (errno == EAGAIN) {
                usleep(1000);
            } else {
                break; /* the door is gone */
            }
        }
        EXPECT_LT(sent, 4u << 20);
        EXPECT_EQ(0, p.wait_exit(5000));
        EXPECT_EQ(1, log_lines_with(b, "a handshake field longer than 255 bytes"));
    }
}

TEST(RloginEndToEnd, AHangUpMidCallKeepsTheVote)
{
    booth b;
    door_process p;
    ASSERT_TRUE(p.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
    p.send(hs("s3cret", "[SYN]bob", "ansi-bbs/38400"));
    ASSERT_TRUE(votes_for_fish(p, 42));
    close(p.fd);
    p.fd = -1;
    EXPECT_EQ(1, p.wait_exit());
    auto poll = b.poll();
    EXPECT_EQ(0, poll_find_voter(poll.get(), "Bob@SYN"));
    EXPECT_EQ(1, poll->votes[0][2]);
    EXPECT_EQ(0, nt_is_taken(b.table().c_str(), 1));
}

/* RLogin carries no telnet: a client that sends CR LF (or a lone LF) for
 * Enter gives one Enter, so the LF never dismisses the tally. */
TEST(RloginEndToEnd, EnterAsCrLfOrLfIsOneKey)
{
    booth b;
    door_process p;
    ASSERT_TRUE(p.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
    p.send(hs("s3cret", "[SYN]dave", "ansi-bbs/38400"));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    ASSERT_TRUE(p.step(" ", "Make Selection:"));
    ASSERT_TRUE(p.step("V", "return to the MAIN MENU: "));
    ASSERT_TRUE(p.step("1\r\n", "or [ENTER] to Skip: "));
    ASSERT_TRUE(p.step("3\n", "Press any key to continue..."));
    p.read_all(300);
    EXPECT_EQ(std::string::npos, p.transcript.find("return to the MAIN MENU: "))
        << "the tally was dismissed: " << show_bytes(p.transcript);
    ASSERT_TRUE(p.step(" ", "return to the MAIN MENU: "));
    ASSERT_TRUE(p.step("\r\n", "Make Selection:"));
    ASSERT_TRUE(p.step("X", "Returning you to Sync Central..."));
    p.read_all(5000);
    EXPECT_EQ(10, p.wait_exit());
}

TEST(RloginEndToEnd, AKilledCallsNodeIsTheNextCallers)
{
    booth b;
    door_process first, second, third;
    for (door_process *p : {&first, &second}) {
        ASSERT_TRUE(p->start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
        p->send(hs("s3cret", "carol", "ansi-bbs/38400"));
        ASSERT_TRUE(p->read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    }
    EXPECT_EQ(1, nt_is_taken(b.table().c_str(), 1));
    EXPECT_EQ(1, nt_is_taken(b.table().c_str(), 2));
    ASSERT_EQ(0, kill(first.pid, SIGKILL));
    EXPECT_EQ(-1, first.wait_exit());
    EXPECT_EQ(0, nt_is_taken(b.table().c_str(), 1));

    ASSERT_TRUE(third.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
    third.send(hs("s3cret", "dave", "ansi-bbs/38400"));
    ASSERT_TRUE(third.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    EXPECT_EQ(1, log_lines_with(b, "Dave@SYN from local on node 1"));

    /* With every node taken the next caller is told so. */
    door_process fourth, fifth;
    ASSERT_TRUE(fourth.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
    fourth.send(hs("s3cret", "erin", "ansi-bbs/38400"));
    ASSERT_TRUE(fourth.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
    ASSERT_TRUE(fifth.start(b.d.dir, b.door_args("rlogin:3"), LINK_SOCKET));
    fifth.send(hs("s3cret", "frank", "ansi-bbs/38400"));
    fifth.read_all(5000);
    EXPECT_EQ(std::string(1, '\0') + "Every node of this door server is busy: please call again later.\n\r",
              fifth.transcript);
    EXPECT_EQ(0, fifth.wait_exit());
}

TEST(RloginClients, DebiansRloginCarriesTheSecretAsItsClientUser)
{
    if (!exists(kSocketActivate) || !exists("/usr/bin/netkit-rlogin"))
        GTEST_SKIP() << "needs " << kSocketActivate << " (systemd) and rlogin (rsh-client)";
    booth b;
    listener l;
    ASSERT_TRUE(socket_activate(l, b));
    /* -i: the client user, which carries the board's secret. */
    door_process c;
    ASSERT_TRUE(c.start(b.d.dir,
                        {"-8", "-E", "-i", "s3cret", "-l", "grace", "-p", std::to_string(l.port),
                         "127.0.0.1"},
                        LINK_PTY, "/usr/bin/netkit-rlogin"));
    /* The client puts its terminal in raw mode once connected: keys typed
     * before would wait in the terminal for a line end. */
    bool raw = false;
    for (int i = 0; i < 500 && !raw; i++) {
        termios t;
        raw = tcgetattr(c.fd, &t) == 0 && !(t.c_lflag & ICANON);
        if (!raw)
            usleep(10000);
    }
    ASSERT_TRUE(raw);
    ASSERT_TRUE(votes_for_fish(c, 42));
    ASSERT_TRUE(c.step("X", "Returning you to Sync Central..."));
    c.wait_exit();
    auto poll = b.poll();
    EXPECT_EQ(0, poll_find_voter(poll.get(), "Grace@SYN"));
    EXPECT_EQ(1, poll->votes[0][2]);
}

/* PuTTY's plink as a caller of a board trusted by address (its client user
 * is the local account, so it carries no secret): the tag in the server
 * user. Its standard input is no terminal here, so it sends each key as it
 * comes, as it does under a board that runs it on a pipe. */
TEST(RloginClients, PuttysPlinkIsACallerOfABoardTrustedByAddress)
{
    if (!exists(kSocketActivate) || !exists("/usr/bin/plink"))
        GTEST_SKIP() << "needs " << kSocketActivate << " and /usr/bin/plink (putty-tools)";
    booth b;
    listener l;
    ASSERT_TRUE(socket_activate(l, b));
    int probe = connect_to(l.port); /* until it listens; that door ends with the probe */
    ASSERT_GE(probe, 0);
    close(probe);
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    door_process c;
    std::string port = std::to_string(l.port);
    c.pid = fork();
    if (c.pid == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execl("/usr/bin/plink", "plink", "-rlogin", "-batch", "-P", port.c_str(), "-l", "[DP]heidi",
              "127.0.0.1", (char *)nullptr);
        _exit(127);
    }
    close(pair[1]);
    c.fd = pair[0];
    ASSERT_TRUE(votes_for_fish(c, 42));
    ASSERT_TRUE(c.step("X", "Returning you to Door Net Booth..."));
    auto poll = b.poll();
    for (int i = 0; i < 100 && poll_find_voter(poll.get(), "Heidi@DP") < 0; i++) {
        usleep(20000);
        poll = b.poll();
    }
    EXPECT_EQ(0, poll_find_voter(poll.get(), "Heidi@DP"));
    EXPECT_EQ(1, poll->votes[0][2]);
}

TEST(RloginInetd, XinetdStartsTheDoorWithTheCallerOnStandardIo)
{
    if (!exists("/usr/sbin/xinetd"))
        GTEST_SKIP() << "no /usr/sbin/xinetd (Debian's xinetd package)";
    booth b;
    listener l;
    l.port = loopback_free_port();
    /* inetd starts its servers in /: env -C gives the door the booth's
     * directory, where the poll is. */
    std::string args = " -C " + b.d.dir + " " VOX_BINARY;
    for (const std::string &a : b.door_args("rlogin"))
        args += " " + a;
    b.d.put("xinetd.conf", "service voxtrellan-rlogin\n"
                           "{\n"
                           "  type = UNLISTED\n"
                           "  port = " + std::to_string(l.port) + "\n"
                           "  bind = 127.0.0.1\n"
                           "  socket_type = stream\n"
                           "  protocol = tcp\n"
                           "  wait = no\n"
                           "  user = root\n"
                           "  server = /usr/bin/env\n"
                           "  server_args =" + args + "\n"
                           "  env = VOXTRELLAN_SYSLOG=\n"
                           "}\n");
    ASSERT_TRUE(l.start(b.d.dir, "/usr/sbin/xinetd",
                        {"-dontfork", "-f", b.d.path("xinetd.conf"), "-pidfile",
                         b.d.path("xinetd.pid")}));
    caller c;
    ASSERT_TRUE(c.dial(l.port, hs("ivan", "[DP]ivan", "ansi-bbs/38400")));
    ASSERT_TRUE(votes_for_fish(c.p, 42));
    ASSERT_TRUE(c.p.step("X", "Returning you to Door Net Booth..."));
    c.p.read_all(5000);
    auto poll = b.poll();
    EXPECT_EQ(0, poll_find_voter(poll.get(), "Ivan@DP"));
    EXPECT_EQ(1, poll->votes[0][2]);
}

} // namespace
