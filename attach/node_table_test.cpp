// The door server's node table: the lowest free node for each call, none
// when all are taken, and a node free again however its call ended.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "attach/node_table.h"
#include "testing/fixtures.h"

namespace {

/* A child that takes a node and holds it until killed; its pid, the node
 * it took on the pipe. */
pid_t holder(const std::string &table, int count, int *node)
{
    int p[2];
    if (pipe(p) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int n = nt_take(table.c_str(), count);
        if (write(p[1], &n, sizeof n) != (ssize_t)sizeof n)
            _exit(1);
        pause();
        _exit(0);
    }
    close(p[1]);
    if (read(p[0], node, sizeof *node) != (ssize_t)sizeof *node)
        *node = -2;
    close(p[0]);
    return pid;
}

void kill_and_reap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(NodeTable, CallsTakeTheLowestFreeNodeAndNoneWhenAllAreTaken)
{
    scratch_dir d("node-table");
    std::string table = d.path("nodes.lock");
    int a = 0, b = 0, c = 0;
    pid_t pa = holder(table, 2, &a);
    pid_t pb = holder(table, 2, &b);
    pid_t pc = holder(table, 2, &c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(0, c); /* a third call on two nodes */
    EXPECT_EQ(1, nt_is_taken(table.c_str(), 1));
    EXPECT_EQ(1, nt_is_taken(table.c_str(), 2));
    EXPECT_EQ(0, nt_is_taken(table.c_str(), 3));
    kill_and_reap(pc);

    /* Killed without a word, the first call's node is free for the next. */
    kill_and_reap(pa);
    EXPECT_EQ(0, nt_is_taken(table.c_str(), 1));
    EXPECT_EQ(1, nt_take(table.c_str(), 2));
    EXPECT_EQ(1, nt_is_taken(table.c_str(), 1));
    nt_release();
    kill_and_reap(pb);
    EXPECT_EQ(0, nt_is_taken(table.c_str(), 2));

    struct stat st;
    ASSERT_EQ(0, stat(table.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, st.st_size); /* nothing written, nothing to clean up */
}

TEST(NodeTable, ATableThatIsALinkOrNoFileIsRefused)
{
    scratch_dir d("node-table");
    d.put("target", "");
    ASSERT_EQ(0, symlink(d.path("target").c_str(), d.path("link").c_str()));
    EXPECT_EQ(-1, nt_take(d.path("link").c_str(), 4));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_EQ(-1, nt_take(d.dir.c_str(), 4));
    EXPECT_EQ(-1, nt_take(d.path("missing/nodes.lock").c_str(), 4));
}

} // namespace
