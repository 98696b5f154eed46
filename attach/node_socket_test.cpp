/* The node socket in one process: the server driven by ns_service, raw
 * clients on the real socket speaking (or not speaking) the protocol. */
#include "attach/node_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attach/node_socket_seams.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "attach/node_wire.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"
#include "testing/process.h"
#include "testing/virtual_clock.h"

namespace {

/* A fresh door directory as the current one (with a path as long as
 * asked: deep directories make it longer than a socket address). */
struct door_dir {
    scratch_dir top{"nodesock"};
    const std::string &base = top.dir;
    std::string dir;
    current_dir here;
    explicit door_dir(size_t min_length = 0) : dir(deepened(base, min_length)), here(dir)
    {
        scr_reset();
        kbd_flush();
    }
    ~door_dir() { ns_stop(-1); }
    /* top with directories below it until the path is min_length long. */
    static std::string deepened(const std::string &top, size_t min_length)
    {
        std::string dir = top;
        while (dir.size() < min_length)
            dir += "/" + std::string(60, 'd');
        std::filesystem::create_directories(dir);
        return dir;
    }
    std::string nodes() const { return dir + "/" NW_DIR; }
};

struct frame {
    unsigned char type;
    std::string payload;
};

/* A client of the socket; the server runs in this thread, so everything
 * that waits for the server turns it meanwhile. */
struct client {
    int fd = -1;
    std::string got; /* bytes not yet taken as frames */
    bool closed = false;
    nw_screen screen = {}; /* as the frames taken so far left it */

    client() = default;
    explicit client(unsigned char role, const char *dir = NULL)
    {
        fd = nc_connect(dir, ns_id(), role);
        EXPECT_GE(fd, 0);
    }
    ~client()
    {
        if (fd >= 0)
            close(fd);
    }
    void send_bytes(const std::string &b) const
    {
        ASSERT_EQ((ssize_t)b.size(), send(fd, b.data(), b.size(), MSG_NOSIGNAL));
    }
    void key(uint16_t code) const
    {
        send_bytes(std::string{'K', 2, 0, (char)(code & 0xFF), (char)(code >> 8)});
    }
    /* Turns the server and reads for ms milliseconds, or until closed. */
    void pump(int ms)
    {
        struct timespec t0, t;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        for (;;) {
            ns_service(2);
            char buf[65536];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                got.append(buf, (size_t)n);
            if (n == 0) {
                closed = true;
                return;
            }
            clock_gettime(CLOCK_MONOTONIC, &t);
            if ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000 >= ms)
                return;
        }
    }
    std::vector<frame> frames()
    {
        std::vector<frame> out;
        for (;;) {
            struct nw_frame f;
            long used = nw_frame_at((const unsigned char *)got.data(), got.size(), 65535, &f);
            if (used <= 0)
                break;
            out.push_back({f.type, std::string((const char *)f.payload, f.len)});
            if (f.type == 'S') {
                EXPECT_EQ(0, nw_decode_screen(f.payload, f.len, &screen));
            } else if (f.type == 'R') {
                EXPECT_EQ(0, nw_apply_rows(f.payload, f.len, &screen));
            }
            got.erase(0, (size_t)used);
        }
        return out;
    }
};


std::string row_text(const nw_screen &s, int row)
{
    std::string t;
    for (int c = 0; c < SCR_COLS; c++)
        t += (char)s.cells[(row - 1) * SCR_COLS + c].ch;
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st.st_mode;
}

/* A socket bound at path that listens (a live call) or is closed at once
 * (left behind by a killed one). */
int bind_at(const std::string &path, bool listening)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    EXPECT_EQ(0, bind(fd, (struct sockaddr *)&a, sizeof a)) << path;
    if (listening) {
        listen(fd, 1);
        return fd;
    }
    close(fd);
    return -1;
}

} // namespace

