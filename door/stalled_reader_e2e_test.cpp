// A caller who stops reading, on the built door: after a vote the caller
// floods the door with keys and never reads again. The door's writes
// find no room, the caller takes nothing for the stall limit (one second
// in this build of the door), and the call ends as a lost carrier: exit
// code 1, and the vote is in the poll file. The same on an inherited
// socket and on a TCP connection the door makes, whose send buffer would
// otherwise keep growing for minutes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "door/booth_fixtures.h"
#include "platform/line/line_test.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

TEST(StalledReader, FloodingCallerWhoNeverReadsEndsWithOneAndTheVoteIsSaved)
{
    /* The caller's system takes what its receive buffer holds first. */
    tcp_listener board;
    board.fix_caller_buffer(65536);
    for (const char *line : {"fd:3", "telnet:3", "connect"}) {
        SCOPED_TRACE(line);
        session s;
        s.door_sys("JOHN DOE", false, 30);
        s.write_file("kelvo.dat", poll_bytes(*pets_poll()));

        door_process p;
        bool tcp = std::string(line) == "connect";
        std::string mode = tcp ? board.connect_mode() : line;
        ASSERT_TRUE(p.start(s.dir, {"--line", mode, "--console", "none", s.dir},
                            tcp ? LINK_PIPE : LINK_SOCKET, VOX_STALL_DOOR));
        if (tcp) { /* the caller is the connection the door makes */
            struct pollfd call = {board.fd, POLLIN, 0};
            ASSERT_EQ(1, poll(&call, 1, 10000)) << "the door did not connect";
            close(p.fd);
            p.fd = accept(board.fd, NULL, NULL);
            ASSERT_GE(p.fd, 0);
        }
        ASSERT_TRUE(votes_for_fish(p, 30));
        EXPECT_EQ(1, poll_from(s.read_file("kelvo.dat"))->total_votes[0]); /* saved at once */

        /* Each "V" and Enter sends the list and the menu again; the caller
         * sends them for as long as the door takes keys and reads nothing. */
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 3000 && ended == 0; i++) {
            for (int k = 0; k < 20; k++)
                send(p.fd, "V\r", 2, MSG_DONTWAIT | MSG_NOSIGNAL);
            usleep(5000);
            ended = waitpid(p.pid, &status, WNOHANG);
        }
        ASSERT_EQ(p.pid, ended) << "the door was still there after 15 s";
        p.pid = -1;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status));

        expect_john_voted_for_fish(s.read_file("kelvo.dat"));
    }
}
