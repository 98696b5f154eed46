/* The node socket in one process: the server driven by ns_service, raw
 * clients on the real socket speaking the protocol (and those that do not
 * or must not: node_socket_misuse_test.cpp). */
#include "attach/node_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "attach/node_socket_test.h"
#include "attach/node_wire.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/program/wait.h"
#include "testing/virtual_clock.h"

// Every row starts from a fresh directory seeded with the entries it lists, so the id ns_start
// settles on shows which names it passed over and which it cleared away and bound again.
TEST(NodeSocket, TakesTheLowestIdThatIsFreeOrStale)
{
    struct row {
        const char *name;
        std::vector<std::pair<const char *, char>> present; /* l live, s stale, f file */
        const char *id;
    };
    // With 1 live and 2 stale, the connect to 1 is answered and 1 is passed over; 2 refuses, so
    // its file is unlinked and the call becomes 2. A plain file is passed over and left in place,
    // since only a socket nobody answers is unlinked.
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
        // These stay open until the checks are done: a listening socket closed early would refuse
        // connects and count as stale. bind_at gives -1 for the stale ones, hence the test before
        // close.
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
            // The live sockets planted above listen but nobody serves them, so an answer proves
            // that the id leads to this call's own server.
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

/* Started for the first wait, the socket is made there (after the line
 * has sent the call's first screen) and not before; a call that ends
 * before it ever waits leaves no socket, and no later wait makes one. */
TEST(NodeSocket, StartedForTheFirstWaitIsMadeThere)
{
    for (bool ends_first : {false, true}) {
        SCOPED_TRACE(ends_first ? "ends before waiting" : "waits");
        door_dir d;
        std::string sock = d.nodes() + "/1" NW_SUFFIX;
        ns_start_at_first_wait();
        EXPECT_FALSE(std::filesystem::exists(d.nodes()));
        EXPECT_STREQ("", ns_id());
        // ns_stop clears start_due before it returns for want of a listening socket, and that is
        // what cancels the start still pending.
        if (ends_first)
            ns_stop(0);
        wt_wait(clk_ticks() + 1);
        EXPECT_EQ(!ends_first, std::filesystem::exists(sock));
        if (ends_first)
            continue;
        EXPECT_STREQ("1", ns_id());
        client c(NW_ROLE_QUERY);
        c.pump(200);
        EXPECT_EQ(1u, c.frames().size());
        wt_wait(clk_ticks() + 1); /* once: the next wait makes no other */
        // A second start would find 1 answered and bind 2, so 2 is the name to look for.
        EXPECT_FALSE(std::filesystem::exists(d.nodes() + "/2" NW_SUFFIX));
        ns_stop(0);
        EXPECT_FALSE(std::filesystem::exists(sock));
    }
}

TEST(NodeSocket, PathLongerThanASocketAddressStillWorks)
{
    // Components of 61 characters are added until the path has at least 300, far more than
    // sun_path holds (108 bytes on Linux).
    door_dir d(300);
    ASSERT_GT(d.nodes().size(), sizeof(((struct sockaddr_un *)0)->sun_path));
    ASSERT_EQ(1, ns_start());
    EXPECT_TRUE(std::filesystem::exists(d.nodes() + "/1" NW_SUFFIX));
    /* From elsewhere, by the long path, as `nodes --dir` does. */
    ASSERT_EQ(0, chdir("/"));
    client c(NW_ROLE_ATTACH, d.dir.c_str());
    c.pump(100);
    ASSERT_EQ(1u, c.frames().size());
    // The current directory is / by now; the socket still goes, since ns_stop unlinks it by name
    // relative to dir_fd.
    ns_stop(0);
    EXPECT_FALSE(std::filesystem::exists(d.nodes() + "/1" NW_SUFFIX));
}

TEST(NodeSocket, AttachedClientGetsTheScreenAsItChangesAndSendsKeys)
{
    door_dir d;
    // Seven bytes, CR and LF included, so the cursor ends in column 1 of row 2. Written before the
    // start, to show that a sysop gets what was on the screen before attaching.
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
    // Two cursor bytes and four of bell count make the 6; one row number with its cells makes the
    // NW_ROW_LEN.
    EXPECT_EQ((size_t)6 + NW_ROW_LEN, f[0].payload.size());
    s = c.screen;
    EXPECT_EQ("Hello", row_text(s, 1));
    EXPECT_EQ("World", row_text(s, 2));
    // Cells run row by row from 0, so index SCR_COLS is the first cell of row 2, the W.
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
    // The keys sit in the socket until a turn of the server reads them and pushes them to the
    // keyboard, in the order sent.
    c.pump(100);
    EXPECT_EQ(KBD_ALT_H, kbd_get());
    EXPECT_EQ(KBD_F9, kbd_get());
    EXPECT_EQ(0, kbd_hit());
}

TEST(NodeSocket, QueryGetsThePublishedCallThenTheEnd)
{
    door_dir d;
    ASSERT_EQ(0, mkdir("node7", 0755));
    // The idle time is reckoned in clock ticks: from 818 to 1000 is 182 ticks, which at about 18.2
    // a second gives the 10 expected below.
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
    // Pumping q turns the server for a as well, which is how a comes to be counted in the sysops
    // of the answer.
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
        // All connect before the server gets a turn and wait in the listen backlog; the pumps then
        // have NS_CLIENTS of them to serve, as many as there are slots.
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
        // The screen is not cleared between rounds, so row 1 grows by three letters each time.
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
    // Takes the first screens out of the way, so that the frames counted below are those of the
    // stop alone.
    a.frames();
    b.frames();
    EXPECT_EQ(2, ns_sysops());
    // The server gets no turn between this write and the stop, so only ns_stop's own queue_screen
    // can bring it to the sysops.
    scr_write("Bye", 3);
    ns_stop(10);
    for (client *c : {&a, &b}) {
        // The server has closed its end, but bytes it sent before that stay readable in the
        // socket, followed by the end of the stream.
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
    // nc_list and nc_find wait for answers in this thread, so another one has to turn the server.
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
    // No socket has the id 7, so the match has to come from the node number published in the info.
    int found_number = nc_find(NULL, "7", &by_id, &by[5], NULL, 0);
    // Results are checked only after the join: an ASSERT returning early would destroy a joinable
    // std::thread, which calls std::terminate.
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
    // With the call stopped, the stale 3 is all that could be listed, and it counts for nothing; a
    // directory that does not exist gives 0 too, not an error.
    EXPECT_EQ(0, nc_list(NULL, &nodes, NULL, 0));
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(0, nc_list((d.base + "/nowhere").c_str(), &nodes, NULL, 0));
}
