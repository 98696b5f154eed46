// The booth's store against a hostile or failing poll file: a FIFO under
// its name, a umask that would open it to all, a save killed before its
// end, and what the sysop's log says about each poll that cannot be kept.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/booth.h"
#include "door/booth_fixtures.h"
#include "door/store.h"
#include "kit/od_kit.h"
#include "platform/files/filelock.h"
#include "platform/files/log_file.h"
#include "platform/log.h"
#include "platform/files/safefile.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "testing/private_root.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* A session whose log is a file in the scratch directory, with the call
 * named as a board's drop file would name it. */
struct StoreLog : ::testing::Test {
    session s;
    void SetUp() override
    {
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file((s.dir + "/door.log").c_str()));
        od_control.od_rbbs_node = 4;
        strcpy(od_control.user_name, "Ann Lee");
    }
    void TearDown() override
    {
        sf_set_fault_hook(nullptr);
        log_reset();
    }
    std::string logged() const { return s.read_file("door.log"); }
    /* The poll as the log names it: in full. */
    std::string poll() const { return std::filesystem::canonical(s.dir).string() + "/kelvo.dat"; }
    bool logged_has(const std::string &text) const
    {
        return logged().find("node 4, caller Ann Lee: " + text) != std::string::npos;
    }
};

/* Runs body in a child that a few seconds end: a load that waits for a
 * FIFO's writer shows as a child killed by the alarm. */
int in_child_with_alarm(void (*body)())
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(5);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StoreLog, FifoAsThePollNeitherBlocksTheLoadNorIsReplaced)
{
    ASSERT_EQ(0, mkfifo("kelvo.dat", 0666));
    EXPECT_EQ(0, in_child_with_alarm([] {
                  load_file();
                  booth_enrol("Ann Lee");
                  save_file();
              }));
    EXPECT_TRUE(std::filesystem::is_fifo(s.dir + "/kelvo.dat"));
    EXPECT_TRUE(logged_has("poll " + poll() + " cannot be read: Invalid argument")) << logged();
    EXPECT_TRUE(logged_has("poll not saved: " + poll())) << logged();
}