TEST(NodeSocket, TakesTheLowestIdThatIsFreeOrStale)
{
    struct row {
        const char *name;
        std::vector<std::pair<const char *, char>> present; /* l live, s stale, f file */
        const char *id;
    };
    const row rows[] = {
        {"none yet", {}, "1"},
        {"stale one replaced", {{"1", 's'}}, "1"},
        {"live one kept", {{"1", 'l'}}, "2"},
        {"live then stale", {{"1", 'l'}, {"2", 's'}}, "2"},
        {"a plain file is no socket of ours", {{"1", 'f'}}, "2"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        door_dir d;
        ASSERT_EQ(0, mkdir(d.nodes().c_str(), 0700));
        std::vector<int> live;
        for (auto &[id, kind] : r.present) {
            std::string path = d.nodes() + "/" + id + NW_SUFFIX;
            if (kind == 'f')
                close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
            else
                live.push_back(bind_at(path, kind == 'l'));
        }
        ASSERT_EQ(1, ns_start());
        EXPECT_STREQ(r.id, ns_id());
        std::string sock = d.nodes() + "/" + r.id + NW_SUFFIX;
        EXPECT_TRUE(S_ISSOCK(mode_of(sock)));
        EXPECT_EQ(0600u, mode_of(sock) & 07777);
        EXPECT_EQ(0700u, mode_of(d.nodes()) & 07777);
        {
            client c(NW_ROLE_QUERY);
            c.pump(200);
            EXPECT_EQ(1u, c.frames().size()); /* ours answers */
        }
        ns_stop(0);
        EXPECT_FALSE(std::filesystem::exists(sock));
        EXPECT_STREQ("", ns_id());
        for (int fd : live)
            if (fd >= 0)
                close(fd);
    }
}

TEST(NodeSocket, PathLongerThanASocketAddressStillWorks)
{
    door_dir d(300);
    ASSERT_GT(d.nodes().size(), sizeof(((struct sockaddr_un *)0)->sun_path));
    ASSERT_EQ(1, ns_start());
    EXPECT_TRUE(std::filesystem::exists(d.nodes() + "/1" NW_SUFFIX));
    /* From elsewhere, by the long path, as `nodes --dir` does. */
    ASSERT_EQ(0, chdir("/"));
    client c(NW_ROLE_ATTACH, d.dir.c_str());
    c.pump(100);
    ASSERT_EQ(1u, c.frames().size());
    ns_stop(0);
    EXPECT_FALSE(std::filesystem::exists(d.nodes() + "/1" NW_SUFFIX));
}

TEST(NodeSocket, AttachedClientGetsTheScreenAsItChangesAndSendsKeys)
{
    door_dir d;
    scr_write("Hello\r\n", 7);
    ASSERT_EQ(1, ns_start());
    client c(NW_ROLE_ATTACH);
    c.pump(100);
    std::vector<frame> f = c.frames();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ('S', f[0].type); /* the whole screen first */
    nw_screen s = c.screen;
    EXPECT_EQ("Hello", row_text(s, 1));
    EXPECT_EQ(1, s.cursor_x);
    EXPECT_EQ(2, s.cursor_y);
    EXPECT_EQ(1, ns_sysops());

    /* Nothing changed: nothing sent, however often the wait turns. */
    c.pump(100);
    EXPECT_TRUE(c.frames().empty());

    scr_set_attr(0x1E);
    scr_write("World\a", 6);
    c.pump(100);
    f = c.frames();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ('R', f[0].type); /* then what changed: one row */
    EXPECT_EQ((size_t)6 + NW_ROW_LEN, f[0].payload.size());
    s = c.screen;
    EXPECT_EQ("Hello", row_text(s, 1));
    EXPECT_EQ("World", row_text(s, 2));
    EXPECT_EQ(0x1E, s.cells[SCR_COLS].attr);
    EXPECT_EQ(1u, s.bells);

    /* A bell alone changes no cell, yet rings. */
    scr_putc(0x07);
    c.pump(100);
    f = c.frames();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ((size_t)6, f[0].payload.size());
    EXPECT_EQ(2u, c.screen.bells);

    c.key(KBD_ALT_H);
    c.key(KBD_F9);
    c.key(0); /* no key at all: nothing pushed */
    c.pump(100);
    EXPECT_EQ(KBD_ALT_H, kbd_get());
    EXPECT_EQ(KBD_F9, kbd_get());
    EXPECT_EQ(0, kbd_hit());
}

TEST(NodeSocket, QueryGetsThePublishedCallThenTheEnd)
{
    door_dir d;
    ASSERT_EQ(0, mkdir("node7", 0755));
    clk_use_virtual(1000);
    struct ns_call_info info = {
        .caller = "JOHN DOE",
        .node_dir = "node7",
        .line = "telnet:3",
        .node = 7,
        .minutes_left = 42,
        .last_caller_key = 1000 - 182, /* ten seconds ago */
    };
    ns_publish(&info);
    ASSERT_EQ(1, ns_start());
    client a(NW_ROLE_ATTACH);
    client q(NW_ROLE_QUERY);
    q.pump(200);
    EXPECT_TRUE(q.closed);
    std::vector<frame> f = q.frames();
    ASSERT_EQ(1u, f.size());
    ASSERT_EQ('I', f[0].type);
    nw_info got;
    ASSERT_EQ(0, nw_decode_info((const unsigned char *)f[0].payload.data(), f[0].payload.size(), &got));
    EXPECT_STREQ("1", got.id);
    EXPECT_EQ(d.dir + "/node7", got.node_dir);
    EXPECT_STREQ("JOHN DOE", got.caller);
    EXPECT_STREQ("telnet:3", got.line);
    EXPECT_EQ(42, got.minutes_left);
    EXPECT_EQ(10, got.idle_seconds);
    EXPECT_EQ(1, got.sysops);
    /* A query is no sysop. */
    EXPECT_EQ(1, ns_sysops());
}

/* A slot's memory goes with its client: more clients than slots, one
 * after another, each get a whole answer, and a sysop attaching where
 * one left gets the whole screen, not rows against the last one's. */
TEST(NodeSocket, SlotsLeftAreServedAfreshOverAndOver)
{
    door_dir d;
    ns_call_info info = {};
    info.caller = "JOHN DOE";
    ns_publish(&info);
    ASSERT_EQ(1, ns_start());
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<client>> queries;
        for (int i = 0; i < NS_CLIENTS; i++)
            queries.push_back(std::make_unique<client>(NW_ROLE_QUERY));
        for (auto &q : queries) {
            q->pump(100);
            EXPECT_TRUE(q->closed);
            std::vector<frame> f = q->frames();
            ASSERT_EQ(1u, f.size());
            nw_info got;
            ASSERT_EQ(0, nw_decode_info((const unsigned char *)f[0].payload.data(),
                                        f[0].payload.size(), &got));
            EXPECT_STREQ("JOHN DOE", got.caller);
        }
        EXPECT_EQ(0, ns_clients());

        scr_write(round == 0 ? "One" : "Two", 3);
        auto a = std::make_unique<client>(NW_ROLE_ATTACH);
        a->pump(100);
        std::vector<frame> f = a->frames();
        ASSERT_EQ(1u, f.size());
        EXPECT_EQ('S', f[0].type);
        const char *row_now[] = {"One", "OneTwo", "OneTwoTwo"};
        EXPECT_EQ(row_now[round], row_text(a->screen, 1));
        a.reset();
        client q(NW_ROLE_QUERY); /* turns the server until the sysop is gone */
        q.pump(100);
        EXPECT_EQ(0, ns_sysops());
    }
}

