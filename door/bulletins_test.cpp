// The bulletins written after each save: their contents, and a call and
// a poll that go on as ever when they cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "door/booth_fixtures.h"
#include "door/bulletins.h"
#include "door/command_line.h"
#include "door/door.h"
#include "door/poll_outputs.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

// Most tests here play a scripted call through the door in a scratch session and then look at what
// it left on disk: its exit code, the saved poll and the files under these four names. vote_call
// is the shared path: it writes the drop file, the poll and the keys first, since the door reads
// them when it runs. Whatever a test wants in the bulletin directory must also stand there before
// that call. One test leaves the door out and checks only how the directory is parsed from the
// command line.
const char *const NAMES[] = {"voxtrellan.ans", "voxtrellan.asc", "voxtrellan.html",
                             "voxtrellan.json"};

/* A plain caller votes Dogs on Pets, with the bulletins going to dir
 * (relative to the scratch directory; NULL for none). */
int vote_call(session &s, const char *dir)
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"});
    s.door_sys("JOHN DOE", false, 60);
    s.write_file("kelvo.dat", poll_bytes(*p));
    // The keys in order: one to pass the welcome screen, V for voting, question 1, answer 2, any
    // key after the tally, Enter alone to leave the question list, X to quit. A screen added on
    // this path would shift every later key.
    keys(s, {" ", "V", "1\r", "2\r", " ", "\r", "X"});
    return s.run_code([&] {
        // Set ahead of door_main because bulletins_write looks at the directory at save time and
        // writes nothing while it is NULL.
        bulletins_set_dir(dir);
        char prog[] = "voxtrellan";
        char *argv[] = {prog, nullptr};
        door_main(1, argv);
    });
}

TEST(Bulletins, WrittenAfterTheSaveFromThePollAsSaved)
{
    session s;
    mkdir((s.dir + "/web").c_str(), 0755);
    EXPECT_EQ(10, vote_call(s, "web"));
    // The expected texts are rendered from the poll read back from disk, so bulletins made before
    // the vote was counted would differ.
    auto saved = poll_from(s.read_file("kelvo.dat"));
    // Indexes start at 0 where the caller's choices start at 1: question 1, answer 2 is
    // votes[0][1].
    ASSERT_EQ(1, saved->votes[0][1]);
    EXPECT_EQ(poll_bulletin(saved.get(), BULLETIN_ANSI), s.read_file("web/voxtrellan.ans"));
    EXPECT_EQ(poll_bulletin(saved.get(), BULLETIN_ASCII), s.read_file("web/voxtrellan.asc"));
    EXPECT_EQ(poll_bulletin(saved.get(), BULLETIN_HTML), s.read_file("web/voxtrellan.html"));
    EXPECT_EQ(poll_export(saved.get()), s.read_file("web/voxtrellan.json"));
}

TEST(Bulletins, NoneWithoutADirectory)
{
    session s;
    EXPECT_EQ(10, vote_call(s, nullptr));
    for (const char *name : NAMES)
        EXPECT_FALSE(s.file_exists(name)) << name;
}

/* Whatever stands in the way, the call ends as it would and the vote is
 * in the poll. One door run a test: each row runs in a process of its
 * own. */
struct obstacle {
    const char *name;
    void (*make)(session &s);
};

class BulletinsBlocked : public testing::TestWithParam<obstacle> {};

TEST_P(BulletinsBlocked, CallAndPollGoOnAsEver)
{
    session s;
    GetParam().make(s);
    EXPECT_EQ(10, vote_call(s, "web"));
    EXPECT_EQ(1, poll_from(s.read_file("kelvo.dat"))->votes[0][1]);
}

// The last argument turns a row's name into part of the test's name, so names keep to letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Bulletins, BulletinsBlocked,
    testing::Values(obstacle{"NoDirectory", [](session &) {}},
                    obstacle{"AFileInItsPlace",
                             [](session &s) { s.write_file("web", "not a directory"); }},
                    obstacle{"NamesTakenByDirectories",
                             [](session &s) {
                                 mkdir((s.dir + "/web").c_str(), 0755);
                                 // A rename cannot put a plain file over a directory, so all four
                                 // bulletins fail here, not just the first.
                                 for (const char *name : NAMES)
                                     mkdir((s.dir + "/web/" + name).c_str(), 0755);
                             }}),
    [](const testing::TestParamInfo<obstacle> &i) { return std::string(i.param.name); });

