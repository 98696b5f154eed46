/* The node socket's tests in one process (node_socket_test.cpp,
 * node_socket_misuse_test.cpp): a door directory of their own, and raw
 * clients on the real socket while the server is turned by ns_service. */
#ifndef ATTACH_NODE_SOCKET_TEST_H
#define ATTACH_NODE_SOCKET_TEST_H

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "attach/node_socket.h"
#include "attach/node_wire.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"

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

inline std::string row_text(const nw_screen &s, int row)
{
    std::string t;
    for (int c = 0; c < SCR_COLS; c++)
        t += (char)s.cells[(row - 1) * SCR_COLS + c].ch;
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

inline mode_t mode_of(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st.st_mode;
}

/* A socket bound at path that listens (a live call) or is closed at once
 * (left behind by a killed one). */
inline int bind_at(const std::string &path, bool listening)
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

#endif
