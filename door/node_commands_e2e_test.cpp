// `voxtrellan nodes` and `attach` against calls that do not play along:
// another user's fake call planted before the first real one, a call that
// does not serve its socket, and a call whose every client slot is taken.
// The built door on a socket pair, the commands as the sysop runs them.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "attach/node_socket.h"
#include "testing/planted_call.h"
#include "testing/process.h"
#include "testing/session.h"

namespace {

const std::string HEADER =
    "ID   NODE LEFT  IDLE  SYSOP  LINE         CALLER                   NODE DIRECTORY\n";

long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* One call in the session's directory, its caller at the main menu. */
struct running_call {
    door_process p;
    bool start(session &s, const std::vector<std::string> &extra = {})
    {
        s.door_sys("JOHN DOE", false, 45);
        std::vector<std::string> args = {"--line", "fd:3", "--console", "none"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(s.dir);
        return p.start(s.dir, args, LINK_SOCKET) && p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]") &&
               p.step(" ", "Make Selection:");
    }
    int leave()
    {
        p.send("X");
        return p.wait_exit();
    }
};

/* A command run to its end: exit code, standard output, standard error. */
program_run command(const session &s, const std::vector<std::string> &args, int timeout_ms = 10000)
{
    return run_program(s.dir, VOX_BINARY, args, timeout_ms);
}

/* A raw client of the call's socket: connected, hello said. */
int raw_client(const session &s, unsigned char role)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/" NW_DIR "/1" NW_SUFFIX, s.dir.c_str());
    EXPECT_EQ(0, connect(fd, (struct sockaddr *)&a, sizeof a));
    const char hello[] = {'H', 1, 0, (char)role};
    EXPECT_EQ(4, send(fd, hello, 4, MSG_NOSIGNAL));
    return fd;
}

} // namespace

TEST(NodeCommands, AnotherUsersPlantedCallIsNeitherUsedNorShown)
{
    session s;
    ASSERT_EQ(0, chmod(s.dir.c_str(), 0777)); /* a door directory she may write */
    planted_call her;
    if (!her.start(s.dir + "/" NW_DIR))
        GTEST_SKIP() << "needs root to be another user";

    /* The real call goes on without a socket, and says why in one line. */
    running_call call;
    ASSERT_TRUE(call.start(s, {"--log", s.dir + "/door.log"}));
    std::string log = s.read_file("door.log");
    EXPECT_NE(std::string::npos,
              log.find("no node socket for this call: " + s.dir + "/" NW_DIR +
                       " belongs to user 65534, not to the door's user 0\n"))
        << log;

    const std::string refusal = "voxtrellan: cannot read the node sockets of " + s.dir + "/" NW_DIR +
                                ": belongs to user 65534, not to the door's user 0\n";
    program_run nodes = command(s, {"nodes"});
    EXPECT_EQ(1, nodes.status);
    EXPECT_EQ("", nodes.out);
    EXPECT_EQ(refusal, nodes.err);
    program_run attach = command(s, {"attach", "1"});
    EXPECT_EQ(1, attach.status);
    EXPECT_EQ(refusal, attach.err);
    EXPECT_EQ(0, her.connections());
    EXPECT_EQ(10, call.leave());
}

TEST(NodeCommands, CallThatDoesNotServeItsSocketIsNamedWithinABound)
{
    session s;
    running_call call;
    ASSERT_TRUE(call.start(s));
    ASSERT_EQ(0, kill(call.p.pid, SIGSTOP));
    /* Its queue of connections filled as by earlier runs of `nodes`, so
     * that a connection is not even taken. */
    std::vector<int> queued;
    for (int i = 0; i < 64; i++) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s/" NW_DIR "/1" NW_SUFFIX, s.dir.c_str());
        if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 64u);

    long t0 = now_ms();
    program_run nodes = command(s, {"nodes"});
    long took = now_ms() - t0;
    EXPECT_EQ(0, nodes.status);
    EXPECT_EQ(HEADER +
              "1    (running, not answering within 2 s: stopped?)\n",
              nodes.out);
    EXPECT_LT(took, NC_ANSWER_MS + 3000);
    EXPECT_GE(took, NC_ANSWER_MS - 100);

    /* Told to end meanwhile, it ends at once. */
    for (const char *what : {"nodes", "attach"}) {
        SCOPED_TRACE(what);
        door_process n;
        std::vector<std::string> args = {what};
        if (args[0] == "attach")
            args.push_back("1");
        ASSERT_TRUE(n.start(s.dir, args, LINK_PIPE));
        usleep(200 * 1000);
        long t1 = now_ms();
        kill(n.pid, SIGTERM);
        n.read_all(5000);
        EXPECT_NE(-1, n.wait_exit(5000)) << "deaf to SIGTERM";
        EXPECT_LT(now_ms() - t1, 1000);
    }

    for (int fd : queued)
        close(fd);
    ASSERT_EQ(0, kill(call.p.pid, SIGCONT));
    EXPECT_EQ(10, call.leave());
}

