/* The node directory as another user prepares it: which directories the
 * call and the sysop's client take, a directory planted before the first
 * call, and one swapped for another while they open it. */
#include "attach/node_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "attach/node_socket_seams.h"
#include "platform/files/log_file.h"
#include "platform/log.h"
#include "attach/node_client.h"
#include "attach/node_socket.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"
#include "testing/planted_call.h"

namespace {

/* A door directory as the current one, which the other user may write
 * (a group-shared one, as the README allows). */
struct shared_door_dir {
    scratch_dir top{"nodedir"};
    const std::string &dir = top.dir;
    current_dir here{top.dir};
    shared_door_dir()
    {
        chmod(dir.c_str(), 0777);
        scr_reset();
    }
    ~shared_door_dir() { ns_stop(-1); }
    std::string nodes() const { return dir + "/" NW_DIR; }
};

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/* The entries of a directory, sorted. */
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

/* Serves the call's socket from another thread while body runs. */
void serving(const std::function<void()> &body)
{
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop)
            ns_service(5);
    });
    body();
    stop = true;
    server.join();
}

} // namespace

TEST(NodeDir, OnlyADirectoryOfTheDoorsUserThatNobodyElseMayWriteIsTaken)
{
    const bool root = geteuid() == 0;
    struct row {
        const char *name;
        std::function<void(const shared_door_dir &)> make;
        bool call_takes, client_takes; /* the call's own bind; nodes and attach */
        const char *why;               /* what the refusal says */
        mode_t mode_after;             /* 0: not looked at */
    };
    auto dir_of = [](mode_t mode, uid_t owner) {
        return [mode, owner](const shared_door_dir &d) {
            ASSERT_EQ(0, mkdir(d.nodes().c_str(), 0700));
            ASSERT_EQ(0, chown(d.nodes().c_str(), owner, (gid_t)-1));
            ASSERT_EQ(0, chmod(d.nodes().c_str(), mode));
        };
    };
    const uid_t me = geteuid();
    std::vector<row> rows = {
        {"ours", dir_of(0700, me), true, true, "", 0700},
        {"ours, others may read it: narrowed", dir_of(0755, me), true, true, "", 0700},
        {"ours, its group may write it", dir_of(0770, me), false, false, "may be written by others (mode 0770)", 0770},
        {"ours, anyone may write it", dir_of(0777, me), false, false, "may be written by others (mode 0777)", 0777},
        {"ours, sticky and open to all", dir_of(01777, me), false, false, "may be written by others (mode 1777)", 01777},
        {"a symbolic link to ours",
         [](const shared_door_dir &d) {
             ASSERT_EQ(0, mkdir((d.dir + "/real").c_str(), 0700));
             ASSERT_EQ(0, symlink("real", d.nodes().c_str()));
         },
         false, false, "is no directory (a link?)", 0},
        {"a plain file",
         [](const shared_door_dir &d) { close(open(d.nodes().c_str(), O_CREAT | O_WRONLY, 0600)); },
         false, false, "is no directory (a link?)", 0},
    };
    if (root) {
        rows.push_back({"another user's, closed to others", dir_of(0700, 65534), false, false,
                        "belongs to user 65534, not to the door's user 0", 0700});
        rows.push_back({"another user's, open to all", dir_of(0777, 65534), false, false,
                        "belongs to user 65534, not to the door's user 0", 0777});
        /* Root's commands take the node directory of the door directory's
         * owner (the door runs as that user); the door itself, as root,
         * takes only its own. */
        rows.push_back({"the door directory's owner's, for root",
                        [&](const shared_door_dir &d) {
                            dir_of(0700, 65534)(d);
                            ASSERT_EQ(0, chown(d.dir.c_str(), 65534, (gid_t)-1));
                        },
                        false, true, "", 0700});
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_door_dir d;
        r.make(d);
        char why[160];
        int fd = nw_open_dir(NULL, 0, why, sizeof why);
        EXPECT_EQ(r.client_takes, fd >= 0) << why;
        if (fd >= 0) {
            close(fd);
        } else {
            EXPECT_STREQ(r.why, why);
        }
        fd = nw_open_dir(NULL, 1, why, sizeof why);
        EXPECT_EQ(r.call_takes, fd >= 0) << why;
        if (fd >= 0) {
            close(fd);
        } else if (r.client_takes == r.call_takes) {
            EXPECT_STREQ(r.why, why);
        }
        /* The call itself: a socket in the directory, or none anywhere. */
        EXPECT_EQ(r.call_takes ? 1 : 0, ns_start());
        EXPECT_EQ(r.call_takes ? std::vector<std::string>{"1.sock"} : std::vector<std::string>{},
                  entries(std::filesystem::canonical(d.nodes()).string()));
        ns_stop(0);
        if (r.mode_after) {
            EXPECT_EQ(r.mode_after, mode_of(d.nodes()));
        }
    }
    {
        SCOPED_TRACE("none yet: the call makes its own, the client finds no calls");
        shared_door_dir d;
        EXPECT_EQ(-1, nw_open_dir(NULL, 0, NULL, 0));
        EXPECT_EQ(ENOENT, errno);
        int fd = nw_open_dir(NULL, 1, NULL, 0);
        EXPECT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(0700u, mode_of(d.nodes()));
    }
    {
        SCOPED_TRACE("switched off: nothing made");
        shared_door_dir d;
        ns_set_enabled(0);
        EXPECT_EQ(0, ns_start());
        ns_set_enabled(1);
        EXPECT_FALSE(std::filesystem::exists(d.nodes()));
    }
}

