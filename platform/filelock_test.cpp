// The lock beside a shared file: exclusive, kept across the file's
// replacement by a rename, beside a symbolic link's target.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/filelock.h"

namespace {

// Exercises the lock calls against real files in a temporary directory that is removed when the
// test's scratch goes out of scope, also after a failed ASSERT. The test process takes the lock,
// and where exclusion matters a forked child tries the same lock without waiting and reports
// through its exit status.
struct scratch {
    std::string dir;
    scratch()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char templ[] = "/tmp/voxtrellan-filelock-XXXXXX";
        dir = mkdtemp(templ);
    }
    ~scratch() { std::filesystem::remove_all(dir); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void put(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
};

/* Whether another process finds the lock free (a child, so that the
 * answer does not depend on how locks are shared inside one process). */
bool free_for_another(const std::string &path, const char *lock_name)
{
    pid_t pid = fork();
    if (pid == 0) {
        int h = fl_try_lock_beside(path.c_str(), lock_name);
        // _exit skips destructors, so the child does not remove the parent's scratch directory; a
        // lock it did get ends with it.
        _exit(h >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that dies by a signal counts as not having found the lock free.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, HeldLockStopsOthersUntilGivenBack)
{
    scratch s;
    s.put("poll.dat", "x");
    int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("poll.lck")));
    EXPECT_FALSE(free_for_another(s.path("poll.dat"), "poll.lck"));
    fl_unlock(h);
    EXPECT_TRUE(free_for_another(s.path("poll.dat"), "poll.lck"));
    fl_unlock(-1); /* harmless */
}

TEST(FileLock, SurvivesTheFileBeingReplacedByARename)
{
    scratch s;
    s.put("poll.dat", "old");
    int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    s.put("new.tmp", "new");
    // poll.dat now names another inode, while poll.lck keeps its own, so the child still meets the
    // held lock.
    ASSERT_EQ(0, rename(s.path("new.tmp").c_str(), s.path("poll.dat").c_str()));
    EXPECT_FALSE(free_for_another(s.path("poll.dat"), "poll.lck"));
    fl_unlock(h);
}

TEST(FileLock, FoundByDosNameAndBesideALinksTarget)
{
    scratch s;
    std::filesystem::create_directory(s.path("shared"));
    std::filesystem::create_directory(s.path("node"));
    s.put("shared/POLL.DAT", "x");
    std::filesystem::create_symlink(s.path("shared/POLL.DAT"), s.path("node/poll.dat"));
    // Poll.Dat differs in case from the link poll.dat; the lookup finds the link, and its resolved
    // target puts the lock in shared, not node.
    int h = fl_lock_beside(s.path("node/Poll.Dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("shared/poll.lck")));
    EXPECT_FALSE(std::filesystem::exists(s.path("node/poll.lck")));
    EXPECT_FALSE(free_for_another(s.path("shared/POLL.DAT"), "poll.lck"));
    fl_unlock(h);
}

TEST(FileLock, MissingFileLocksInTheGivenDirectoryOrTheCurrentOne)
{
    scratch s;
    int h = fl_lock_beside(s.path("none.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("poll.lck")));
    fl_unlock(h);

    std::string old = std::filesystem::current_path();
    ASSERT_EQ(0, chdir(s.dir.c_str()));
    h = fl_lock_beside("none.dat", "here.lck");
    // EXPECT rather than ASSERT, so that a failure still reaches the chdir back; the working
    // directory belongs to the whole process.
    EXPECT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("here.lck")));
    fl_unlock(h);
    ASSERT_EQ(0, chdir(old.c_str()));
}

TEST(FileLock, LockFileThatIsALinkIsNotFollowedTheDirectoryIsLockedInstead)
{
    scratch s;
    s.put("poll.dat", "x");
    // The link dangles: an open that followed it with O_CREAT would create elsewhere, so its
    // absence below shows that the link was refused.
    std::filesystem::create_symlink(s.path("elsewhere"), s.path("poll.lck"));
    int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_FALSE(std::filesystem::exists(s.path("elsewhere")));
    fl_unlock(h);
}

} // namespace
