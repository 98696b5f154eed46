// The user's private directory: made 0700 whatever the umask, and used
// only while it is the user's own directory, open to nobody else; what
// another user could have put under its name first is refused and logged.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/files/log_file.h"
#include "platform/files/private_dir.h"
#include "testing/fixtures.h"

namespace {

// Each test points pd_open at a scratch directory and sends the log to a file there, so that a
// result can be checked by descriptor, errno and logged text together. The root is process-wide
// state that outlives a test, so TearDown puts /tmp back before the log is reset.
struct PrivateDir : ::testing::Test {
    scratch_dir root{"private"};
    // Built from root, so it must stay declared after it. The name has to match the one pd_open
    // forms from the effective user id.
    std::string mine = root.path("voxtrellan-" + std::to_string(geteuid()));
    void SetUp() override
    {
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file(root.path("door.log").c_str()));
        pd_set_root(root.dir.c_str());
    }
    void TearDown() override
    {
        pd_set_root(nullptr);
        log_reset();
    }
    mode_t mode_of(const std::string &path) const
    {
        struct stat st;
        // lstat, so that a link gives its own mode and not its target's; 0 when nothing is there.
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(PrivateDir, MadeForTheUserWithMode0700WhateverTheUmask)
{
    // Only 0277 touches the owner's bits: mkdir leaves 0500, which can still be opened for
    // reading, and the fchmod in pd_open brings back 0700.
    for (mode_t mask : {0000, 0022, 0077, 0277}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(mine);
        mode_t old_mask = umask(mask);
        char path[PATH_MAX];
        int fd = pd_open(path, sizeof path);
        // Put back before the first assertion, which would leave the test with the mask still set.
        umask(old_mask);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mine, path);
        EXPECT_EQ(0700u, mode_of(mine));
        close(fd);
        fd = pd_open(path, sizeof path); /* and found again as it is */
        EXPECT_GE(fd, 0);
        close(fd);
    }
    EXPECT_EQ("", root.get("door.log"));
}

/* Whatever else stands under the name is left as it is and not used. */
TEST_F(PrivateDir, AnythingButTheUsersOwn0700DirectoryIsRefused)
{
    // The rows also expect "owner 0" in the log, which holds only for root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a directory of another user";
    struct row {
        const char *name;
        void (*make)(const std::string &mine, const std::string &elsewhere);
        int err;
        const char *logged;
    } rows[] = {
        {"symbolic link to a directory of the user's",
         [](const std::string &m, const std::string &e) {
             // The target would pass every check itself, so the link alone is the reason for the
             // refusal.
             mkdir(e.c_str(), 0700);
             symlink(e.c_str(), m.c_str());
         },
         ELOOP, "cannot be used: it is a symbolic link"},
        {"another user's directory made first",
         [](const std::string &m, const std::string &) {
             mkdir(m.c_str(), 0700);
             // The mode stays 0700, so only the owner check can refuse this one.
             chown(m.c_str(), 65534, 65534);
         },
         EPERM, "is not this user's own with mode 0700 (owner 65534, mode 0700): not used"},
        {"the user's own, open to others",
         [](const std::string &m, const std::string &) {
             mkdir(m.c_str(), 0700);
             chmod(m.c_str(), 0777);
         },
         EPERM, "(owner 0, mode 0777): not used"},
        {"the user's own, readable by others",
         [](const std::string &m, const std::string &) {
             mkdir(m.c_str(), 0700);
             chmod(m.c_str(), 0755);
         },
         EPERM, "(owner 0, mode 0755): not used"},
        {"a file", [](const std::string &m, const std::string &) { close(creat(m.c_str(), 0600)); },
         ENOTDIR, "cannot be used: Not a directory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Removes a link itself, not what it leads to, so the target is removed separately.
        std::filesystem::remove_all(mine);
        std::filesystem::remove_all(root.path("elsewhere"));
        // Emptied so that the previous row's message cannot satisfy the searches below.
        root.put("door.log", "");
        r.make(mine, root.path("elsewhere"));
        mode_t before = mode_of(mine);
        char path[PATH_MAX];
        errno = 0;
        EXPECT_EQ(-1, pd_open(path, sizeof path));
        EXPECT_EQ(r.err, errno);
        EXPECT_EQ(before, mode_of(mine)) << "left as it was";
        std::string log = root.get("door.log");
        EXPECT_NE(std::string::npos, log.find("private directory " + mine)) << log;
        EXPECT_NE(std::string::npos, log.find(r.logged)) << log;
    }
}

} // namespace
