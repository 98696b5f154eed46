/*
 * Runs the DOS layer against real files, directories and child processes. The tests on DosFiles
 * work in a scratch directory made current for them, so their relative names land there. Much of
 * what is tested is state of the whole process: the environment, the current directory, the
 * remembered log directory and ambiguity, the exit hook. Tests that depend on such state therefore
 * set or reset it first, and the hooks are taken out again after use.
 */
#include "platform/dos.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/log_file.h"
#include "platform/log.h"
#include "platform/console/screen.h"
#include "platform/program/dos_program.h"
#include "platform/seams.h"
#include "testing/fixtures.h"

namespace {

/* A scratch directory that is the current one while the fixture lives. */
struct DosFiles : ::testing::Test {
    // The order of the members matters: here is built from scratch.dir, and as members are
    // destroyed in reverse, here goes before the directory it refers to.
    scratch_dir scratch{"dos"};
    current_dir here{scratch.dir};
    const std::string &dir = scratch.dir;

    // A failed ASSERT in these helpers returns from the helper alone; the calling test is marked
    // failed but runs on.
    static void make(const std::string &name, const std::string &bytes = "x")
    {
        FILE *f = fopen(name.c_str(), "wb");
        ASSERT_NE(nullptr, f) << name;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    /* A file last changed seconds_ago. */
    static void make_aged(const std::string &name, int seconds_ago)
    {
        make(name);
        struct timespec t[2];
        // The clock is read at each call, so two files given the same age still differ by a
        // fraction of a second.
        clock_gettime(CLOCK_REALTIME, &t[0]);
        t[0].tv_sec -= seconds_ago;
        t[1] = t[0];
        // Sets access and modification time alike. Links are not followed, as the look-up compares
        // the times of the name itself.
        ASSERT_EQ(0, utimensat(AT_FDCWD, name.c_str(), t, AT_SYMLINK_NOFOLLOW));
    }
};

} // namespace

TEST_F(DosFiles, ResolveMatchesLastComponentWithoutCase)
{
    // A leading '@' in ask or out stands for the scratch directory, whose path is not known until
    // the test runs.
    struct {
        const char *name;
        std::vector<const char *> files;
        const char *ask;
        int found;
        const char *out;
    } cases[] = {
        {"other case", {"DOOR.SYS"}, "door.sys", 1, "DOOR.SYS"},
        /* files made one second apart, the last the newest */
        {"several: the newest", {"DOOR.SYS", "door.sys"}, "door.sys", 1, "door.sys"},
        {"several: the newest, not the exact spelling", {"door.sys", "DOOR.SYS"}, "door.sys", 1,
         "DOOR.SYS"},
        {"several: the newest, whatever is asked", {"door.sys", "Door.Sys"}, "DOOR.SYS", 1,
         "Door.Sys"},
        {"in a directory as given", {"sub/QV.ANS"}, "sub/qv.ans", 1, "sub/QV.ANS"},
        {"directory part not folded", {"sub/QV.ANS"}, "SUB/qv.ans", 0, "SUB/qv.ans"},
        {"absolute directory", {"sub/Chain.Txt"}, "@/sub/CHAIN.TXT", 1, "@/sub/Chain.Txt"},
        {"dot directory", {"DORINFO1.DEF"}, "./dorinfo1.def", 1, "./DORINFO1.DEF"},
        {"missing", {"DOOR.SYS"}, "door.sy", 0, "door.sy"},
        {"prefix is no match", {"DOOR.SYS"}, "door.sys.bak", 0, "door.sys.bak"},
        {"empty name", {"DOOR.SYS"}, "sub/", 0, "sub/"},
        {"empty path", {"DOOR.SYS"}, "", 0, ""},
        {"backslash is a plain byte", {"DOOR.SYS"}, ".\\door.sys", 0, ".\\door.sys"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left. The pattern is relative and empties whatever directory
        // is current, so this must stay under the fixture.
        ASSERT_EQ(0, system("rm -rf ./* && mkdir sub"));
        // The age counts down: of two files the first is 2 seconds old and the second 1, so the
        // last one listed is the newest.
        int age = (int)c.files.size();
        for (const char *f : c.files)
            make_aged(f, age--);
        std::string ask = c.ask, want = c.out;
        // An empty ask is fine here: index 0 of an empty std::string is the terminating null.
        if (ask[0] == '@')
            ask = dir + ask.substr(1);
        if (want[0] == '@')
            want = dir + want.substr(1);
        char out[PATH_MAX];
        EXPECT_EQ(c.found, dos_resolve(ask.c_str(), out, sizeof out));
        // Also checked when nothing was found, as out must then hold the path as asked.
        EXPECT_EQ(want, out);
    }
}

TEST_F(DosFiles, SameTimeGoesByBytesNotByTheDirectorysOrder)
{
    make_aged("door.sys", 5);
    make_aged("DOOR.SYS", 5);
    struct timespec t[2];
    struct stat st;
    ASSERT_EQ(0, stat("door.sys", &st));
    // Copies the time to the nanosecond. With owner and time equal, byte order decides: 'D' is
    // 0x44 and 'd' 0x64, so DOOR.SYS wins although door.sys was asked for.
    t[0] = t[1] = st.st_mtim;
    ASSERT_EQ(0, utimensat(AT_FDCWD, "DOOR.SYS", t, 0));
    char out[PATH_MAX];
    EXPECT_EQ(1, dos_resolve("door.sys", out, sizeof out));
    EXPECT_STREQ("DOOR.SYS", out);
}

/* A door.sys planted by another user beside the board's DOOR.SYS: the
 * board's file wins although the planted one is newer and spelt as
 * asked, and the sysop's log says there were two. */
TEST_F(DosFiles, ANameOfAnotherUserLosesToTheDoorsOwnAndIsLogged)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    log_reset();
    // An ambiguity remembered for the same directory and name would keep the warning out of the
    // log.
    dos_reset();
    log_set_stderr(LOG_STDERR_OFF);
    ASSERT_EQ(0, log_set_file((dir + "/door.log").c_str()));
    make_aged("DOOR.SYS", 60);
    make_aged("door.sys", 0);
    // The test runs as root here, so an owner other than 0 makes the file rank behind the board's.
    // Changing the owner leaves the modification time alone, so the planted file stays the newer.
    ASSERT_EQ(0, lchown("door.sys", 65534, 65534));
    char out[PATH_MAX];
    EXPECT_EQ(1, dos_resolve("door.sys", out, sizeof out));
    EXPECT_STREQ("DOOR.SYS", out);
    // A second look-up of the same name, which must not add a second line to the log.
    FILE *f = dos_fopen("door.sys", "rb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    log_reset();
    std::string text = slurp(fopen("door.log", "rb"));
    // The log takes the directory from getcwd, which has links resolved, so the expected text
    // needs the resolved path too.
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir.c_str(), real));
    EXPECT_NE(std::string::npos, text.find("2 names in " + std::string(real) +
                                           " differ only in case from door.sys; using DOOR.SYS"))
        << text;
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << "logged once";
}