TEST(NodeSocket, EndTellsAttachedSysopsTheExitCodeAfterTheLastScreen)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    client a(NW_ROLE_ATTACH), b(NW_ROLE_ATTACH);
    a.pump(50);
    b.pump(50);
    a.frames();
    b.frames();
    EXPECT_EQ(2, ns_sysops());
    scr_write("Bye", 3);
    ns_stop(10);
    for (client *c : {&a, &b}) {
        c->pump(100);
        EXPECT_TRUE(c->closed);
        std::vector<frame> f = c->frames();
        ASSERT_EQ(2u, f.size());
        EXPECT_EQ("Bye", row_text(c->screen, 1));
        EXPECT_EQ('E', f[1].type);
        EXPECT_EQ(std::string(1, 10), f[1].payload);
    }
    EXPECT_FALSE(std::filesystem::exists(d.nodes() + "/1" NW_SUFFIX));
    EXPECT_EQ(0, ns_take_all_gone()); /* the call's own end is no sysop leaving */
}

TEST(NodeSocket, LastSysopGoingIsToldOnce)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    auto a = std::make_unique<client>(NW_ROLE_ATTACH);
    auto b = std::make_unique<client>(NW_ROLE_ATTACH);
    a->pump(50);
    b->pump(50);
    a.reset();
    b->pump(50);
    EXPECT_EQ(1, ns_sysops());
    EXPECT_EQ(0, ns_take_all_gone());
    b.reset();
    client q(NW_ROLE_QUERY);
    q.pump(100);
    EXPECT_EQ(0, ns_sysops());
    EXPECT_EQ(1, ns_take_all_gone());
    EXPECT_EQ(0, ns_take_all_gone());
}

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

