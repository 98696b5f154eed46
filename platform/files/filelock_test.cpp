// The lock beside a shared file: exclusive, kept across the file's
// replacement by a rename, beside a symbolic link's target.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/filelock.h"
#include "platform/console/keyboard.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/wait_source.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/private_root.h"
#include "testing/process.h"

namespace {

/* Whether another process finds the lock free (a child, so that the
 * answer does not depend on how locks are shared inside one process). */
bool free_for_another(const std::string &path, const char *lock_name)
{
    pid_t pid = fork();
    if (pid == 0) {
        int h = fl_try_lock_beside(path.c_str(), lock_name);
        _exit(h >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, HeldLockStopsOthersUntilGivenBack)
{
    scratch_dir s{"filelock"};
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
    scratch_dir s{"filelock"};
    s.put("poll.dat", "old");
    int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    s.put("new.tmp", "new");
    ASSERT_EQ(0, rename(s.path("new.tmp").c_str(), s.path("poll.dat").c_str()));
    EXPECT_FALSE(free_for_another(s.path("poll.dat"), "poll.lck"));
    fl_unlock(h);
}

TEST(FileLock, FoundByDosNameAndBesideALinksTarget)
{
    scratch_dir s{"filelock"};
    std::filesystem::create_directory(s.path("shared"));
    std::filesystem::create_directory(s.path("node"));
    s.put("shared/POLL.DAT", "x");
    std::filesystem::create_symlink(s.path("shared/POLL.DAT"), s.path("node/poll.dat"));
    int h = fl_lock_beside(s.path("node/Poll.Dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("shared/poll.lck")));
    EXPECT_FALSE(std::filesystem::exists(s.path("node/poll.lck")));
    EXPECT_FALSE(free_for_another(s.path("shared/POLL.DAT"), "poll.lck"));
    fl_unlock(h);
}

TEST(FileLock, MissingFileLocksInTheGivenDirectoryOrTheCurrentOne)
{
    scratch_dir s{"filelock"};
    int h = fl_lock_beside(s.path("none.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("poll.lck")));
    fl_unlock(h);

    std::string old = std::filesystem::current_path();
    ASSERT_EQ(0, chdir(s.dir.c_str()));
    h = fl_lock_beside("none.dat", "here.lck");
    EXPECT_GE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(s.path("here.lck")));
    fl_unlock(h);
    ASSERT_EQ(0, chdir(old.c_str()));
}

/* A link planted as the lock file is not followed, nor is anything made
 * where it points; no lock is taken and the log says why. */
TEST(FileLock, LockFileThatIsALinkIsRefusedAndLogged)
{
    scratch_dir s{"filelock"};
    s.put("poll.dat", "x");
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    std::filesystem::create_symlink(s.path("elsewhere"), s.path("poll.lck"));
    EXPECT_EQ(-1, fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck"));
    EXPECT_FALSE(std::filesystem::exists(s.path("elsewhere")));
    log_reset();
    EXPECT_NE(std::string::npos, s.get("door.log").find("lock " + s.path("poll.lck") + " not taken"))
        << s.get("door.log");
}

/* A lock not taken is logged with the whole path of the lock file (or
 * of the guarded file, when its directory is not there) and why, even
 * when the door names its files relative to its directory. */
TEST(FileLock, RefusalsNameTheWholePathAndWhy)
{
    scratch_dir s{"filelock"};
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(s.dir.c_str(), real));
    const std::string here = real;
    ASSERT_EQ(0, mkfifo(s.path("fifo.lck").c_str(), 0600));
    struct {
        const char *what, *path, *lock_name;
        std::string logged;
    } rows[] = {
        {"a lock file that is a FIFO", "poll.dat", "fifo.lck",
         "lock " + here + "/fifo.lck not used: it is not a regular file"},
        {"a directory that is not there", "gone/poll.dat", "poll.lck",
         "lock poll.lck for " + here + "/gone/poll.dat not taken: its directory is not there"},
    };
    current_dir in{s.dir};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
        EXPECT_EQ(-1, fl_lock_beside(r.path, r.lock_name));
        log_reset();
        std::string logged = s.get("door.log");
        EXPECT_NE(std::string::npos, logged.find(r.logged)) << logged;
        EXPECT_EQ(std::string::npos, logged.find(" ./")) << logged;
        unlink(s.path("door.log").c_str());
    }
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/* Only the door's user may open the lock file, whatever the umask; the
 * group as well when the directory is a group's. One left readable by
 * an older door is made strict again. */
TEST(FileLock, LockFileIsTheDoorsUsersOrTheDirectorysGroups)
{
    struct row {
        const char *name;
        mode_t dir_mode;
        mode_t existing; /* 0: no lock file yet */
        mode_t expected;
    } rows[] = {
        {"private directory", 0755, 0, 0600},
        {"group's directory", 02770, 0, 0660},
        {"old lock file anyone could read", 0755, 0644, 0600},
        {"old lock file anyone could write", 0755, 0666, 0600},
        {"old lock file in a group's directory", 02775, 0666, 0660},
    };
    mode_t old_mask = umask(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        scratch_dir s{"filelock"};
        chmod(s.dir.c_str(), r.dir_mode);
        if (r.existing) {
            s.put("poll.lck", "");
            chmod(s.path("poll.lck").c_str(), r.existing);
        }
        int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
        EXPECT_GE(h, 0);
        EXPECT_EQ(r.expected, mode_of(s.path("poll.lck")));
        fl_unlock(h);
    }
    umask(old_mask);
}

/* Another local user takes every lock it can get on the lock file, the
 * door's lock included, and keeps them: the door still gets its lock.
 * (The door's own call gives that user a lock of its own, in its private
 * directory, never the door's.) */
TEST(FileLock, AnotherUserCannotHoldTheDoorsLock)
{
    private_root tmp;
    scratch_dir s{"filelock"};
    chmod(s.dir.c_str(), 0755);
    s.put("poll.dat", "x");
    int h = fl_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    ASSERT_GE(h, 0);
    fl_unlock(h);

    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    struct holder {
        std::string poll, lock;
        int ready, done;
    } who = {s.path("poll.dat"), s.path("poll.lck"), ready[1], done[0]};
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(done[1]);
        int status = run_unprivileged(
            [](void *arg) {
                holder *w = (holder *)arg;
                int got = 0;
                int fd = open(w->lock.c_str(), O_RDONLY);
                if (fd >= 0) {
                    struct flock fl = {};
                    fl.l_type = F_RDLCK;
                    got += flock(fd, LOCK_EX | LOCK_NB) == 0;
                    got += fcntl(fd, F_OFD_SETLK, &fl) == 0;
                    got += fcntl(fd, F_SETLK, &fl) == 0;
                }
                got += fl_try_lock_beside(w->poll.c_str(), "poll.lck") >= 0 &&
                       w->lock == fl_last_lock_path();
                char b = (char)got;
                if (write(w->ready, &b, 1) != 1)
                    return 2;
                /* holds until the test is done */
                return read(w->done, &b, 1) == 0 ? 0 : 3;
            },
            &who);
        _exit(status);
    }
    close(ready[1]);
    close(done[0]);
    char got = 0;
    ASSERT_EQ(1, read(ready[0], &got, 1));
    EXPECT_EQ(0, got) << "locks the other user took";
    h = fl_try_lock_beside(s.path("poll.dat").c_str(), "poll.lck");
    EXPECT_GE(h, 0);
    fl_unlock(h);
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* A process of the door's own user holding the lock until told. */
struct lock_holder {
    pid_t pid = -1;
    int release = -1;
    lock_holder(const std::string &path, int hold_ms = -1)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            int h = fl_lock_beside(path.c_str(), "poll.lck");
            char b = h >= 0;
            if (write(ready[1], &b, 1) != 1)
                _exit(2);
            struct pollfd p = {go[0], POLLIN, 0};
            poll(&p, 1, hold_ms);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        release = go[1];
        char b = 0;
        if (read(ready[0], &b, 1) != 1 || !b)
            ADD_FAILURE() << "the holder did not get the lock";
        close(ready[0]);
    }
    ~lock_holder()
    {
        if (release >= 0)
            close(release);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
};

/* After the delay, a child does what ends the call: sends the signal to
 * the test's process, or closes the caller's end of the line. */
pid_t later(int delay_ms, int signo, int close_fd = -1)
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        usleep((useconds_t)delay_ms * 1000);
        if (signo)
            kill(parent, signo);
        if (close_fd >= 0)
            close(close_fd);
        _exit(0);
    }
    return pid;
}

struct LockWait : ::testing::Test {
    scratch_dir s{"filelock"};
    std::string poll_path;
    void SetUp() override
    {
        sig_install();
        sig_clear();
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
        poll_path = s.path("poll.dat");
        s.put("poll.dat", "x");
    }
    void TearDown() override
    {
        sig_clear();
        fl_set_grace_ms(-1);
        log_reset();
    }
};

/* Without a watch on the signals the door waited through SIGTERM for as
 * long as the holder liked; now a signal during the wait gives the holder
 * the grace from then, and the log says why the wait ended. */
TEST_F(LockWait, ASignalEndsTheWaitAfterTheGrace)
{
    lock_holder holder(poll_path);
    fl_set_grace_ms(300);
    pid_t sender = later(200, SIGTERM);
    errno = 0;
    EXPECT_EQ(-1, fl_lock_beside(poll_path.c_str(), "poll.lck"));
    EXPECT_EQ(EINTR, errno);
    EXPECT_EQ(SIGTERM, sig_pending());
    waitpid(sender, nullptr, 0);
    EXPECT_NE(std::string::npos,
              s.get("door.log").find("a signal asked the door to end and another program still "
                                     "held the lock 0.3 s later"))
        << s.get("door.log");
}

TEST_F(LockWait, TheCallerHangingUpEndsTheWaitAfterTheGrace)
{
    lock_holder holder(poll_path); /* first: it keeps no end of the line */
    fl_set_grace_ms(300);
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    ASSERT_EQ(0, line_choose(("fd:" + std::to_string(pair[0])).c_str()));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
    pid_t caller = later(200, 0, pair[1]);
    close(pair[1]); /* the child's copy is now the caller's only end */
    errno = 0;
    EXPECT_EQ(-1, fl_lock_beside(poll_path.c_str(), "poll.lck"));
    EXPECT_EQ(ECONNRESET, errno);
    waitpid(caller, nullptr, 0);
    line_deinit(0);
    line_mem_reset();
    close(pair[0]);
    EXPECT_NE(std::string::npos,
              s.get("door.log").find("the caller hung up and another program still held the lock"))
        << s.get("door.log");
}

/* The end asked while the save waits (a hang-up or a signal right after
 * the caller pressed X) gives the holder the same grace as the end asked
 * before the save began: a holder that lets go within it is waited for,
 * whichever came first. */
TEST_F(LockWait, TheHolderGetsTheGraceWhenTheEndComesDuringTheWait)
{
    lock_holder holder(poll_path, 500);
    fl_set_grace_ms(60000);
    pid_t sender = later(100, SIGTERM);
    int h = fl_lock_beside(poll_path.c_str(), "poll.lck");
    EXPECT_GE(h, 0) << s.get("door.log");
    fl_unlock(h);
    waitpid(sender, nullptr, 0);
    EXPECT_EQ(SIGTERM, sig_pending());
}

/* The save on the way out starts when the end was asked already: the
 * holder gets a grace to let go, which a normal save needs, and no more. */
TEST_F(LockWait, OnTheWayOutTheHolderGetsAGraceAndNoMore)
{
    raise(SIGTERM);
    ASSERT_EQ(SIGTERM, sig_pending());
    {
        lock_holder holder(poll_path, 200);
        fl_set_grace_ms(60000);
        int h = fl_lock_beside(poll_path.c_str(), "poll.lck");
        EXPECT_GE(h, 0) << "a holder that lets go within the grace";
        fl_unlock(h);
    }
    {
        lock_holder holder(poll_path);
        fl_set_grace_ms(300);
        errno = 0;
        EXPECT_EQ(-1, fl_lock_beside(poll_path.c_str(), "poll.lck"));
        EXPECT_EQ(EINTR, errno);
    }
    EXPECT_NE(std::string::npos, s.get("door.log").find("another program still held the lock"));
}

/* A save waiting for another node's lock serves the node socket on each
 * of its turns (an attached sysop's screen, `nodes`) and hands the
 * sysop's keys to the kit, then takes the lock once it is let go. */
int lock_wait_turns;
uint16_t lock_wait_key;
const struct wt_source counting_source = {
    .before = [] { lock_wait_turns++; },
    .fill = [](struct pollfd *, int) { return 0; },
    .ready = nullptr,
    .soon_ms = nullptr,
};

TEST_F(LockWait, TheNodeSocketIsServedAndTheSysopsKeysTakenMeanwhile)
{
    lock_wait_turns = 0;
    lock_wait_key = 0;
    kbd_flush();
    wt_set_source(&counting_source);
    wt_set_side_keys([] {
        if (kbd_hit())
            lock_wait_key = kbd_get();
    });
    kbd_push(KBD_ALT_H);
    {
        lock_holder holder(poll_path, 300);
        int h = fl_lock_beside(poll_path.c_str(), "poll.lck");
        EXPECT_GE(h, 0) << s.get("door.log");
        fl_unlock(h);
    }
    wt_set_source(nullptr);
    wt_set_side_keys(nullptr);
    EXPECT_EQ(KBD_ALT_H, lock_wait_key);
    EXPECT_GT(lock_wait_turns, 1);
}

} // namespace
