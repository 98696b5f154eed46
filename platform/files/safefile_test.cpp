// Rewriting the head of a file through a temporary file and a rename.
#include <gtest/gtest.h>

#include <errno.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/safefile.h"
#include "platform/seams.h"
#include "testing/fixtures.h"
#include "testing/process.h"

namespace {

TEST(SafeFile, HeadIsReplacedTailAndPermissionsKept)
{
    scratch_dir s{"safefile"};
    s.put("poll.dat", "0123456789TAIL");
    chmod(s.path("poll.dat").c_str(), 0640);
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abcdefghij", 10));
    EXPECT_EQ("abcdefghijTAIL", s.get("poll.dat"));
    struct stat st;
    ASSERT_EQ(0, stat(s.path("poll.dat").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1, s.entries()); /* no temporary file left */
}

TEST(SafeFile, ShorterFileGrowsToTheHead)
{
    scratch_dir s{"safefile"};
    s.put("poll.dat", "");
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ("abc", s.get("poll.dat"));
}

TEST(SafeFile, MissingFileIsNotCreated)
{
    scratch_dir s{"safefile"};
    EXPECT_EQ(-1, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ(0, s.entries());
}

TEST(SafeFile, FileIsFoundByItsDosName)
{
    scratch_dir s{"safefile"};
    s.put("POLL.DAT", "xyz!");
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ("abc!", s.get("POLL.DAT"));
    EXPECT_EQ(1, s.entries());
}

TEST(SafeFile, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    scratch_dir s{"safefile"};
    std::filesystem::create_directory(s.path("data"));
    s.put("data/real.dat", "old contents");
    ASSERT_EQ(0, symlink("data/real.dat", s.path("poll.dat").c_str()));
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(s.path("poll.dat")));
    EXPECT_EQ("new contents", s.get("data/real.dat"));
    EXPECT_EQ(2, s.entries());
}

TEST(SafeFile, ReplaceKeepsTheNameFoundAndThePermissions)
{
    scratch_dir s{"safefile"};
    s.put("DOOR.SYS", std::string(5000, 'o'));
    chmod(s.path("DOOR.SYS").c_str(), 0604);
    ASSERT_EQ(0, sf_replace(s.path("door.sys").c_str(), "new\r\n", 5));
    EXPECT_EQ("new\r\n", s.get("DOOR.SYS")); /* nothing of the longer old file */
    struct stat st;
    ASSERT_EQ(0, stat(s.path("DOOR.SYS").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    EXPECT_EQ(1, s.entries());
}

TEST(SafeFile, ReplaceCreatesAMissingFileWithTheUsualBits)
{
    scratch_dir s{"safefile"};
    mode_t old_mask = umask(022);
    ASSERT_EQ(0, sf_replace(s.path("chain.txt").c_str(), "abc", 3));
    umask(old_mask);
    EXPECT_EQ("abc", s.get("chain.txt"));
    struct stat st;
    ASSERT_EQ(0, stat(s.path("chain.txt").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(1, s.entries());
}

TEST(SafeFile, ReplaceThroughASymbolicLinkKeepsTheLink)
{
    scratch_dir s{"safefile"};
    std::filesystem::create_directory(s.path("node1"));
    s.put("node1/DOOR.SYS", "old contents");
    ASSERT_EQ(0, symlink("node1/DOOR.SYS", s.path("door.sys").c_str()));
    ASSERT_EQ(0, sf_replace(s.path("door.sys").c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(s.path("door.sys")));
    EXPECT_EQ("new", s.get("node1/DOOR.SYS"));
    EXPECT_EQ(2, s.entries());
}

/* The failures a test injects: the step call (counted from 1 over every
 * step of the save) that fails, every write cut to at most write_cap
 * bytes so that a save takes many writes, and whether the failure is a
 * crash of the whole process instead of an error. */
struct fault_plan {
    int fail_at;
    size_t write_cap;
    bool crash;
    int err; /* 0: ENOSPC for a write, EIO for the other steps */
    int steps;
    bool fired;
};
fault_plan plan;

int planned_fault(sf_step step, size_t *size)
{
    plan.steps++;
    if (size && plan.write_cap && *size > plan.write_cap)
        *size = plan.write_cap;
    if (plan.steps != plan.fail_at)
        return 0;
    plan.fired = true;
    if (plan.crash)
        _exit(0);
    if (plan.err)
        return plan.err;
    return step == SF_WRITE ? ENOSPC : EIO;
}

void start_plan(int fail_at, size_t write_cap, bool crash, int err = 0)
{
    plan = fault_plan{fail_at, write_cap, crash, err, 0, false};
    sf_set_fault_hook(planned_fault);
}

/* A saver under test: the file it works on, what is there before, what it
 * writes, and what the file holds after a save that went through. */
struct save_case {
    const char *name;
    int (*save)(const char *, const void *, size_t);
    std::string before;
    std::string data;
    std::string after;
};

std::vector<save_case> save_cases()
{
    std::string old_poll(39204, 'o'), new_poll(39204, 'n');
    std::string tail = "bytes past the record";
    std::string old_drop, new_drop;
    for (int i = 0; i < 600; i++)
        old_drop += "old line " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 29; i++)
        new_drop += "new " + std::to_string(i) + "\r\n";
    return {
        {"PollHead", sf_rewrite_head, old_poll + tail, new_poll, new_poll + tail},
        {"DropFile", sf_replace, old_drop, new_drop, new_drop},
    };
}

/* Whatever step fails, the file is whole, old or new: old when the save
 * says it failed, new when it says it worked; no temporary file stays. */
TEST(SafeFile, SaveInterruptedAtEveryStepLeavesTheOldFileOrTheNew)
{
    for (const save_case &c : save_cases()) {
        for (size_t cap : {(size_t)0, (size_t)4096, (size_t)1000}) {
            int steps_seen = 0;
            for (int n = 1;; n++) {
                SCOPED_TRACE(std::string(c.name) + " write cap " + std::to_string(cap) +
                             ", failing step " + std::to_string(n));
                scratch_dir s{"safefile"};
                s.put("file", c.before);
                start_plan(n, cap, false);
                int rc = c.save(s.path("file").c_str(), c.data.data(), c.data.size());
                sf_set_fault_hook(nullptr);
                std::string got = s.get("file");
                if (rc == 0)
                    EXPECT_TRUE(got == c.after) << "a save that worked left other bytes";
                else
                    EXPECT_TRUE(got == c.before) << "a save that failed changed the file";
                EXPECT_EQ(1, s.entries());
                if (!plan.fired) {
                    EXPECT_EQ(0, rc);
                    steps_seen = plan.steps;
                    break;
                }
                EXPECT_EQ(-1, rc);
            }
            /* create, the writes, sync, close, rename */
            EXPECT_GE(steps_seen, 5) << c.name;
        }
    }
}

/* A process killed at any step of the save leaves the old file or the new
 * one (a temporary file may stay behind; it is never the file). */
TEST(SafeFile, CrashAtEveryStepLeavesTheOldFileOrTheNew)
{
    for (const save_case &c : save_cases()) {
        bool old_seen = false, new_seen = false;
        for (int n = 1; n < 10000; n++) {
            SCOPED_TRACE(std::string(c.name) + ", crash at step " + std::to_string(n));
            scratch_dir s{"safefile"};
            s.put("file", c.before);
            pid_t pid = fork();
            if (pid == 0) {
                start_plan(n, 8192, true);
                c.save(s.path("file").c_str(), c.data.data(), c.data.size());
                _exit(2); /* the save ran to its end */
            }
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            ASSERT_TRUE(WIFEXITED(status));
            std::string got = s.get("file");
            EXPECT_TRUE(got == c.before || got == c.after) << got.size() << " bytes";
            old_seen = old_seen || got == c.before;
            new_seen = new_seen || got == c.after;
            if (WEXITSTATUS(status) == 2) {
                EXPECT_EQ(c.after, got);
                break;
            }
        }
        EXPECT_TRUE(old_seen && new_seen) << c.name;
    }
}

/* A full disk: the first writes go through, then there is no room. */
TEST(SafeFile, FullDiskKeepsTheOldFile)
{
    for (const save_case &c : save_cases()) {
        SCOPED_TRACE(c.name);
        scratch_dir s{"safefile"};
        s.put("file", c.before);
        start_plan(4, 512, false, ENOSPC); /* create, two writes of 512, then none */
        EXPECT_EQ(-1, c.save(s.path("file").c_str(), c.data.data(), c.data.size()));
        sf_set_fault_hook(nullptr);
        EXPECT_TRUE(plan.fired);
        EXPECT_TRUE(s.get("file") == c.before);
        EXPECT_EQ(1, s.entries());
    }
}

/* Where no temporary file can be made or renamed (a directory that is not
 * ours, a file mounted on its own), the file is rewritten in place. */
TEST(SafeFile, BlockedTemporaryFileFallsBackToRewritingInPlace)
{
    struct blocked_case {
        const char *name;
        int fail_at; /* the step refused */
        int err;
    };
    const blocked_case blocks[] = {
        {"DirectoryNotWritable", 1, EACCES},
        {"FileIsAMountPoint", -1, EBUSY}, /* the rename: found below */
    };
    for (const save_case &c : save_cases()) {
        for (const blocked_case &b : blocks) {
            SCOPED_TRACE(std::string(c.name) + " " + b.name);
            int fail_at = b.fail_at;
            if (fail_at < 0) {
                /* The rename is the last step of a save that goes through. */
                scratch_dir dry{"safefile"};
                dry.put("file", c.before);
                start_plan(0, 0, false);
                ASSERT_EQ(0, c.save(dry.path("file").c_str(), c.data.data(), c.data.size()));
                fail_at = plan.steps;
            }
            scratch_dir s{"safefile"};
            s.put("file", c.before);
            start_plan(fail_at, 0, false, b.err);
            EXPECT_EQ(0, c.save(s.path("file").c_str(), c.data.data(), c.data.size()));
            sf_set_fault_hook(nullptr);
            EXPECT_TRUE(plan.fired);
            EXPECT_TRUE(s.get("file") == c.after);
            EXPECT_EQ(1, s.entries());
        }
    }
}

/* A FIFO or a device under the name is neither waited on nor written. */
TEST(SafeFile, NameThatIsNoRegularFileIsLeftAlone)
{
    for (auto save : {sf_rewrite_head, sf_replace}) {
        scratch_dir s{"safefile"};
        ASSERT_EQ(0, mkfifo(s.path("kelvo.dat").c_str(), 0644));
        EXPECT_EQ(-1, save(s.path("kelvo.dat").c_str(), "abc", 3));
        EXPECT_TRUE(std::filesystem::is_fifo(s.path("kelvo.dat")));
        EXPECT_EQ(1, s.entries());
    }
}

/* A file made read-only stays as it is, though a rename in a writable
 * directory would get past it (run without the privilege that writes
 * anyway). */
TEST(SafeFile, ReadOnlyFileIsNotWritten)
{
    for (auto save : {sf_rewrite_head, sf_replace}) {
        scratch_dir s{"safefile"};
        s.put("DOOR.SYS", "old contents");
        chmod(s.path("DOOR.SYS").c_str(), 0444);
        chmod(s.dir.c_str(), 0777);
        struct attempt {
            int (*save)(const char *, const void *, size_t);
            std::string path;
        } a = {save, s.path("DOOR.SYS")};
        int refused = run_unprivileged(
            [](void *arg) {
                attempt *tried = (attempt *)arg;
                return tried->save(tried->path.c_str(), "new", 3) == -1 ? 0 : 1;
            },
            &a);
        EXPECT_EQ(0, refused);
        EXPECT_EQ("old contents", s.get("DOOR.SYS"));
        EXPECT_EQ(1, s.entries());
    }
}

} // namespace