TEST(NodeSocket, ListAndFindRunningCalls)
{
    door_dir d;
    ASSERT_EQ(0, mkdir(d.nodes().c_str(), 0700));
    bind_at(d.nodes() + "/3" NW_SUFFIX, false); /* stale: skipped */
    ASSERT_EQ(0, mkdir("n1", 0755));
    struct ns_call_info info = {.caller = "JANE", .node_dir = "n1", .line = "stdio", .node = 7, .minutes_left = 5, .last_caller_key = 0};
    ns_publish(&info);
    ASSERT_EQ(1, ns_start());
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop)
            ns_service(10);
    });
    std::vector<nc_node> nodes;
    int n = nc_list(NULL, &nodes, NULL, 0);
    struct nc_node by_id, by_dir, by_relative;
    nc_found_by by[6];
    int found_id = nc_find(NULL, "1", &by_id, &by[0], NULL, 0);
    int found_dir = nc_find(NULL, (d.dir + "/n1").c_str(), &by_dir, &by[1], NULL, 0);
    int found_rel = nc_find(NULL, "./n1/", &by_relative, &by[2], NULL, 0);
    int found_none = nc_find(NULL, "3", &by_id, &by[3], NULL, 0);
    int found_bad = nc_find(NULL, "../1", &by_id, &by[4], NULL, 0);
    int found_number = nc_find(NULL, "7", &by_id, &by[5], NULL, 0);
    stop = true;
    server.join();
    ASSERT_EQ(1, n);
    EXPECT_EQ(NC_ANSWERED, nodes[0].answer);
    EXPECT_STREQ("1", nodes[0].info.id);
    EXPECT_STREQ("JANE", nodes[0].info.caller);
    EXPECT_EQ(7, nodes[0].info.node);
    EXPECT_EQ(0, found_id);
    EXPECT_EQ(NC_BY_ID, by[0]);
    EXPECT_EQ(0, found_dir);
    EXPECT_EQ(NC_BY_NODE_DIR, by[1]);
    EXPECT_EQ(0, found_rel);
    EXPECT_EQ(0, found_number); /* the board's node number */
    EXPECT_EQ(NC_BY_NODE_NUMBER, by[5]);
    EXPECT_EQ(-1, found_none);
    EXPECT_EQ(-1, found_bad);

    ns_stop(0);
    EXPECT_EQ(0, nc_list(NULL, &nodes, NULL, 0));
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(0, nc_list((d.base + "/nowhere").c_str(), &nodes, NULL, 0));
}