TEST_F(StoreLog, NewPollIsReadableByAllAndWritableByTheDoorAloneWhateverTheUmask)
{
    mode_t old_mask = umask(0);
    load_file();
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(0, stat("kelvo.dat", &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(std::string(POLL_SIZE, '\0'), s.read_file("kelvo.dat"));
}

/* A save killed after writing its temporary file: the next save, under
 * the lock, removes that file and no other, and stores its own change. */
TEST_F(StoreLog, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    load_file();
    ASSERT_TRUE(killed_before_rename([] {
        booth_enrol("Killed Midway");
        save_file();
    }));
    auto temps = [&] {
        std::vector<std::string> found;
        for (auto &e : std::filesystem::directory_iterator(s.dir)) {
            std::string n = e.path().filename();
            if (n.rfind(".kelvo.dat.", 0) == 0)
                found.push_back(n);
        }
        return found;
    };
    ASSERT_EQ(1u, temps().size()) << "the killed save left its temporary file";
    s.write_file(".kelvo.dat.keep", "not a temporary file of a save");
    s.write_file(".QV.ANS.Ab3xYz", "another file's");

    booth_enrol("Next Caller");
    save_file();
    EXPECT_EQ(std::vector<std::string>{".kelvo.dat.keep"}, temps());
    EXPECT_TRUE(s.file_exists(".QV.ANS.Ab3xYz"));
    EXPECT_STREQ("Next Caller", poll_from(s.read_file("kelvo.dat"))->user[0]);
}

/* Every poll that cannot be kept is in the log with the node, the caller,
 * the path and the system's error; the read-only one at the load, before
 * any caller votes. */
TEST_F(StoreLog, PollNotSavableIsLoggedAtTheLoad)
{
    s.write_file("kelvo.dat", std::string(POLL_SIZE, '\0'));
    chmod("kelvo.dat", 0444);
    chmod(s.dir.c_str(), 0777);
    ASSERT_EQ(0, run_unprivileged(
                     [](void *) {
                         load_file();
                         return 0;
                     },
                     nullptr));
    EXPECT_TRUE(logged_has("poll " + poll() + " cannot be saved: Permission denied")) << logged();
}

TEST_F(StoreLog, PollThatIsADirectoryOrADanglingLinkIsLogged)
{
    struct row {
        const char *name;
        void (*make)();
        const char *text;
    } rows[] = {
        {"directory", [] { mkdir("kelvo.dat", 0755); }, " cannot be read: "},
        {"dangling link", [] { symlink("gone/kelvo.dat", "kelvo.dat"); },
         " is missing and cannot be created: "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(s.dir + "/kelvo.dat");
        r.make();
        load_file();
        EXPECT_TRUE(logged_has("poll " + poll() + r.text)) << logged();
    }
}

/* A poll that was never there (it could not be made at the load) is not
 * "removed during the call": the save at the end says what it was, and
 * what the call loses; the saves during the call add no line of their own. */
TEST_F(StoreLog, PollThatCouldNotBeMadeIsNotCalledRemoved)
{
    ASSERT_EQ(0, symlink("gone/kelvo.dat", "kelvo.dat"));
    load_file();
    booth_enrol("Ann Lee");
    booth_vote(0, 0, 0);
    EXPECT_EQ(std::string::npos, logged().find("not saved")) << logged();
    save_file();
    EXPECT_TRUE(logged_has("poll not saved: " + poll() +
                           ": missing since the call began (it could not be created)"))
        << logged();
    EXPECT_TRUE(logged_has("poll " + poll() + ": changes of this call lost: 1")) << logged();
    EXPECT_EQ(std::string::npos, logged().find("removed during the call")) << logged();
}

TEST_F(StoreLog, CountsTakenIntoTheirLimitsAreLogged)
{
    std::string bytes(POLL_SIZE, '\0');
    put16(bytes, 0, 99);     /* questions */
    put16(bytes, 28002, -5); /* voters */
    s.write_file("kelvo.dat", bytes);
    load_file();
    EXPECT_TRUE(logged_has("poll " + poll() + ": 2 counts out of range were taken into their limits"))
        << logged();
    save_file(); /* stores the counts as they are now */
    s.write_file("door.log", "");
    load_file(); /* a sound file says nothing */
    save_file();
    EXPECT_EQ("", logged());
}

/* A save that went in logs its figures, for a sysop who wonders how long
 * the nodes wait for each other; one that did not logs only why. */
TEST_F(StoreLog, SaveLogsHowLongItWaitedAndTook)
{
    load_file();
    booth_enrol("Ann Lee");
    save_file();
    EXPECT_TRUE(logged_has("poll saved: 1 changes, 0 left out; lock waited ")) << logged();
    EXPECT_NE(std::string::npos, logged().find(" ms, save ")) << logged();
}

TEST_F(StoreLog, SaveThatFailsSaysWhy)
{
    load_file();
    booth_enrol("Ann Lee");
    sf_set_fault_hook([](sf_step step, size_t *) { return step == SF_WRITE ? ENOSPC : 0; });
    save_file();
    EXPECT_TRUE(logged_has("poll not saved: " + poll() + ": No space left on device")) << logged();
    EXPECT_FALSE(logged_has("poll saved")) << logged();
}

/* The door directory is root's and the door may not write it (0755), the
 * poll is the door user's (0644): another local user opens the poll
 * read-only and keeps every read lock it can take on it. The door's load
 * and save take their lock in the door user's private directory, wait
 * for none of those, and the vote is saved; the log names the lock once. */
TEST_F(StoreLog, AnotherUsersReadLockOnThePollDoesNotHoldTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to be the door's user and another user in turn";
    private_root tmp;
    chmod(s.dir.c_str(), 0755);
    s.write_file("kelvo.dat", std::string(POLL_SIZE, '\0'));
    ASSERT_EQ(0, chown("kelvo.dat", DOOR_UID, DOOR_UID));
    chmod("kelvo.dat", 0644);

    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    int ends[2] = {ready[1], done[0]};
    pid_t attacker = fork();
    if (attacker == 0) {
        close(ready[0]);
        close(done[1]);
        _exit(run_unprivileged(
            [](void *arg) {
                int *e = static_cast<int *>(arg);
                int fd = open("kelvo.dat", O_RDONLY);
                struct flock fl = {};
                fl.l_type = F_RDLCK;
                char held = (char)((fcntl(fd, F_SETLK, &fl) == 0) +
                                   (fcntl(fd, F_OFD_SETLK, &fl) == 0) +
                                   (flock(fd, LOCK_SH | LOCK_NB) == 0));
                if (write(e[0], &held, 1) != 1)
                    return 2;
                return read(e[1], &held, 1) == 0 ? 0 : 3;
            },
            ends));
    }
    close(ready[1]);
    close(done[0]);
    char held = 0;
    ASSERT_EQ(1, read(ready[0], &held, 1));
    EXPECT_EQ(3, held) << "the read locks the other user holds on the poll";

    EXPECT_EQ(0, run_bounded(
                     [](void *) {
                         if (setgid(DOOR_UID) != 0 || setuid(DOOR_UID) != 0)
                             return 125;
                         load_file();
                         booth_enrol("Ann Lee");
                         save_file();
                         return 0;
                     },
                     nullptr, 10000))
        << "the call waited for the other user's lock";
    close(done[1]);
    close(ready[0]);
    waitpid(attacker, nullptr, 0);

    EXPECT_STREQ("Ann Lee", poll_from(s.read_file("kelvo.dat"))->user[0]);
    EXPECT_EQ(1, count_of(logged(), " cannot be made (Permission denied): taken as " +
                                        tmp.of(DOOR_UID) + "/kelvo.lck-"))
        << logged();
    EXPECT_TRUE(logged_has("poll saved: 1 changes")) << logged();
}

/* Another node holds the lock and does not let go; the call is ending: the
 * save is given up rather than made beside that node's, and logged. */
TEST_F(StoreLog, LockHeldByAnotherWhenTheCallEndsIsLogged)
{
    load_file();
    booth_enrol("Ann Lee");
    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(done[1]);
        int h = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
        char b = h >= 0;
        if (write(ready[1], &b, 1) != 1 || read(done[0], &b, 1) < 0)
            _exit(1);
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char b = 0;
    ASSERT_EQ(1, read(ready[0], &b, 1));
    ASSERT_EQ(1, b);
    sig_install();
    raise(SIGTERM);
    fl_set_grace_ms(100);
    std::string before = s.read_file("kelvo.dat");
    save_file();
    fl_set_grace_ms(-1);
    sig_clear();
    close(done[1]);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    EXPECT_TRUE(before == s.read_file("kelvo.dat"));
    EXPECT_TRUE(logged_has("lock ")) << logged();
    EXPECT_TRUE(logged_has("poll " + poll() +
                           " not saved: a signal asked the door to end and another program still "
                           "held the lock 0.1 s later; changes of this call lost: 1"))
        << logged();
}

} // namespace