TEST_F(DosFiles, ResolveIntoSmallBufferFindsNothing)
{
    make("DOOR.SYS");
    // The path has 8 characters and cannot fit in 6 bytes, so the look-up gives up before it opens
    // the directory and copies the path cut to 5 characters.
    char out[6];
    EXPECT_EQ(0, dos_resolve("door.sys", out, sizeof out));
    EXPECT_STREQ("door.", out);
    char none[1];
    EXPECT_EQ(0, dos_resolve("door.sys", none, 0)); /* nothing written */
    // The name found is kept in a buffer of its own until the path is no longer needed, so out may
    // be path itself.
    char in_place[16] = "door.sys";
    EXPECT_EQ(1, dos_resolve(in_place, in_place, sizeof in_place));
    EXPECT_STREQ("DOOR.SYS", in_place);
}

TEST_F(DosFiles, OpenFindsTheFileWhateverItsCase)
{
    make("QV.ANS", "welcome");
    FILE *f = dos_fopen("qv.ans", "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("welcome", slurp(f));
    EXPECT_EQ(nullptr, dos_fopen("qv.avt", "rb"));

    /* Writing rewrites the file that matches, and creates the name as
     * given when none does. */
    f = dos_fopen("Qv.Ans", "wb");
    ASSERT_NE(nullptr, f);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ("new", slurp(fopen("QV.ANS", "rb")));
    struct stat st;
    // The name as asked must not exist: the write went into QV.ANS and made no second file beside
    // it.
    EXPECT_NE(0, stat("Qv.Ans", &st));

    f = dos_fopen("kelvo.dat", "wb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    EXPECT_EQ(0, stat("kelvo.dat", &st));
}

TEST(Dos, Join)
{
    /* whole: 0 when the path fitted, -1 when it was cut (a cut path names
     * another file). */
    struct {
        const char *dir, *name;
        size_t size;
        const char *out;
        int whole;
    } cases[] = {
        {"", "DOOR.SYS", 64, "DOOR.SYS", 0},
        {"/x", "DOOR.SYS", 64, "/x/DOOR.SYS", 0},
        {"/x/", "DOOR.SYS", 64, "/x/DOOR.SYS", 0},
        {"C:\\BBS\\", "DOOR.SYS", 64, "C:\\BBS\\DOOR.SYS", 0},
        {"dir", "n", 64, "dir/n", 0},
        {"/", "n", 64, "/n", 0},
        {"dir", "", 64, "dir/", 0},
        {"dir", "name", 9, "dir/name", 0},
        {"dir", "name", 7, "dir/na", -1},
        {"dir", "name", 4, "dir", -1},
        {"dir", "name", 5, "dir/", -1},
        {"longdir", "name", 4, "lon", -1},
        {"dir", "name", 1, "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
        char out[64];
        // Filled with a mark so that a write at or past the given size shows. Rows whose size is
        // the whole buffer have no byte left to look at.
        memset(out, '#', sizeof out);
        EXPECT_EQ(c.whole, dos_join(out, c.size, c.dir, c.name));
        EXPECT_STREQ(c.out, out);
        if (c.size < sizeof out) {
            EXPECT_EQ('#', out[c.size]); /* nothing past out_size */
        }
    }

    char buf[32] = "/bbs";
    dos_join(buf, sizeof buf, buf, "DOOR.SYS"); /* out may be dir */
    EXPECT_STREQ("/bbs/DOOR.SYS", buf);
    char none[1] = {'#'};
    dos_join(none, 0, "dir", "name");
    EXPECT_EQ('#', none[0]);
}

TEST(Dos, ShellCommandPrefersComspecThenShell)
{
    // A null pointer means the variable is unset, which must give the same result as an empty one.
    // The last row leaves both variables unset.
    struct {
        const char *comspec, *shell, *want;
    } cases[] = {
        {"/bin/dash", "/bin/bash", "/bin/dash"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {"", "/bin/bash", "/bin/bash"},
        {"", "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want ? c.want : "none");
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        if (c.shell)
            setenv("SHELL", c.shell, 1);
        else
            unsetenv("SHELL");
        const char *got = dos_shell_command();
        if (c.want)
            EXPECT_STREQ(c.want, got);
        else
            EXPECT_EQ(nullptr, got);
    }
}

TEST_F(DosFiles, RunShellRunsTheProgramNamedAndNoCommandLine)
{
    unsetenv("SHELL");
    unsetenv("COMSPEC");
    // With no shell named the result is -1, which no exit status can be mistaken for.
    EXPECT_EQ(-1, dos_run_shell());

    setenv("COMSPEC", "/bin/true", 1);
    EXPECT_EQ(0, dos_run_shell());
    setenv("COMSPEC", "/bin/false", 1);
    EXPECT_EQ(1, dos_run_shell());

    /* The value is a program's path: words and shell syntax in it are not
     * run. */
    setenv("COMSPEC", "/bin/touch made", 1);
    // The whole value is taken as one path, and no program has that name, so the result is 127 and
    // the file "made" is not created.
    EXPECT_EQ(127, dos_run_shell());
    setenv("COMSPEC", "/bin/true; touch made", 1);
    EXPECT_EQ(127, dos_run_shell());
    struct stat st;
    EXPECT_NE(0, stat("made", &st));

    /* An interactive shell gets no input from the line and ends. */
    setenv("COMSPEC", "/bin/sh", 1);
    EXPECT_EQ(0, dos_run_shell());
}

/* A descriptor the door did not mark close-on-exec (the caller's socket,
 * as a board hands it over) never reaches the sysop's shell, also on a
 * kernel without close_range. */
TEST_F(DosFiles, ShellGetsNoDescriptorOfTheDoorEvenWithoutCloseRange)
{
    // The pair is made without SOCK_CLOEXEC, so both ends would pass through exec unless the door
    // closes them.
    int caller[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, caller));
    // The script stands in as the shell and lists its own descriptors, $$ being its process
    // number.
    make("list.sh", "#!/bin/sh\nls -l /proc/$$/fd/ > fds.txt\n");
    chmod("list.sh", 0755);
    setenv("COMSPEC", (dir + "/list.sh").c_str(), 1);
    struct row {
        const char *name;
        // The second row's function fails with ENOSYS, as Linux does for a system call it lacks,
        // so the descriptors must be closed some other way.
        dos_close_range_fn call;
    } rows[] = {
        {"close_range", nullptr},
        {"no close_range", [](unsigned, unsigned, int) {
             errno = ENOSYS;
             return -1;
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Otherwise the list from the row before could pass for this one's.
        unlink("fds.txt");
        dos_set_close_range(r.call);
        EXPECT_EQ(0, dos_run_shell());
        dos_set_close_range(nullptr);
        FILE *f = fopen("fds.txt", "rb");
        ASSERT_NE(nullptr, f);
        std::string fds = slurp(f);
        EXPECT_EQ(std::string::npos, fds.find("socket:")) << fds;
        // Standard input must still be listed. It also proves that the script ran, so the missing
        // socket is not just an empty list.
        EXPECT_NE(std::string::npos, fds.find(" 0 -> ")) << fds;
    }
    unsetenv("COMSPEC");
    close(caller[0]);
    close(caller[1]);
}

TEST_F(DosFiles, CurrentDirectory)
{
    char cwd[PATH_MAX], real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir.c_str(), real));
    EXPECT_STREQ(real, dos_getcwd(cwd, sizeof cwd));
    // Room for three characters and the terminator.
    char small[4];
    EXPECT_EQ(std::string(real).substr(0, 3), dos_getcwd(small, sizeof small));

    ASSERT_EQ(0, mkdir("sub", 0755));
    EXPECT_EQ(0, dos_chdir("sub"));
    EXPECT_EQ(std::string(real) + "/sub", dos_getcwd(cwd, sizeof cwd));
    EXPECT_EQ(-1, dos_chdir("no-such-directory"));
    setenv("VOX_DOS_TEST", "value", 1);
    EXPECT_STREQ("value", dos_getenv("VOX_DOS_TEST"));
    EXPECT_EQ(nullptr, dos_getenv("VOX_DOS_TEST_UNSET"));
}

/* The log names every file by its whole path, whatever directory the
 * door was started in: a relative one goes under the current directory,
 * with no "./" left in it. */
TEST_F(DosFiles, LogPathIsWhole)
{
    // The remembered directory is recognised by device and inode. A new scratch directory may get
    // the inode of a removed one, and the old path would then be shown.
    dos_reset();
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir.c_str(), real));
    const std::string real_dir = real;
    // Leading dots are stripped in turn: ".//./node/" loses "." and "//", then "./", and leaves
    // "node/". The dot of ".hidden" stays, as no '/' or end follows it. A ".." is not resolved,
    // and an absolute directory is kept as given, even with "/./" inside.
    struct {
        const char *dir, *name;
        std::string shown;
    } cases[] = {
        {".", "DOOR.SYS", real_dir + "/DOOR.SYS"},
        {"./", "DOOR.SYS", real_dir + "/DOOR.SYS"},
        {"./node", "DOOR.SYS", real_dir + "/node/DOOR.SYS"},
        {".//./node/", "DOOR.SYS", real_dir + "/node/DOOR.SYS"},
        {"node", nullptr, real_dir + "/node"},
        {"kelvo.dat", "", real_dir + "/kelvo.dat"},
        {"", "kelvo.lck", real_dir + "/kelvo.lck"},
        {".", nullptr, real_dir},
        {".hidden", nullptr, real_dir + "/.hidden"},
        {"../doors", "kelvo.dat", real_dir + "/../doors/kelvo.dat"},
        {"/bbs/node1/", "door.sys", "/bbs/node1/door.sys"},
        {"/", "kelvo.dat", "/kelvo.dat"},
        {"/bbs/./node1", nullptr, "/bbs/./node1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + (c.name ? c.name : "NULL"));
        char out[2 * PATH_MAX + 2];
        EXPECT_EQ(c.shown, dos_log_path(out, sizeof out, c.dir, c.name));
    }
    char small[8];
    EXPECT_EQ(real_dir.substr(0, 7), dos_log_path(small, sizeof small, "DOOR.SYS", nullptr));
}

/* The current directory is resolved once: the door directory renamed
 * during the call is still named as it was; a change of directory is
 * followed. */
TEST_F(DosFiles, LogPathResolvesTheCurrentDirectoryOnce)
{
    dos_reset();
    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir.c_str(), real));
    const std::string real_dir = real;
    ASSERT_EQ(0, mkdir("doors", 0755));
    ASSERT_EQ(0, dos_chdir("doors"));
    char out[2 * PATH_MAX + 2];
    EXPECT_EQ(real_dir + "/doors/kelvo.dat", dos_log_path(out, sizeof out, "kelvo.dat", nullptr));
    // A rename keeps device and inode, so the remembered path still matches and the old name is
    // shown.
    ASSERT_EQ(0, rename((real_dir + "/doors").c_str(), (real_dir + "/renamed").c_str()));
    EXPECT_EQ(real_dir + "/doors/kelvo.dat", dos_log_path(out, sizeof out, "kelvo.dat", nullptr));
    // dos_chdir drops the remembered path, even when the change fails.
    ASSERT_EQ(0, dos_chdir(real_dir.c_str()));
    EXPECT_EQ(real_dir + "/kelvo.dat", dos_log_path(out, sizeof out, "kelvo.dat", nullptr));
    /* a chdir the program did not make through dos_chdir is seen too */
    ASSERT_EQ(0, chdir("renamed"));
    // Here the remembered path is that of the scratch directory, whose inode differs from that of
    // "renamed", so the path is resolved anew.
    EXPECT_EQ(real_dir + "/renamed/kelvo.dat", dos_log_path(out, sizeof out, "kelvo.dat", nullptr));
    ASSERT_EQ(0, chdir(real_dir.c_str()));
}

namespace {
// No low eight bits can give -1, so it marks that the hook was not called.
int hook_code = -1;
// Throwing leaves dos_exit before it can end the test's own process. The code is stored first, so
// it can be checked even apart from the exception.
void throwing_hook(int code)
{
    hook_code = code;
    throw code;
}
} // namespace

TEST(Dos, ExitHookGetsLowEightBits)
{
    dos_set_exit_hook(throwing_hook);
    struct {
        // 266 is 256 + 10 and gives 10; -1 has all eight low bits set and gives 255.
        int code, want;
    } cases[] = {{266, 10}, {10, 10}, {0, 0}, {255, 255}, {256, 0}, {-1, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        hook_code = -1;
        try {
            dos_exit(c.code);
        } catch (int thrown) {
            EXPECT_EQ(c.want, thrown);
        }
        // Checked outside the catch, so a row in which the hook never ran fails too.
        EXPECT_EQ(c.want, hook_code);
    }
    // The hook must be gone before the next test, which needs dos_exit to really end a process.
    dos_set_exit_hook(nullptr);
}

TEST(Dos, ExitEndsTheProcessWithLowEightBits)
{
    // The exit happens in a child process that the death test starts, so the test program itself
    // goes on.
    EXPECT_EXIT(dos_exit(266), ::testing::ExitedWithCode(10), "");
    EXPECT_EXIT(dos_exit(12), ::testing::ExitedWithCode(12), "");
}

TEST(Dos, BeepRingsTheLocalBellWithoutMoving)
{
    // Away from the origin, so that a cursor sent home by the beep would be noticed.
    scr_goto(4, 2);
    // Compared as a difference, since the count may not start at zero.
    uint32_t bells = scr_bells();
    dos_beep();
    EXPECT_EQ(bells + 1, scr_bells());
    EXPECT_EQ(4, scr_where_x());
    EXPECT_EQ(2, scr_where_y());
    // The cell under the cursor is still blank: the bell was rung and not drawn as a character.
    EXPECT_EQ(' ', scr_get_cell(4, 2).ch);
}
