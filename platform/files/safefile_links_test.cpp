// The shared files in directories others can write: links that are not
// the sysop's own, a file swapped for another between read and write,
// new files' bits, and the temporaries a killed save left behind.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/files/log_file.h"
#include "platform/files/safefile.h"
#include "testing/fixtures.h"
#include "testing/process.h"

namespace {

struct SharedDir : ::testing::Test {
    scratch_dir s{"links"};
    void SetUp() override
    {
        chmod(s.dir.c_str(), 0755); /* the unprivileged steps may come in */
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    }
    void TearDown() override { log_reset(); }
    std::string logged() const { return s.get("door.log"); }
};

/* A symbolic link made as another user. */
int link_as_nobody(const std::string &target, const std::string &where)
{
    struct names {
        std::string target, where;
    } n = {target, where};
    return run_unprivileged(
        [](void *arg) {
            names *link = (names *)arg;
            return symlink(link->target.c_str(), link->where.c_str()) == 0 ? 0 : 1;
        },
        &n);
}

/* Another user plants kelvo.dat or door.sys as a link to a private file
 * of the door's user: no save, read or rewrite goes through it, whoever
 * made the link, unless it is the sysop's own in a directory only the
 * door's user may write. */
TEST_F(SharedDir, LinksThatAreNotTheSysopsOwnAreNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    struct row {
        const char *name;
        mode_t dir_mode;
        bool by_nobody; /* the link belongs to another user */
    } rows[] = {
        {"another user's link in a sticky directory anyone may write", 01777, true},
        {"the door user's own link, but in a directory anyone may write", 01777, false},
        {"the door user's own link in a directory the group may write", 0775, false},
        {"another user's link in the door user's private directory", 0755, true},
    };
    using saver = int (*)(const char *, const void *, size_t);
    struct way {
        const char *name;
        saver save;
    } ways[] = {
        {"rewrite head", sf_rewrite_head},
        {"replace", sf_replace},
        {"read", [](const char *p, const void *, size_t) {
             FILE *f = sf_open_read(p, nullptr);
             if (f)
                 fclose(f);
             return f ? 0 : -1;
         }},
    };
    s.put("notes", "private notes");
    chmod(s.path("notes").c_str(), 0600);
    for (const row &r : rows) {
        for (const way &w : ways) {
            SCOPED_TRACE(std::string(r.name) + ", " + w.name);
            std::filesystem::remove_all(s.path("node"));
            ASSERT_EQ(0, mkdir(s.path("node").c_str(), 0755));
            ASSERT_EQ(0, chmod(s.path("node").c_str(), r.dir_mode));
            std::string link = s.path("node/kelvo.dat");
            if (r.by_nobody) {
                chmod(s.path("node").c_str(), 01777);
                ASSERT_EQ(0, link_as_nobody(s.path("notes"), link));
                chmod(s.path("node").c_str(), r.dir_mode);
            } else {
                ASSERT_EQ(0, symlink(s.path("notes").c_str(), link.c_str()));
            }
            errno = 0;
            EXPECT_EQ(-1, w.save(link.c_str(), "poll image", 10));
            EXPECT_EQ(ELOOP, errno);
            EXPECT_EQ("private notes", s.get("notes"));
            EXPECT_TRUE(std::filesystem::is_symlink(link));
        }
    }
    EXPECT_NE(std::string::npos, logged().find("node/kelvo.dat is a symbolic link that is not the "
                                               "sysop's own"))
        << logged();
}

/* The file read at start is the one written back at exit, and only it:
 * when another file took its name meanwhile, or the directory itself was
 * swapped, nothing is written. */
TEST_F(SharedDir, OnlyTheVeryFileReadAtStartIsWrittenBack)
{
    struct row {
        const char *name;
        void (*swap)(const scratch_dir &s);
        bool written;
        int err; /* why not */
    } rows[] = {
        {"the same file", [](const scratch_dir &) {}, true, 0},
        {"the same file, changed in place", [](const scratch_dir &dir) { dir.put("node/DOOR.SYS", "edited"); },
         true, 0},
        {"another file renamed over it",
         [](const scratch_dir &dir) {
             dir.put("node/other", "planted");
             rename(dir.path("node/other").c_str(), dir.path("node/DOOR.SYS").c_str());
         },
         false, ESTALE},
        {"the directory swapped for another",
         [](const scratch_dir &dir) {
             rename(dir.path("node").c_str(), dir.path("node.old").c_str());
             mkdir(dir.path("node").c_str(), 0755);
             dir.put("node/DOOR.SYS", "planted");
         },
         false, ESTALE},
        {"the file gone", [](const scratch_dir &dir) { unlink(dir.path("node/DOOR.SYS").c_str()); }, false,
         ENOENT},
    };
    using writer = int (*)(const struct sf_origin *, const void *, size_t);
    for (writer write : {sf_replace_origin, sf_write_origin}) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.name);
            std::filesystem::remove_all(s.path("node"));
            std::filesystem::remove_all(s.path("node.old"));
            mkdir(s.path("node").c_str(), 0755);
            s.put("node/DOOR.SYS", "as read");
            struct sf_origin origin;
            FILE *f = sf_open_read(s.path("node/door.sys").c_str(), &origin);
            ASSERT_NE(nullptr, f);
            fclose(f);
            EXPECT_EQ(1, origin.known);
            EXPECT_STREQ("DOOR.SYS", origin.name);
            r.swap(s);
            std::string before = s.get("node/DOOR.SYS");
            int rc = write(&origin, "WRITTEN", 7);
            if (r.written) {
                EXPECT_EQ(0, rc);
                EXPECT_EQ("WRITTEN", s.get("node/DOOR.SYS").substr(0, 7));
            } else {
                int err = errno;
                EXPECT_EQ(-1, rc);
                EXPECT_EQ(r.err, err) << strerror(err);
                EXPECT_EQ(before, s.get("node/DOOR.SYS"));
            }
        }
    }
}

