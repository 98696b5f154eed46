// The sysop's log read back: from a file, from a syslog socket of the
// test's own, and from standard error when that is not the caller's.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/program/cmdline.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/process.h"

namespace {

/* A log daemon of the test's own: a datagram socket bound in the scratch
 * directory, set as the log's system-log socket. */
struct syslog_socket {
    int fd = -1;
    std::string path;
    // The bind below makes a file at this path, and close() leaves it there. A second bind on the
    // same path fails with EADDRINUSE, so tests that build this in a loop remove the socket file
    // after each round.
    explicit syslog_socket(const std::string &where) : path(where)
    {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(0, bind(fd, (struct sockaddr *)&addr, sizeof addr));
    }
    ~syslog_socket() { close(fd); }
    /* The next message, or "" when none comes within a second. */
    std::string next()
    {
        // The kernel queues what was sent, so one thread can log first and read here afterwards.
        // The time limit lets a test assert that nothing was sent, at the price of a full second.
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 1000) != 1)
            return "";
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // A datagram socket hands over one whole message per recv. A failed read and an empty
        // message both come out as "".
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }
};

// The log's settings belong to the process, not to a test, so they are reset on both sides of each
// one. Standard error is off by default here; a test that calls log_reset itself and then logs
// makes that choice again.
struct LogTest : ::testing::Test {
    scratch_dir s{"log"};
    void SetUp() override
    {
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
    }
    void TearDown() override
    {
        log_reset();
        log_set_syslog_path(nullptr);
    }
};