TEST(Bulletins, DirectoryTakenFromTheCommandLine)
{
    const std::vector<std::vector<const char *>> rows = {
        {"voxtrellan", "--bulletins", "/srv/www", "node1"},
        {"voxtrellan", "--bulletins=/srv/www", "node1"},
    };
    for (const auto &row : rows) {
        std::vector<char *> argv;
        for (const char *a : row)
            argv.push_back((char *)a);
        // The closing null is not counted in row.size(), just as argc leaves out argv's last
        // entry.
        argv.push_back(nullptr);
        struct cmd_options opt;
        const char *dir = nullptr;
        ASSERT_EQ(0, booth_parse_cmd_line((int)row.size(), argv.data(), &opt, &dir));
        EXPECT_STREQ("/srv/www", dir);
        // The flag and its value are gone from what the door gets: four or three words both come
        // down to the program name and node1.
        ASSERT_EQ(2, opt.door_argc);
        EXPECT_STREQ("node1", opt.door_argv[1]);
    }
    char prog[] = "voxtrellan", flag[] = "--bulletins", node[] = "node1";
    char *bare[] = {prog, flag, nullptr};
    struct cmd_options opt;
    // Starts non-null so that the last parse, without the flag, proves it resets dir rather than
    // leaving it alone.
    const char *dir = "stale";
    EXPECT_EQ(1, booth_parse_cmd_line(2, bare, &opt, &dir));
    EXPECT_STREQ("--bulletins wants a directory", opt.error);
    char *none[] = {prog, node, nullptr};
    EXPECT_EQ(0, booth_parse_cmd_line(2, none, &opt, &dir));
    EXPECT_EQ(nullptr, dir);
}

/* Files with the bulletins' names, made as user 65534 in a directory
 * shared with her (group-writable), with the bits given. */
int plant_as_another_user(const std::string &dir, mode_t mode)
{
    // The callback takes a single void pointer and captures nothing, so directory and mode travel
    // in one struct.
    struct plan {
        std::string dir;
        mode_t mode;
    } p = {dir, mode};
    return run_unprivileged(
        [](void *arg) {
            plan *given = (plan *)arg;
            for (const char *name : NAMES) {
                int fd = open((given->dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                // The mode is set last: the umask would trim one given to open, and a write by an
                // ordinary user can clear set-id bits.
                if (fd < 0 || write(fd, "#!/bin/sh\n", 10) != 10 || fchmod(fd, given->mode) != 0)
                    return 1;
                close(fd);
            }
            return 0;
        },
        &p);
}

/* Whatever was there and whatever the umask, a bulletin is the door's own
 * file with mode 0644: never a set-id or a world-writable one. */
TEST(Bulletins, MadeAsTheDoorsOwnWithMode0644WhateverWasThereOrTheUmask)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    struct row {
        const char *name;
        mode_t umask;
        std::function<void(session &)> make;
    };
    const std::vector<row> rows = {
        {"another user's set-uid, world-writable files", 022,
         [](session &s) { ASSERT_EQ(0, plant_as_another_user(s.dir + "/web", 04777)); }},
        {"another user's set-gid files", 022,
         [](session &s) { ASSERT_EQ(0, plant_as_another_user(s.dir + "/web", 02775)); }},
        {"the door's own files, private", 022,
         [](session &s) {
             for (const char *name : NAMES) {
                 s.write_file(std::string("web/") + name, "old");
                 chmod((s.dir + "/web/" + name).c_str(), 0600);
             }
         }},
        {"nothing, under umask 000", 0, [](session &) {}},
        {"nothing, under umask 077", 077, [](session &) {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        // The other user must be able to pass through the scratch directory to reach web.
        chmod(s.dir.c_str(), 0755);
        ASSERT_EQ(0, mkdir((s.dir + "/web").c_str(), 0755));
        ASSERT_EQ(0, chown((s.dir + "/web").c_str(), 0, 65534));
        // A separate chmod because mkdir's mode is cut by the umask. Group write lets user 65534
        // create files; the set-gid bit hands the directory's group on to them.
        ASSERT_EQ(0, chmod((s.dir + "/web").c_str(), 02775));
        r.make(s);
        // Changed only around the call, after the row's files are made, and put back before any
        // check, as the umask belongs to the whole process.
        mode_t old = umask(r.umask);
        int code = vote_call(s, "web");
        umask(old);
        EXPECT_EQ(10, code);
        auto saved = poll_from(s.read_file("kelvo.dat"));
        EXPECT_EQ(poll_bulletin(saved.get(), BULLETIN_ANSI), s.read_file("web/voxtrellan.ans"));
        for (const char *name : NAMES) {
            struct stat st;
            // lstat, so that a symbolic link would show as itself and fail the regular file check.
            ASSERT_EQ(0, lstat((s.dir + "/web/" + name).c_str(), &st)) << name;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            // The mask keeps the set-id and sticky bits in view: a planted 04777 that survived
            // would show, as would the 0600 that umask 077 makes of 0644.
            EXPECT_EQ(0644u, st.st_mode & 07777) << name;
            EXPECT_EQ(geteuid(), st.st_uid) << name;
        }
    }
}

} // namespace
