/* Clients the node socket must withstand while the call goes on: those
 * that break the protocol, flood it with keys, never read, say nothing or
 * stall, and another user's. */
#include "attach/node_socket.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "attach/node_dir.h"
#include "attach/node_socket_seams.h"
#include "attach/node_socket_test.h"
#include "attach/node_wire.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "testing/process.h"

TEST(NodeSocket, ClientsThatBreakTheProtocolAreDroppedAndTheCallGoesOn)
{
    struct row {
        const char *name;
        std::string bytes;
    };
    std::string random_bytes;
    srand(17);
    for (int i = 0; i < 4096; i++)
        random_bytes += (char)(rand() & 0xFF);
    const row rows[] = {
        {"random bytes", random_bytes},
        {"a key before the hello", std::string{'K', 2, 0, 0x61, 0x1E}},
        {"a hello of no role", std::string{'H', 1, 0, 'Z'}},
        {"a huge message", std::string{'K', '\xFF', '\xFF'} + std::string(60000, 'x')},
        {"a second hello", std::string{'H', 1, 0, 'A', 'H', 1, 0, 'A'}},
        {"a key of the wrong length", std::string{'H', 1, 0, 'A', 'K', 1, 0, 'a'}},
        {"a frame the call sends", std::string{'H', 1, 0, 'A', 'E', 1, 0, 0}},
    };
    door_dir d;
    ASSERT_EQ(1, ns_start());
    client keeper(NW_ROLE_ATTACH);
    keeper.pump(50);
    keeper.frames();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        client c;
        struct sockaddr_un a;
        socklen_t len;
        int dfd = nw_open_dir(NULL, 0, NULL, 0);
        ASSERT_EQ(0, nw_address(dfd, "1" NW_SUFFIX, &a, &len));
        c.fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(0, connect(c.fd, (struct sockaddr *)&a, len));
        close(dfd);
        c.pump(20);
        send(c.fd, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        c.pump(300);
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(0, kbd_hit());
    }
    /* The sysop who kept to the protocol is still served. */
    EXPECT_EQ(1, ns_sysops());
    scr_write("still here", 10);
    keeper.pump(100);
    std::vector<frame> f = keeper.frames();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ("still here", row_text(keeper.screen, 1));
}

TEST(NodeSocket, FloodOfKeysFillsTheQueueAndNoMore)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    client c(NW_ROLE_ATTACH);
    std::string flood;
    for (int i = 0; i < 5000; i++)
        flood += std::string{'K', 2, 0, 'a', 0x1E};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        c.send_bytes(flood);
        written = true;
    });
    int total = 0;
    /* Every turn takes a bounded share, so the flood is taken in turns
     * and never fills the queue past its size. */
    for (int after = 0; after < 20;) {
        ns_service(5);
        int n = 0;
        while (kbd_hit() && kbd_get() == kbd_code_for_char('a'))
            n++;
        EXPECT_LE(n, (int)KBD_QUEUE);
        total += n;
        if (written)
            after++;
    }
    writer.join();
    EXPECT_GT(total, 0);
    EXPECT_LE(total, 5000);
    EXPECT_EQ(1, ns_sysops()); /* keys are no fault */
}

