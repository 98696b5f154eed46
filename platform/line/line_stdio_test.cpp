/* The caller on standard I/O when it is a terminal: raw for the call and
 * restored after, however the call ends. */
#include "platform/line/line.h"

#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/line/line_test.h"
#include "testing/line_memory.h"
#include "testing/process.h"

namespace {

/* Runs body in a child whose fds 0 and 1 are the slave of a new pty;
 * returns the child's exit status. The parent keeps the pty open so that
 * the modes can be read after the child has gone. */
int on_pty(int *master, int *slave, void (*body)(int master), bool parent_closes_master = false)
{
    if (openpty(master, slave, NULL, NULL, NULL) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(*slave, 0);
        dup2(*slave, 1);
        line_mem_reset();
        body(*master);
        _exit(100); /* the body ends the child itself */
    }
    if (parent_closes_master)
        close(*master);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_raw(int fd)
{
    struct termios t;
    return tcgetattr(fd, &t) == 0 && !(t.c_lflag & (ICANON | ECHO | ISIG)) &&
           !(t.c_oflag & OPOST) && !(t.c_iflag & ICRNL);
}

} // namespace

TEST(LineStdio, TerminalIsRawDuringTheCallAndRestoredAfter)
{
    int master, slave;
    int code = on_pty(&master, &slave, [](int m) {
        int fails = 0;
        if (line_choose("stdio") != 0 || line_init(0) != LINE_FOSSIL_OK)
            _exit(1);
        fails += !is_raw(0);
        /* Output passes unchanged: no LF to CR LF. */
        line_tx_buf(0, "\n\r", 2);
        line_flush();
        char buf[8];
        fails += read(m, buf, sizeof buf) != 2 || memcmp(buf, "\n\r", 2) != 0;
        /* Input too: CR stays CR, Ctrl-C is a byte. */
        if (write(m, "\r\x03", 2) != 2)
            fails++;
        usleep(20000);
        fails += take_all() != "\r\x03";
        line_deinit(0);
        fails += is_raw(0);
        _exit(fails ? 2 : 0);
    });
    EXPECT_EQ(0, code);
    struct termios t;
    ASSERT_EQ(0, tcgetattr(slave, &t));
    EXPECT_NE(0u, t.c_lflag & ICANON);
    EXPECT_NE(0u, t.c_oflag & OPOST);
    close(master);
    close(slave);
}

TEST(LineStdio, TerminalRestoredWhenTheProgramExitsWithoutRelease)
{
    int master, slave;
    int code = on_pty(&master, &slave, [](int) {
        if (line_choose("stdio") != 0 || line_init(0) != LINE_FOSSIL_OK || !is_raw(0))
            _exit(1);
        line_tx_buf(0, "end", 3);
        exit(0); /* the exit handler flushes and restores */
    });
    EXPECT_EQ(0, code);
    EXPECT_FALSE(is_raw(slave));
    EXPECT_EQ("end", read_available(master));
    close(master);
    close(slave);
}

TEST(LineStdio, HangUpRestoresTheTerminal)
{
    int master, slave;
    int code = on_pty(&master, &slave, [](int) {
        if (line_choose("stdio") != 0 || line_init(0) != LINE_FOSSIL_OK)
            _exit(1);
        line_dtr(0, 0);
        int fails = is_raw(0) + ((line_status(0) & LINE_ST_CARRIER) != 0);
        _exit(fails ? 2 : 0);
    });
    EXPECT_EQ(0, code);
    close(master);
    close(slave);
}

TEST(LineStdio, ClosedTerminalIsCarrierLoss)
{
    int master, slave;
    int code = on_pty(&master, &slave, [](int m) {
        if (line_choose("stdio") != 0 || line_init(0) != LINE_FOSSIL_OK)
            _exit(1);
        close(m); /* the board goes away */
        for (int i = 0; i < 500; i++) {
            if (!(line_status(0) & LINE_ST_CARRIER))
                _exit(0);
            usleep(10000);
        }
        _exit(2);
    },
                       true);
    EXPECT_EQ(0, code);
    close(slave);
}
