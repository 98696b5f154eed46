// The lock where none can be made beside the shared file: in the door
// user's private directory, never on the shared file, which any user who
// may read it could hold. Each test runs the door as a user of its own
// (DOOR_UID) and the other local user as 65534, so it needs root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/filelock.h"
#include "platform/files/log_file.h"
#include "platform/log.h"
#include "testing/fixtures.h"
#include "testing/private_root.h"
#include "testing/process.h"

namespace {

/* Whether another process of this user finds the lock free. */
bool free_for_another(const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        int h = fl_try_lock_beside(path.c_str(), "poll.lck");
        _exit(h >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* A door directory of root's that the door may not write (0755), the poll
 * the door user's own (0644): the lock cannot be made beside it. */
struct PrivateLock : ::testing::Test {
    private_root tmp;
    scratch_dir s{"filelock"};
    std::string poll = s.path("poll.dat");
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root, to be the door's user and another user in turn";
        chmod(s.dir.c_str(), 0755);
        s.put("poll.dat", "x");
        ASSERT_EQ(0, chown(poll.c_str(), DOOR_UID, DOOR_UID));
        chmod(poll.c_str(), 0644);
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    }
    void TearDown() override { log_reset(); }
    /* The lock file the door's user takes: named for the door directory. */
    std::string private_lock() const
    {
        struct stat dir;
        stat(s.dir.c_str(), &dir);
        return tmp.of(DOOR_UID) + "/poll.lck-" + std::to_string(dir.st_dev) + "-" +
               std::to_string(dir.st_ino);
    }
};

struct door_run {
    const PrivateLock *t;
};

/* Two locks in a row, as a call's load and save take them. */
int lock_twice(void *arg)
{
    door_run *r = static_cast<door_run *>(arg);
    for (int i = 0; i < 2; i++) {
        int h = fl_lock_beside(r->t->poll.c_str(), "poll.lck");
        if (h < 0 || r->t->private_lock() != fl_last_lock_path())
            return 1 + i;
        fl_unlock(h);
    }
    return 0;
}

TEST_F(PrivateLock, TakenInThePrivateDirectoryAndSaidOnce)
{
    door_run r{this};
    EXPECT_EQ(0, run_as(DOOR_UID, lock_twice, &r));
    EXPECT_FALSE(std::filesystem::exists(s.path("poll.lck")));
    struct stat st;
    ASSERT_EQ(0, lstat(private_lock().c_str(), &st));
    EXPECT_EQ((uid_t)DOOR_UID, st.st_uid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, lstat(tmp.of(DOOR_UID).c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    std::string log = s.get("door.log");
    EXPECT_EQ(1, count_of(log, "lock " + s.path("poll.lck") +
                                   " cannot be made (Permission denied): taken as " +
                                   private_lock() + ", which only this user's processes share"))
        << log;
    EXPECT_EQ(1, count_of(log, "\n")) << log;
}

/* The attack: another user opens the poll read-only and takes every read
 * lock it can get on it, and keeps them. The door's lock does not wait. */
TEST_F(PrivateLock, AnotherUsersLocksOnThePollHoldNothing)
{
    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    struct attacker {
        std::string poll, lock;
        int ready, done;
    } who = {poll, private_lock(), ready[1], done[0]};
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(done[1]);
        _exit(run_unprivileged(
            [](void *arg) {
                attacker *a = static_cast<attacker *>(arg);
                int on_poll = 0;
                int fd = open(a->poll.c_str(), O_RDONLY);
                struct flock fl = {};
                fl.l_type = F_RDLCK;
                on_poll += fcntl(fd, F_SETLK, &fl) == 0; /* lockf's kind of lock, shared */
                on_poll += fcntl(fd, F_OFD_SETLK, &fl) == 0;
                on_poll += flock(fd, LOCK_SH | LOCK_NB) == 0;
                int reached = open(a->lock.c_str(), O_RDONLY) >= 0; /* the door's lock */
                char b = (char)(on_poll * 10 + reached);
                if (write(a->ready, &b, 1) != 1)
                    return 2;
                return read(a->done, &b, 1) == 0 ? 0 : 3;
            },
            &who));
    }
    close(ready[1]);
    close(done[0]);
    char got = 0;
    ASSERT_EQ(1, read(ready[0], &got, 1));
    EXPECT_EQ(30, got) << "every lock on the poll, none on the door's lock";

    /* The door's own lock, with a bound: before, it waited for ever. */
    door_run r{this};
    EXPECT_EQ(0, run_bounded(
                     [](void *arg) {
                         if (setgid(DOOR_UID) != 0 || setuid(DOOR_UID) != 0)
                             return 125;
                         return lock_twice(arg);
                     },
                     &r, 5000));
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* Holds the lock while another process of the user tries it, before and
 * after the poll is replaced by a rename; 0 when only the holder had it. */
int hold_while_another_tries(void *arg)
{
    door_run *r = static_cast<door_run *>(arg);
    const std::string &poll = r->t->poll;
    int h = fl_lock_beside(poll.c_str(), "poll.lck");
    if (h < 0 || r->t->private_lock() != fl_last_lock_path())
        return 1;
    if (free_for_another(poll))
        return 2;
    std::string fresh = poll + ".new";
    FILE *f = fopen(fresh.c_str(), "w");
    if (f && fclose(f) == 0 && rename(fresh.c_str(), poll.c_str()) == 0 && free_for_another(poll))
        return 3;
    fl_unlock(h);
    return free_for_another(poll) ? 0 : 4;
}

/* Every process of the door's user takes the same lock, however the lock
 * beside could not be had; in a directory the door may write, the poll is
 * replaced by a rename at each save and the lock still holds. */
TEST_F(PrivateLock, EveryProcessOfTheUserTakesTheSameOne)
{
    struct row {
        const char *name;
        bool door_owns_the_directory; /* else root's, 0755 */
    } rows[] = {
        {"a directory the door may not write", false},
        {"another user's lock file beside the poll", true},
    };
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.name);
        std::filesystem::remove(s.path("poll.lck"));
        if (rw.door_owns_the_directory) {
            ASSERT_EQ(0, chown(s.dir.c_str(), DOOR_UID, DOOR_UID));
            s.put("poll.lck", ""); /* root's, 0600 */
            chmod(s.path("poll.lck").c_str(), 0600);
        }
        door_run r{this};
        EXPECT_EQ(0, run_as(DOOR_UID, hold_while_another_tries, &r));
    }
}

/* What the sysop does for nodes of several users in a directory the door
 * may not write: a lock file made by root for their group. It is used,
 * left as it is, and nothing goes to the private directory. */
TEST_F(PrivateLock, LockFileRootMadeForTheNodesGroupIsUsedBeside)
{
    s.put("poll.lck", "");
    ASSERT_EQ(0, chown(s.path("poll.lck").c_str(), 0, DOOR_UID));
    chmod(s.path("poll.lck").c_str(), 0660);
    door_run r{this};
    EXPECT_EQ(0, run_as(
                     DOOR_UID,
                     [](void *arg) {
                         door_run *run = static_cast<door_run *>(arg);
                         int h = fl_lock_beside(run->t->poll.c_str(), "poll.lck");
                         int beside = h >= 0 && run->t->s.path("poll.lck") == fl_last_lock_path();
                         fl_unlock(h);
                         return beside ? 0 : 1;
                     },
                     &r));
    struct stat st;
    ASSERT_EQ(0, stat(s.path("poll.lck").c_str(), &st));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    EXPECT_FALSE(std::filesystem::exists(tmp.of(DOOR_UID)));
}

} // namespace
