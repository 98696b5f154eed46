/* Helpers of the line's tests (line_test.cpp, line_stall_test.cpp,
 * telnet_test.cpp): a caller on a socket pair, and what the line has
 * taken in. */
#ifndef PLATFORM_LINE_TEST_H
#define PLATFORM_LINE_TEST_H

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/line.h"

/* A socket pair: the door's end goes to the line as fd:N (or another
 * kind of driver), the test keeps the peer. A test that closes the peer
 * itself sets it to -1. */
struct socket_pair {
    int door = -1, peer = -1;
    socket_pair()
    {
        int sv[2];
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
        door = sv[0];
        peer = sv[1];
    }
    ~socket_pair()
    {
        if (peer >= 0)
            close(peer);
        close(door);
    }
    socket_pair(const socket_pair &) = delete;
    socket_pair &operator=(const socket_pair &) = delete;
    std::string mode(const char *kind = "fd") const
    {
        return std::string(kind) + ":" + std::to_string(door);
    }
};

/* Every byte the line holds for the door now. */
inline std::string take_all()
{
    std::string got;
    while (line_status(0) & LINE_ST_DATA_READY)
        got += (char)line_rx(0);
    return got;
}

#endif
