/* Helpers of the line's tests (line_test.cpp, line_stdio_test.cpp,
 * line_stall_test.cpp, line_keepalive_test.cpp, telnet_test.cpp): a
 * caller on a socket pair or on TCP, and what the line has taken in. */
#ifndef PLATFORM_LINE_TEST_H
#define PLATFORM_LINE_TEST_H

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/line/line.h"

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

/* A TCP listener on the loopback, on a port the kernel picks. */
struct tcp_listener {
    int fd = -1;
    int port = 0;
    int caller_buffer = 0; /* the caller's receive buffer when fixed; 0: Linux's own */
    tcp_listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 ||
            listen(fd, 1) != 0)
            return;
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~tcp_listener()
    {
        close(fd);
    }
    std::string connect_mode() const
    {
        return "connect:127.0.0.1:" + std::to_string(port);
    }
    /* Fixes the receive buffer of every caller's end from now on: the
     * connections accepted and the client ends of pairs. (Linux grows its
     * own, without the caller reading, up to many megabytes for a stream
     * of small segments.) */
    void fix_caller_buffer(int bytes)
    {
        caller_buffer = bytes;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    /* A connected pair: the client end and the accepted end. */
    bool pair(int *client, int *server) const
    {
        *client = socket(AF_INET, SOCK_STREAM, 0);
        if (caller_buffer > 0)
            setsockopt(*client, SOL_SOCKET, SO_RCVBUF, &caller_buffer, sizeof caller_buffer);
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons((uint16_t)port);
        if (connect(*client, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0)
            return false;
        *server = accept(fd, NULL, NULL);
        return *server >= 0;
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
