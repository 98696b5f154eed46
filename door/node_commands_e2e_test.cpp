// `voxtrellan nodes` and `attach` against calls that do not play along:
// another user's fake call planted before the first real one, a call that
// does not serve its socket, and a call whose every client slot is taken.
// The built door on a socket pair, the commands as the sysop runs them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/node_client.h"
#include "platform/node_dir.h"
#include "platform/node_socket.h"
#include "testing/planted_call.h"
#include "testing/process.h"
#include "testing/session.h"

namespace {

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
    EXPECT_EQ("ID   LEFT  IDLE  SYSOP  LINE         CALLER                   NODE DIRECTORY\n"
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
    EXPECT_EQ("ID   LEFT  IDLE  SYSOP  LINE         CALLER                   NODE DIRECTORY\n"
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