TEST(NodeSocket, ClientThatNeverReadsNeverHoldsTheCallUp)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    client lazy(NW_ROLE_ATTACH);
    client reader(NW_ROLE_ATTACH);
    /* Thousands of changes, each with a wait between: the lazy client's
     * backlog is bounded by the kernel's buffer and one queued screen. */
    for (int i = 0; i < 3000; i++) {
        char line[16];
        int n = snprintf(line, sizeof line, "%d\r\n", i);
        scr_write(line, n);
        ns_service(0);
        char buf[65536];
        while (recv(reader.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
    int queued = 0;
    ASSERT_EQ(0, ioctl(lazy.fd, FIONREAD, &queued));
    EXPECT_LT(queued, 4 * 32768 + NS_OUT_ROOM);
    /* The reader is current: it gets the last screen. */
    reader.got.clear();
    scr_write("last", 4);
    reader.pump(100);
    std::vector<frame> f = reader.frames();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ("last", row_text(reader.screen, 25));
    EXPECT_EQ(2, ns_sysops());
}

TEST(NodeSocket, SilentAndStalledClientsGoOnceThePatienceIsOver)
{
    door_dir d;
    ns_set_patience(200);
    ASSERT_EQ(1, ns_start());
    client silent; /* connects, says nothing */
    silent.fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a;
    socklen_t len;
    int dfd = nw_open_dir(NULL, 0, NULL, 0);
    ASSERT_EQ(0, nw_address(dfd, "1" NW_SUFFIX, &a, &len));
    ASSERT_EQ(0, connect(silent.fd, (struct sockaddr *)&a, len));
    close(dfd);
    client stalled(NW_ROLE_ATTACH); /* attaches, never reads */
    int small = 4096;
    setsockopt(stalled.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    client reader(NW_ROLE_ATTACH);
    char b[65536];
    for (int i = 0; i < 400; i++) {
        char line[16];
        scr_write(line, snprintf(line, sizeof line, "%d\r\n", i));
        ns_service(0);
        while (recv(reader.fd, b, sizeof b, MSG_DONTWAIT) > 0) {
        }
    }
    /* All still there: the patience is not over. */
    EXPECT_EQ(2, ns_sysops());
    EXPECT_EQ(-1, recv(silent.fd, b, sizeof b, MSG_DONTWAIT));
    usleep(300000);
    silent.pump(20);
    EXPECT_TRUE(silent.closed);
    EXPECT_EQ(1, ns_sysops()); /* the reader stays */
    while (recv(stalled.fd, b, sizeof b, MSG_DONTWAIT) > 0) {
    }
    EXPECT_EQ(0, recv(stalled.fd, b, sizeof b, MSG_DONTWAIT));
    ns_set_patience(0);
}

namespace {
/* Connects as user 65534 while the file-system checks still see root, so
 * that only the peer check can turn the client away; 0 when refused
 * without a byte, 1 when served, 2 when the connection failed. */
int connect_as_other_user(void *arg)
{
    const std::string &path = *(const std::string *)arg;
    if (setegid(65534) != 0 || seteuid(65534) != 0)
        return 3;
    setfsuid(0);
    setfsgid(0);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0)
        return 2;
    std::string hello{'H', 1, 0, 'A'};
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char b;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
        return 4;
    /* Closed unread: end of file, or a reset for the hello it dropped. */
    return read(fd, &b, 1) == 1 ? 1 : 0;
}

int connect_plainly(void *arg)
{
    const std::string &path = *(const std::string *)arg;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return connect(fd, (struct sockaddr *)&a, sizeof a) == 0 ? 1 : errno == EACCES ? 0 : 2;
}
} // namespace

TEST(NodeSocket, AnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to be another user";
    door_dir d;
    ASSERT_EQ(0, chmod(d.base.c_str(), 0755));
    ASSERT_EQ(1, ns_start());
    std::string path = d.nodes() + "/1" NW_SUFFIX;
    std::atomic<bool> done{false};
    std::atomic<int> peer_check{-1}, dir_check{-1};
    std::thread other([&] {
        /* The directory's mode keeps another user out... */
        dir_check = run_unprivileged(connect_plainly, &path);
        /* ...and one who gets past it is refused by its credentials. */
        pid_t pid = fork();
        if (pid == 0)
            _exit(connect_as_other_user(&path));
        int status = 0;
        waitpid(pid, &status, 0);
        peer_check = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        done = true;
    });
    while (!done)
        ns_service(10);
    other.join();
    EXPECT_EQ(0, dir_check);
    EXPECT_EQ(0, peer_check);
    EXPECT_EQ(0, ns_sysops());
}