/* A FIFO under the name is refused at once, without waiting for a writer. */
TEST_F(SharedDir, FifoIsNotOpenedForReading)
{
    ASSERT_EQ(0, mkfifo(s.path("kelvo.dat").c_str(), 0666));
    errno = 0;
    EXPECT_EQ(nullptr, sf_open_read(s.path("kelvo.dat").c_str(), nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_NE(0, sf_check_writable(s.path("kelvo.dat").c_str()));
    EXPECT_NE(std::string::npos, logged().find("kelvo.dat is not a regular file")) << logged();
}

/* New files get the bits asked for, not what the umask leaves (0666 under
 * umask 0 would let every user rewrite the poll); a name taken in any way
 * is not created over. */
TEST_F(SharedDir, CreatedFilesGetExactlyTheirBits)
{
    mode_t old_mask = umask(0);
    EXPECT_EQ(0, sf_create(s.path("kelvo.dat").c_str(), "abc", 3, 0644));
    umask(077);
    EXPECT_EQ(0, sf_create(s.path("other.dat").c_str(), "abc", 3, 0644));
    umask(old_mask);
    for (const char *name : {"kelvo.dat", "other.dat"}) {
        struct stat st;
        ASSERT_EQ(0, stat(s.path(name).c_str(), &st));
        EXPECT_EQ(0644u, st.st_mode & 07777) << name;
    }
    EXPECT_EQ("abc", s.get("kelvo.dat"));

    errno = 0;
    EXPECT_EQ(-1, sf_create(s.path("KELVO.DAT").c_str(), "new", 3, 0644));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("abc", s.get("kelvo.dat"));
    ASSERT_EQ(0, symlink(s.path("nowhere").c_str(), s.path("dangling.dat").c_str()));
    EXPECT_EQ(-1, sf_create(s.path("dangling.dat").c_str(), "new", 3, 0644));
    EXPECT_FALSE(std::filesystem::exists(s.path("nowhere")));
}

/* Temporaries of this file's saves go, and nothing else: not another
 * file's, not a name that only looks like one, not a directory. */
TEST_F(SharedDir, StaleTemporariesOfTheFileAloneAreRemoved)
{
    s.put("kelvo.dat", "poll");
    std::vector<std::string> stale = {".kelvo.dat.Ab3xYz", ".kelvo.dat.000000"};
    std::vector<std::string> kept = {
        ".kelvo.dat.Ab3xY",   ".kelvo.dat.Ab3xYz7", ".kelvo.dat.Ab-xYz", "kelvo.dat.Ab3xYz",
        ".door.sys.Ab3xYz",   ".kelvo.lck.Ab3xYz",  ".kelvo.dat.bak",    "kelvo.dat~",
    };
    for (const std::string &n : stale)
        s.put(n, "half a poll");
    for (const std::string &n : kept)
        s.put(n, "keep me");
    mkdir(s.path(".kelvo.dat.DIRDIR").c_str(), 0755);
    EXPECT_EQ(2, sf_remove_stale_temps(s.path("kelvo.dat").c_str()));
    for (const std::string &n : stale)
        EXPECT_FALSE(std::filesystem::exists(s.path(n))) << n;
    for (const std::string &n : kept)
        EXPECT_EQ("keep me", s.get(n)) << n;
    EXPECT_TRUE(std::filesystem::is_directory(s.path(".kelvo.dat.DIRDIR")));
    EXPECT_EQ("poll", s.get("kelvo.dat"));
}

/* A save killed between writing its temporary file and the rename leaves
 * exactly that file, under a name the removal knows. */
TEST_F(SharedDir, SaveKilledBeforeItsRenameLeavesATemporaryTheRemovalFinds)
{
    s.put("kelvo.dat", "old");
    ASSERT_TRUE(killed_before_rename([&] { sf_rewrite_head(s.path("kelvo.dat").c_str(), "new", 3); }));
    int temps = 0;
    for (auto &e : std::filesystem::directory_iterator(s.dir))
        temps += e.path().filename().string().rfind(".kelvo.dat.", 0) == 0;
    EXPECT_EQ(1, temps);
    EXPECT_EQ("old", s.get("kelvo.dat"));
    EXPECT_EQ(1, sf_remove_stale_temps(s.path("kelvo.dat").c_str()));
}

} // namespace
