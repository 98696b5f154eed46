/* The end of a call on the node socket: every sysop attached, also one
 * who connected a moment before and one whose terminal is slow to take
 * what it is sent, hears how the call ended. */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/console/keyboard.h"
#include "attach/node_client.h"
#include "attach/node_socket.h"
#include "attach/node_wire.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"

namespace {

struct door_dir {
    scratch_dir top{"nodeend"};
    current_dir here{top.dir};
    door_dir()
    {
        scr_reset();
        kbd_flush();
    }
    ~door_dir() { ns_stop(-1); }
};

/* Everything a client is sent until the call closes it (or 2 s pass). */
std::string read_to_end(int fd)
{
    std::string got;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            return got;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, (size_t)n);
    }
}

/* The ending the bytes close with, -1 when they end otherwise. */
int ending_in(const std::string &got)
{
    size_t off = 0;
    int code = -1;
    for (;;) {
        struct nw_frame f;
        long used = nw_frame_at((const unsigned char *)got.data() + off, got.size() - off, 65535, &f);
        if (used <= 0)
            return off == got.size() ? code : -1;
        code = f.type == NW_END && f.len == 1 ? f.payload[0] : -1;
        off += (size_t)used;
    }
}

} // namespace

/* Connected and said hello, but the call ended before a wait took it in:
 * it is told anyway, after the screen as the call left it. */
TEST(NodeSocketEnd, SysopWhoJustConnectedIsToldHowTheCallEnded)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    scr_write("Bye", 3);
    int fd = nc_connect(NULL, ns_id(), NW_ROLE_ATTACH);
    ASSERT_GE(fd, 0);
    ns_stop(2);
    std::string got = read_to_end(fd);
    close(fd);
    EXPECT_EQ(NW_SCREEN, got.empty() ? 0 : got[0]);
    EXPECT_EQ(2, ending_in(got)) << got.size() << " bytes";
}

/* A sysop whose terminal has not taken the last screens when the call
 * ends (its socket is full) takes the rest within the farewell and hears
 * the ending; the call waits for it no longer than that. */
TEST(NodeSocketEnd, SlowSysopGetsTheEndingWithinTheFarewell)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    int fd = nc_connect(NULL, ns_id(), NW_ROLE_ATTACH);
    ASSERT_GE(fd, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    /* Screens the client does not read, each unlike the last, until the
     * call has some waiting that the socket did not take. */
    for (int i = 0; i < 400; i++) {
        for (int y = 1; y <= 23; y++) {
            std::string row(79, (char)('A' + (i + y) % 26));
            scr_write(row.data(), (int)row.size());
            scr_write("\r\n", 2);
        }
        ns_service(1);
    }
    std::string got;
    std::thread reader([&] {
        usleep(50000);
        got = read_to_end(fd);
    });
    ns_stop(4);
    reader.join();
    close(fd);
    EXPECT_EQ(4, ending_in(got)) << got.size() << " bytes";
}

/* A sysop who takes nothing at all holds the end no longer than the
 * farewell: the call then closes the connection. */
TEST(NodeSocketEnd, SysopWhoTakesNothingDoesNotHoldTheEnd)
{
    door_dir d;
    ASSERT_EQ(1, ns_start());
    int fd = nc_connect(NULL, ns_id(), NW_ROLE_ATTACH);
    ASSERT_GE(fd, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int i = 0; i < 400; i++) {
        for (int y = 1; y <= 23; y++) {
            std::string row(79, (char)('a' + (i + y) % 26));
            scr_write(row.data(), (int)row.size());
            scr_write("\r\n", 2);
        }
        ns_service(1);
    }
    ns_stop(1); /* returns: a test that hung here would fail by its time-out */
    std::string got = read_to_end(fd);
    close(fd);
    EXPECT_EQ(-1, ending_in(got)) << "the queue was full: no room left for the end";
}