TEST(NodeCommands, CallWithEveryClientSlotTakenIsListedAsSuch)
{
    session s;
    running_call call;
    ASSERT_TRUE(call.start(s));
    std::vector<int> sysops;
    for (int i = 0; i < NS_CLIENTS; i++)
        sysops.push_back(raw_client(s, NW_ROLE_ATTACH));
    /* Each has its first screen: each has its slot. */
    for (int fd : sysops) {
        char b[4096];
        EXPECT_GT(read(fd, b, sizeof b), 0);
    }
    program_run nodes = command(s, {"nodes"});
    EXPECT_EQ(0, nodes.status);
    EXPECT_EQ(HEADER +
              "1    (running, turned the query away: all its 8 client slots taken?)\n",
              nodes.out);
    door_process attach; /* on a terminal, as the sysop runs it */
    ASSERT_TRUE(attach.start(s.dir, {"attach", "1"}, LINK_PTY));
    attach.read_all();
    EXPECT_EQ(1, attach.wait_exit());
    EXPECT_NE(std::string::npos,
              attach.transcript.find("node 1 turned the connection away (all its 8 client slots taken?)"))
        << attach.transcript;
    for (int fd : sysops)
        close(fd);
    EXPECT_EQ(10, call.leave());
}

/* A --dir that names no directory is said so, with exit status 1; an
 * existing one where no call runs is "No calls are running" and 0. */
TEST(NodeCommands, ADoorDirectoryThatIsNotThereIsSaidSo)
{
    session s;
    s.write_file("a-file", "");
    for (const std::string &dir : {s.dir + "/missing", s.dir + "/a-file"}) {
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"nodes", "--dir", dir},
              std::vector<std::string>{"attach", "--dir", dir, "1"}}) {
            SCOPED_TRACE(args[0] + " " + dir);
            program_run r = command(s, args);
            EXPECT_EQ(1, r.status);
            EXPECT_EQ("", r.out);
            EXPECT_EQ(0u, r.err.find("voxtrellan: no door directory " + dir + ": ")) << r.err;
        }
    }
    program_run empty = command(s, {"nodes", "--dir", s.dir});
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ("No calls are running in " + s.dir + ".\n", empty.out);
}

namespace {

/* Calls of our own in the session's node directory, as many as wanted,
 * each answering a query with what it is: id i, node 100 + i, caller
 * "CALLER i", and a long connect: line for the seventh. One thread serves
 * them all. */
struct many_calls {
    std::vector<int> listening;
    std::atomic<bool> stop{false};
    std::thread server;

    many_calls(const session &s, int n)
    {
        std::string dir = s.dir + "/" NW_DIR;
        EXPECT_EQ(0, mkdir(dir.c_str(), 0700));
        for (int i = 1; i <= n; i++) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            struct sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            snprintf(a.sun_path, sizeof a.sun_path, "%s/%d" NW_SUFFIX, dir.c_str(), i);
            EXPECT_EQ(0, bind(fd, (struct sockaddr *)&a, sizeof a));
            EXPECT_EQ(0, listen(fd, 8));
            listening.push_back(fd);
        }
        server = std::thread([this] { serve(); });
    }
    ~many_calls()
    {
        stop = true;
        server.join();
        for (int fd : listening)
            close(fd);
    }
    void serve()
    {
        std::vector<struct pollfd> fds;
        for (int fd : listening)
            fds.push_back({fd, POLLIN, 0});
        while (!stop) {
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (size_t k = 0; k < fds.size(); k++) {
                if (!fds[k].revents)
                    continue;
                int c = accept(fds[k].fd, NULL, NULL);
                if (c < 0)
                    continue;
                char hello[4];
                struct pollfd h = {c, POLLIN, 0};
                if (poll(&h, 1, 1000) == 1 && read(c, hello, 4) == 4 && hello[3] == NW_ROLE_QUERY) {
                    struct nw_info info = {};
                    int i = (int)k + 1;
                    snprintf(info.id, sizeof info.id, "%d", i);
                    snprintf(info.caller, sizeof info.caller, "CALLER %d", i);
                    snprintf(info.line, sizeof info.line, "%s", i == 7 ? "connect:127.0.0.1:2323" : "telnet:3");
                    info.node = 100 + i;
                    info.minutes_left = 30;
                    static unsigned char frame[NW_HEADER + NW_INFO_MAX];
                    size_t n = nw_encode_info(&info, frame, sizeof frame);
                    send(c, frame, n, MSG_NOSIGNAL);
                }
                close(c);
            }
        }
    }
};

} // namespace

TEST(NodeCommands, EveryCallIsListedAndFoundHoweverMany)
{
    session s;
    enum { CALLS = 300 };
    many_calls calls(s, CALLS);
    program_run nodes = command(s, {"nodes"});
    EXPECT_EQ(0, nodes.status) << nodes.err;
    std::vector<std::string> rows;
    for (size_t at = 0, nl; (nl = nodes.out.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(nodes.out.substr(at, nl - at));
    ASSERT_EQ((size_t)CALLS + 1, rows.size()) << nodes.out.substr(0, 400);
    /* The line column fits the longest line, and every row lines up. */
    EXPECT_EQ("ID   NODE LEFT  IDLE  SYSOP  LINE                   CALLER                   NODE DIRECTORY",
              rows[0]);
    EXPECT_EQ("7    107  30m   0s    no     connect:127.0.0.1:2323 CALLER 7                 ", rows[7]);
    EXPECT_EQ("300  400  30m   0s    no     telnet:3               CALLER 300               ", rows[300]);

    /* attach finds the last of them by ID and by node number. */
    nc_node found;
    nc_found_by by;
    ASSERT_EQ(0, nc_find(s.dir.c_str(), "299", &found, &by, NULL, 0));
    EXPECT_EQ(NC_BY_ID, by);
    EXPECT_STREQ("CALLER 299", found.info.caller);
    ASSERT_EQ(0, nc_find(s.dir.c_str(), "399", &found, &by, NULL, 0));
    EXPECT_EQ(NC_BY_NODE_NUMBER, by);
    EXPECT_STREQ("299", found.info.id);
}