TEST(NodeDir, AnotherUsersDirectoryMadeFirstIsNeverUsed)
{
    shared_door_dir d;
    planted_call her;
    if (!her.start(d.nodes()))
        GTEST_SKIP() << "needs root to be another user";
    ASSERT_EQ(0777u, mode_of(d.nodes()));

    /* A real call in that door directory: no socket, one line saying why,
     * and nothing of it in her directory. */
    log_set_stderr(LOG_STDERR_OFF);
    scratch_dir logs{"nodedir-log"};
    ASSERT_EQ(0, log_set_file(logs.path("door.log").c_str()));
    EXPECT_EQ(0, ns_start());
    EXPECT_STREQ("", ns_id());
    log_reset();
    EXPECT_EQ("no node socket for this call: " + d.nodes() +
                  " belongs to user 65534, not to the door's user 0\n",
              logs.get("door.log").substr(logs.get("door.log").find("no node socket")));
    EXPECT_EQ(std::vector<std::string>{"1.sock"}, entries(d.nodes()));

    /* Root's nodes and attach refuse it, and say why. */
    std::vector<nc_node> nodes;
    char why[160];
    EXPECT_EQ(-1, nc_list(NULL, &nodes, why, sizeof why));
    EXPECT_STREQ("belongs to user 65534, not to the door's user 0", why);
    nc_node found;
    nc_found_by by;
    EXPECT_EQ(-2, nc_find(NULL, "1", &found, &by, why, sizeof why));
    EXPECT_EQ(-1, nc_connect(NULL, "1", NW_ROLE_ATTACH));
    EXPECT_EQ(-1, nc_connect(NULL, "1", NW_ROLE_QUERY));
    EXPECT_EQ(0, her.connections());
}

TEST(NodeDir, DirectorySwappedInALoopNeverLeadsToAnotherSocket)
{
    struct row {
        const char *name;
        bool link; /* the swapped-in name is a link to her directory, not it */
    };
    const row rows[] = {{"a link to her directory", true}, {"her directory itself", false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        shared_door_dir d;
        planted_call her;
        const std::string hers = d.dir + (r.link ? "/elsewhere" : "/swap");
        if (!her.start(hers))
            GTEST_SKIP() << "needs root to be another user";
        if (r.link) {
            ASSERT_EQ(0, symlink(hers.c_str(), (d.dir + "/swap").c_str()));
        }
        struct ns_call_info info = {.caller = "REAL CALL", .node_dir = "", .line = "stdio",
                                    .node = 1, .minutes_left = 5, .last_caller_key = 0};
        ns_publish(&info);
        ASSERT_EQ(1, ns_start());

        /* She swaps the two names as fast as she can. */
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread swapper([&] {
            while (!stop)
                if (renameat2(AT_FDCWD, NW_DIR, AT_FDCWD, "swap", RENAME_EXCHANGE) == 0)
                    swaps++;
        });
        int listed = 0, refused = 0, attached = 0, fake = 0, rebound = 0;
        serving([&] {
            /* Under load most listings may fall on her moments: a few
             * hundred, and more until one has seen the real call. */
            for (int i = 0; i < 300 || (listed == 0 && i < 20000); i++) {
                std::vector<nc_node> nodes;
                int n = nc_list(NULL, &nodes, NULL, 0);
                if (n < 0)
                    refused++;
                for (const nc_node &node : nodes) {
                    listed++;
                    fake += node.answer == NC_ANSWERED && strcmp(node.info.caller, "REAL CALL") != 0;
                }
                if (i % 10 == 0) {
                    int fd = nc_connect(NULL, "1", NW_ROLE_ATTACH);
                    attached += fd >= 0;
                    if (fd >= 0)
                        close(fd);
                }
            }
        });
        /* The call's own bind, too, never lands in her directory. */
        for (int i = 0; i < 100; i++) {
            ns_stop(0);
            rebound += ns_start();
        }
        stop = true;
        swapper.join();
        if (swaps % 2 != 0) {
            ASSERT_EQ(0, renameat2(AT_FDCWD, NW_DIR, AT_FDCWD, "swap", RENAME_EXCHANGE));
        }
        EXPECT_GT(swaps.load(), 100);
        EXPECT_GT(listed, 0);
        EXPECT_EQ(0, fake);
        EXPECT_EQ(0, her.connections());
        EXPECT_EQ(std::vector<std::string>{"1.sock"}, entries(hers));
        printf("%s: %ld swaps, %d listings refused, %d calls listed, %d attaches, %d binds\n", r.name,
               swaps.load(), refused, listed, attached, rebound);
    }
}