TEST_F(LogTest, FileGetsOneLineEachWithTheCallNamedAndErrnoKept)
{
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    log_set_call(3, "Ann Lee");
    // EROFS appears nowhere in the message, so finding it afterwards shows that log_msg put back
    // the errno it was called with. A caller may therefore log first and look at errno later.
    errno = EROFS;
    log_msg(LOG_ERR, "poll not saved: %s: %s", "kelvo.dat", strerror(EACCES));
    EXPECT_EQ(EROFS, errno);
    // With the call cleared the next line must go straight from the pid to the text: the search
    // for pid + "second" would miss if a node or caller were still named.
    log_set_call(0, nullptr);
    log_msg(LOG_WARNING, "second");
    std::string text = s.get("door.log");
    std::string pid = "voxtrellan[" + std::to_string(getpid()) + "]: ";
    EXPECT_NE(std::string::npos,
              text.find(pid + "node 3, caller Ann Lee: poll not saved: kelvo.dat: Permission denied\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find(pid + "second\n")) << text;
    EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n'));
}

TEST_F(LogTest, ControlBytesOfANameCannotForgeALineOrReachATerminal)
{
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    // ESC and BEL each turn into '?', giving "Eve?]0;pwned?". The newline in the message does too,
    // and the count of one '\n' below proves that the text could not start a second line.
    log_set_call(1, "Eve\x1b]0;pwned\x07");
    log_msg(LOG_ERR, "x\nforged line\x7f");
    std::string text = s.get("door.log");
    EXPECT_NE(std::string::npos, text.find("caller Eve?]0;pwned?: x?forged line?\n")) << text;
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n'));
}

TEST_F(LogTest, SystemLogGetsAPriorityAndTheProgramsName)
{
    syslog_socket daemon(s.path("log.sock"));
    log_set_syslog_path(daemon.path.c_str());
    log_set_call(2, "Bob");
    log_msg(LOG_ERR, "save failed");
    std::string got = daemon.next();
    EXPECT_EQ(0u, got.find("<11>")) << got; /* user facility, error */
    // The leading space ties the match to the start of the tag. What stands between the priority
    // and the tag is not checked.
    EXPECT_NE(std::string::npos,
              got.find(" voxtrellan[" + std::to_string(getpid()) + "]: node 2, caller Bob: save failed"))
        << got;
    log_msg(LOG_WARNING, "warned");
    // A syslog priority is facility times 8 plus severity: user is 1 and warning 4, so 12, where
    // the error above gave 8 + 3 = 11.
    EXPECT_EQ(0u, daemon.next().find("<12>"));
}

/* The name is the program's: the system log's tag, each line of the file
 * and of standard error; a door names itself by its first word. */
TEST_F(LogTest, TheProgramsNameIsOnEveryLine)
{
    // The name is the first word in lower case, with '-', '.', '_' and digits kept and bytes such
    // as 0x82 dropped: "\x82t\x82 door" gives "t". A name of blanks has no word and falls back to
    // "voxtrellan".
    const std::pair<const char *, const char *> rows[] = {
        {"VOXTRELLAN 1.1", "voxtrellan"},  {"Guestbook", "guestbook"},
        {"Tic-Tac.Toe_9 deluxe", "tic-tac.toe_9"}, {"   ", "voxtrellan"},
        {"\x82t\x82 door", "t"},           {"", "voxtrellan"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.first);
        // The reset lets go of the file the round before had set, so the first message of this
        // round goes to the socket again.
        log_reset();
        syslog_socket daemon(s.path("log.sock"));
        log_set_syslog_path(daemon.path.c_str());
        log_set_name(r.first);
        log_msg(LOG_ERR, "hello");
        std::string tag = " " + std::string(r.second) + "[" + std::to_string(getpid()) + "]: hello";
        EXPECT_NE(std::string::npos, daemon.next().find(tag));
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
        log_set_stderr(LOG_STDERR_ON);
        testing::internal::CaptureStderr();
        log_msg(LOG_ERR, "hello");
        // Standard error gets the name without the pid, "guestbook: hello", while the file and the
        // system log carry "guestbook[pid]: hello". The comparison is exact, so a time stamp here
        // would fail it.
        EXPECT_EQ(std::string(r.second) + ": hello\n", testing::internal::GetCapturedStderr());
        EXPECT_NE(std::string::npos, s.get("door.log").find(tag)) << s.get("door.log");
        // Both must go before the next round: an old log line could satisfy the search, and an old
        // socket file would make the bind fail.
        std::filesystem::remove(s.path("door.log"));
        std::filesystem::remove(s.path("log.sock"));
    }
}

TEST_F(LogTest, SystemLogSocketFromTheEnvironmentOrNone)
{
    syslog_socket daemon(s.path("env.sock"));
    setenv("VOXTRELLAN_SYSLOG", daemon.path.c_str(), 1);
    // The variable is changed before the reset so that the log starts over with the new
    // environment. SetUp had already reset it under the old one.
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    log_msg(LOG_ERR, "from the environment");
    EXPECT_NE(std::string::npos, daemon.next().find("from the environment"));

    setenv("VOXTRELLAN_SYSLOG", "", 1);
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    log_msg(LOG_ERR, "nowhere");
    // The daemon's socket is still bound and open, so silence means that the message was not sent
    // to it. This waits out the full second of next().
    EXPECT_EQ("", daemon.next());
    // The environment is shared by the tests of this process, so the variable must not outlive
    // this one.
    unsetenv("VOXTRELLAN_SYSLOG");
}

/* A daemon that stopped reading, or that is gone: the call goes on. A
 * blocking send would hang this test on the full socket. */
TEST_F(LogTest, ADaemonThatDoesNotReadOrIsGoneNeverHoldsTheCall)
{
    {
        syslog_socket daemon(s.path("full.sock"));
        log_set_syslog_path(daemon.path.c_str());
        // 5000 messages are meant to be far more than the socket's queue takes while nobody reads,
        // so the later sends meet a full queue.
        for (int i = 0; i < 5000; i++)
            log_msg(LOG_ERR, "message %d that nobody reads", i);
        // One message in the queue proves that the flood really went to this socket and not
        // somewhere else.
        EXPECT_NE("", daemon.next());
    }
    // These are two different failures: the closed daemon's socket file is still there but nobody
    // is bound to it, and the second path does not exist at all.
    log_msg(LOG_ERR, "after the daemon went");
    log_set_syslog_path(s.path("never-there.sock").c_str());
    log_msg(LOG_ERR, "to no socket");
    SUCCEED();
}

/* A caller's CP437 name and a path with C1 controls (an xterm in an 8-bit
 * locale sets its title from ESC-less OSC 0x9D): the file, the system log
 * and standard error get the name's letters as UTF-8 and '?' for every
 * control. */
TEST_F(LogTest, NoC1ControlReachesTheFileTheSystemLogOrStandardError)
{
    // In the CP437 name 0x84 becomes a-umlaut (C3 A4) and 0x9B the cent sign (C2 A2). In the first
    // path the raw 0x9D and 0x9C give one '?' each, and the pair C2 9B, a single C1 character,
    // gives one more. The UTF-8 o-umlaut of the second path stays as it is.
    const std::string said = "node 2, caller J\xc3\xa4rg\xc2\xa2: no door information file in "
                             "/srv/n?0;pwned??, /srv/J\xc3\xb6rg";
    auto log_one = [] {
        log_set_call(2, "J\x84rg\x9b");
        // The literal is split after \x9d because a hex escape takes every hex digit that follows
        // it, and the 0 would be swallowed.
        log_msg(LOG_ERR, "no door information file in %s, %s", "/srv/n\x9d" "0;pwned\x9c\xc2\x9b",
                "/srv/J\xc3\xb6rg");
    };
    int err[2];
    ASSERT_EQ(0, pipe(err));
    // The real standard error is kept aside, and descriptor 2 is the pipe just for one message. It
    // is put back before the checks, so that a failure can be printed.
    int saved = dup(2);
    dup2(err[1], 2);
    // With this copy closed, descriptor 2 is the last write end, and restoring it below leaves the
    // pipe without a writer.
    close(err[1]);
    log_set_stderr(LOG_STDERR_ON);
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    log_one();
    // Besides ending the first half, this drops the file, so the second log_one reaches the daemon
    // instead. log_one sets the call anew each time for the same reason.
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    dup2(saved, 2);
    close(saved);
    std::string on_stderr = read_available(err[0]);
    close(err[0]);
    EXPECT_EQ("voxtrellan: " + said + "\n", on_stderr);
    std::string in_file = s.get("door.log");
    EXPECT_NE(std::string::npos, in_file.find("]: " + said + "\n")) << in_file;
    EXPECT_EQ(std::string::npos, c1_control_at(in_file));

    syslog_socket daemon(s.path("log.sock"));
    log_set_syslog_path(daemon.path.c_str());
    log_one();
    std::string got = daemon.next();
    EXPECT_NE(std::string::npos, got.find("]: " + said)) << got;
    EXPECT_EQ(std::string::npos, c1_control_at(got));
}

/* In a child with its standard descriptors arranged: fd 0 and 1 the
 * caller's socket; fd 2 either the same socket or a pipe of the board. */
int stderr_probe(bool stderr_is_callers, std::string *caller_got, std::string *board_got)
{
    // The child uses caller[0] and board[1]; this side reads from caller[1] and board[0].
    int caller[2], board[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 || pipe(board) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(caller[0], 0);
        dup2(caller[0], 1);
        dup2(stderr_is_callers ? caller[0] : board[1], 2);
        line_mem_reset(); /* no --line: the caller is on standard I/O */
        // The child inherits LOG_STDERR_OFF from SetUp. The reset drops it, which leaves the log
        // to judge for itself whether descriptor 2 is the caller's line.
        log_reset();
        log_set_syslog_path(nullptr);
        log_msg(LOG_ERR, "for the sysop");
        log_msg(LOG_DEBUG, "a normal call's figure, for the log alone");
        // _exit keeps the child from going on with the test run and from flushing output buffers
        // copied from the parent.
        _exit(0);
    }
    close(caller[0]);
    close(board[1]);
    int status = 0;
    // The child is awaited before anything is read, so its whole output is already in the buffers.
    // That works because two short messages cannot fill a pipe or socket.
    waitpid(pid, &status, 0);
    *caller_got = read_available(caller[1]);
    *board_got = read_available(board[0]);
    close(caller[1]);
    close(board[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LogTest, StandardErrorOnlyWhenItIsNotTheCallersLine)
{
    std::string caller, board;
    ASSERT_EQ(0, stderr_probe(false, &caller, &board));
    // The exact match also shows that the LOG_DEBUG message stayed off standard error, since the
    // child logged both.
    EXPECT_EQ("voxtrellan: for the sysop\n", board);
    EXPECT_EQ("", caller);

    // When descriptor 2 is the caller's own socket, the message must show up on neither side: the
    // caller sees nothing and the board's pipe was never connected.
    ASSERT_EQ(0, stderr_probe(true, &caller, &board));
    EXPECT_EQ("", caller);
    EXPECT_EQ("", board);
}

TEST_F(LogTest, CommandLineLogOptionOpensTheFileAndIsInTheHelp)
{
    std::string file = s.path("opt.log");
    std::string arg = "--log=" + file;
    // The parser keeps pointers into argv instead of copying, so arg must live as long as opt is
    // used.
    char *argv[] = {(char *)"voxtrellan", arg.data(), (char *)"/node1", nullptr};
    struct cmd_options opt;
    ASSERT_EQ(0, cmd_parse(3, argv, &opt));
    EXPECT_EQ(file, opt.log_file);
    // The program's name and "/node1" remain: --log and its value are taken out, and an argument
    // starting with '/' is passed on to the door.
    ASSERT_EQ(2, opt.door_argc);
    EXPECT_STREQ("/node1", opt.door_argv[1]);
    log_msg(LOG_ERR, "through the option");
    EXPECT_NE(std::string::npos, s.get("opt.log").find("through the option"));

    char *bare[] = {(char *)"voxtrellan", (char *)"--log", nullptr};
    // Here --log is the last argument, so it has no value to take, and the parse stops with an
    // error text.
    EXPECT_EQ(1, cmd_parse(2, bare, &opt));
    EXPECT_NE(nullptr, opt.error);

    char *help[] = {(char *)"voxtrellan", (char *)"--help", nullptr};
    ASSERT_EQ(1, cmd_parse(2, help, &opt));
    testing::internal::CaptureStdout();
    cmd_print_for(&opt, "voxtrellan", "Voxtrellan");
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("--log FILE"));
}

/* A symbolic link made as user 65534, as a second local user would. */
int link_as_another_user(const std::string &target, const std::string &where)
{
    // The function that runs as the other user captures nothing, so both names travel to it
    // through the one void pointer.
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

/* A log directory shared with another user (group-writable, no sticky
 * bit, so the kernel's protected links do not apply): what she plants
 * under the log's name, and what the door then does with --log. */
TEST_F(LogTest, ALogIsOpenedAsTheSharedFilesAreAndNothingPlantedIsFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    // User 65534 must be able to search the scratch directory to reach the log directory inside
    // it.
    chmod(s.dir.c_str(), 0755);
    s.put("profile", "PATH=/bin\n");
    chmod(s.path("profile").c_str(), 0644);
    std::string logs = s.path("logs"), log = s.path("logs/door.log");
    struct row {
        const char *name;
        mode_t dir_mode; /* the log directory's: root's, group 65534 */
        // Runs once the log directory is made and still empty. A failed ASSERT inside it leaves
        // the lambda, not the round.
        std::function<void()> plant;
        int err; /* 0: opened */
        const char *appended_to; /* the file that then holds the line */
    };
    // A link is refused with ELOOP when another user made it or when the group may write to its
    // directory. The door user's own link in a 0755 directory is followed, but a missing target is
    // not created, hence ENOENT. ENXIO is what a non-blocking open for writing gives on a FIFO
    // without a reader, so the open cannot hang there.
    const std::vector<row> rows = {
        {"another user's link to a file of the door's user", 02775,
         [&] { ASSERT_EQ(0, link_as_another_user(s.path("profile"), log)); }, ELOOP, nullptr},
        {"another user's dangling link", 02775,
         [&] { ASSERT_EQ(0, link_as_another_user(s.path("made"), log)); }, ELOOP, nullptr},
        {"the door user's own link, but where the group may write", 02775,
         [&] { ASSERT_EQ(0, symlink(s.path("profile").c_str(), log.c_str())); }, ELOOP, nullptr},
        {"the door user's own dangling link in its own directory", 0755,
         [&] { ASSERT_EQ(0, symlink(s.path("made").c_str(), log.c_str())); }, ENOENT, nullptr},
        {"a FIFO", 02775, [&] { ASSERT_EQ(0, mkfifo(log.c_str(), 0666)); }, ENXIO, nullptr},
        {"a directory", 02775, [&] { ASSERT_EQ(0, mkdir(log.c_str(), 0777)); }, EISDIR, nullptr},
        {"the door user's own link in its own directory", 0755,
         [&] { ASSERT_EQ(0, symlink(s.path("profile").c_str(), log.c_str())); }, 0, "profile"},
        {"nothing: the log is made", 02775, [] {}, 0, "logs/door.log"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each round starts from the same state. The profile is written anew because a round that
        // follows the link appends to it.
        std::filesystem::remove_all(logs);
        std::filesystem::remove(s.path("made"));
        s.put("profile", "PATH=/bin\n");
        ASSERT_EQ(0, mkdir(logs.c_str(), 0755));
        ASSERT_EQ(0, chown(logs.c_str(), 0, 65534));
        // The mode given to mkdir is cut by the umask; chmod sets the group-write and set-group-ID
        // bits exactly.
        ASSERT_EQ(0, chmod(logs.c_str(), r.dir_mode));
        r.plant();
        syslog_socket daemon(s.path("log.sock"));
        log_set_syslog_path(daemon.path.c_str());
        // Cleared first, so that a failure that sets no errno shows up as 0 against the expected
        // code instead of a stale match.
        errno = 0;
        int rc = log_set_file(log.c_str());
        EXPECT_EQ(r.err == 0 ? 0 : -1, rc);
        EXPECT_EQ(r.err, rc == 0 ? 0 : errno);
        log_msg(LOG_ERR, "caller $(id>~/pwned) X");
        if (r.appended_to) {
            EXPECT_NE(std::string::npos, s.get(r.appended_to).find("caller $(id>~/pwned) X\n"));
        } else {
            // The link's target is unchanged and the dangling one was not created, so nothing was
            // written through what was planted.
            EXPECT_EQ("PATH=/bin\n", s.get("profile"));
            EXPECT_FALSE(std::filesystem::exists(s.path("made")));
            /* the system log has it instead */
            std::string got = daemon.next();
            // Other messages may be queued ahead of this one. The loop ends at the message or,
            // after a second of silence, at "".
            while (got != "" && got.find("caller $(id>~/pwned) X") == std::string::npos)
                got = daemon.next();
            EXPECT_NE("", got);
        }
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        unlink(daemon.path.c_str());
    }
}

TEST_F(LogTest, ANewLogIs0640WhateverTheUmaskAndAnOldOneIsAppendedTo)
{
    // 0277 is the telling mask: 0640 under it would come out as 0400 if the mode were left to open
    // alone. With 0000, a file made with wider bits than 0640 would show them.
    for (mode_t mask : {0000, 0022, 0277}) {
        SCOPED_TRACE(mask);
        unlink(s.path("door.log").c_str());
        // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
        // test.
        mode_t old = umask(mask);
        int rc = log_set_file(s.path("door.log").c_str());
        umask(old);
        ASSERT_EQ(0, rc);
        log_msg(LOG_ERR, "first");
        struct stat st;
        ASSERT_EQ(0, stat(s.path("door.log").c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
        // Opening the same path again must not truncate it: "first" has to be there next to
        // "second".
        ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
        log_msg(LOG_ERR, "second");
        std::string text = s.get("door.log");
        EXPECT_NE(std::string::npos, text.find("first\n")) << text;
        EXPECT_NE(std::string::npos, text.find("second\n")) << text;
        log_reset();
    }
}

/* --log with a file it refuses: one line on standard error, which says
 * where the messages go instead. */
TEST_F(LogTest, ARefusedLogFileIsOneLineOnStandardError)
{
    s.put("notes", "notes\n");
    ASSERT_EQ(0, mkdir(s.path("shared").c_str(), 0777));
    // Anyone may write to this directory whatever the umask, so even the user's own link in it is
    // refused. That makes the case work without root.
    chmod(s.path("shared").c_str(), 0777);
    ASSERT_EQ(0, symlink(s.path("notes").c_str(), s.path("shared/door.log").c_str()));
    int err[2];
    ASSERT_EQ(0, pipe(err));
    std::string arg = "--log=" + s.path("shared/door.log");
    // The parse runs in a child so that its descriptor 2 can be the pipe and the parent's log
    // settings stay as they are.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        log_reset();
        log_set_syslog_path(nullptr);
        log_set_stderr(LOG_STDERR_ON);
        char *argv[] = {(char *)"voxtrellan", arg.data(), nullptr};
        struct cmd_options opt;
        // Exit code 0 means that cmd_parse succeeded although the log was refused: the call is not
        // stopped by it.
        _exit(cmd_parse(2, argv, &opt) == 0 ? 0 : 1);
    }
    close(err[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string said = read_available(err[0]);
    close(err[0]);
    EXPECT_EQ(0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // The comparison covers the whole output, so a second line or a repeated message would fail
    // it.
    EXPECT_EQ("voxtrellan: cannot open the log file " + s.path("shared/door.log") +
                  ": a symbolic link that is not the sysop's own (another user's, or in a "
                  "directory others can write): not followed; messages go to the system log\n",
              said);
    EXPECT_EQ("notes\n", s.get("notes"));
}

} // namespace
