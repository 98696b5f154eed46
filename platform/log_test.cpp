// The sysop's log read back: from a file, from a syslog socket of the
// test's own, and from standard error when that is not the caller's.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/cmdline.h"
#include "platform/line.h"
#include "platform/log.h"
#include "testing/fixtures.h"
#include "testing/process.h"

namespace {

/* A log daemon of the test's own: a datagram socket bound in the scratch
 * directory, set as the log's system-log socket. */
struct syslog_socket {
    int fd = -1;
    std::string path;
    explicit syslog_socket(const std::string &where) : path(where)
    {
        // The constructor binds before a test hands the path to the logger, because connecting to
        // a datagram path that nobody has bound fails and the message is dropped.
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(0, bind(fd, (struct sockaddr *)&addr, sizeof addr));
    }
    // Closing does not remove the socket file. A logger that was connected finds a path that still
    // exists but refuses it.
    ~syslog_socket() { close(fd); }
    /* The next message, or "" when none comes within a second. */
    std::string next()
    {
        struct pollfd p = {fd, POLLIN, 0};
        // A message logged earlier is already queued, so the wait runs its full second only when
        // nothing was sent. One recv takes one datagram, which is one log message.
        if (poll(&p, 1, 1000) != 1)
            return "";
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }
};

struct LogTest : ::testing::Test {
    scratch_dir s{"log"};
    void SetUp() override
    {
        // The order matters: log_reset puts standard error back to automatic, so switching it off
        // first would be undone.
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
    }
    void TearDown() override
    {
        // The reset forgets that a path was chosen, and the next message would then look up the
        // environment or /dev/log. Choosing NULL afterwards keeps messages of later tests in this
        // process out of the machine's own log.
        log_reset();
        log_set_syslog_path(nullptr);
    }
};

TEST_F(LogTest, FileGetsOneLineEachWithTheCallNamedAndErrnoKept)
{
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));
    log_set_call(3, "Ann Lee");
    // The errno set here differs from the one named in the message, so a value left behind by
    // formatting or writing could not pass for the one kept.
    errno = EROFS;
    log_msg(LOG_ERR, "poll not saved: %s: %s", "kelvo.dat", strerror(EACCES));
    EXPECT_EQ(EROFS, errno);
    // Node 0 with no caller clears the prefix. The second message is then expected directly after
    // the process id.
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
    // ESC and BEL in the name, and the newline and DEL in the message, each turn into one '?'. The
    // line's own newline is added after that replacement, so exactly one is counted.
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
    // The number is facility plus level: LOG_USER is 8 and LOG_ERR is 3, giving 11; LOG_WARNING is
    // 4, giving 12 below.
    EXPECT_EQ(0u, got.find("<11>")) << got; /* user facility, error */
    EXPECT_NE(std::string::npos,
              got.find(" voxtrellan[" + std::to_string(getpid()) + "]: node 2, caller Bob: save failed"))
        << got;
    log_msg(LOG_WARNING, "warned");
    EXPECT_EQ(0u, daemon.next().find("<12>"));
}

TEST_F(LogTest, SystemLogSocketFromTheEnvironmentOrNone)
{
    syslog_socket daemon(s.path("env.sock"));
    setenv("VOXTRELLAN_SYSLOG", daemon.path.c_str(), 1);
    // The environment is read only while no path has been chosen, and SetUp's reset leaves it that
    // way until the first message. The reset also restores automatic standard error, hence the
    // call after it.
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    log_msg(LOG_ERR, "from the environment");
    EXPECT_NE(std::string::npos, daemon.next().find("from the environment"));

    setenv("VOXTRELLAN_SYSLOG", "", 1);
    // The path taken from the environment is kept after the first message, so a changed variable
    // has no effect until another reset.
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    log_msg(LOG_ERR, "nowhere");
    EXPECT_EQ("", daemon.next());
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv("VOXTRELLAN_SYSLOG");
}

/* A daemon that stopped reading, or that is gone: the call goes on. A
 * blocking send would hang this test on the full socket. */
TEST_F(LogTest, ADaemonThatDoesNotReadOrIsGoneNeverHoldsTheCall)
{
    {
        syslog_socket daemon(s.path("full.sock"));
        log_set_syslog_path(daemon.path.c_str());
        // Once the receive queue is full, send returns EAGAIN and the logger drops the message at
        // once. The message read afterwards shows that the early ones did arrive.
        for (int i = 0; i < 5000; i++)
            log_msg(LOG_ERR, "message %d that nobody reads", i);
        EXPECT_NE("", daemon.next());
    }
    // The daemon's destructor has run at the end of the block. The old connection is refused, the
    // logger closes it, and its one new connection fails too.
    log_msg(LOG_ERR, "after the daemon went");
    log_set_syslog_path(s.path("never-there.sock").c_str());
    log_msg(LOG_ERR, "to no socket");
    SUCCEED();
}

/* In a child with its standard descriptors arranged: fd 0 and 1 the
 * caller's socket; fd 2 either the same socket or a pipe of the board. */
int stderr_probe(bool stderr_is_callers, std::string *caller_got, std::string *board_got)
{
    // The child uses caller[0] and board[1]; the parent reads what came out at caller[1] and
    // board[0].
    int caller[2], board[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0 || pipe(board) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(caller[0], 0);
        dup2(caller[0], 1);
        dup2(stderr_is_callers ? caller[0] : board[1], 2);
        line_mem_reset(); /* no --line: the caller is on standard I/O */
        // The fork inherits the fixture's setting with standard error off. The reset brings back
        // the automatic choice, which is what this probe tests.
        log_reset();
        log_set_syslog_path(nullptr);
        log_msg(LOG_ERR, "for the sysop");
        log_msg(LOG_DEBUG, "a normal call's figure, for the log alone");
        // _exit skips the exit handlers and stdio buffers copied from the parent, which could
        // otherwise write test output into these descriptors.
        _exit(0);
    }
    close(caller[0]);
    close(board[1]);
    int status = 0;
    // Waiting before reading cannot hang here, since the child writes at most one short line,
    // which fits in the pipe or socket buffer.
    waitpid(pid, &status, 0);
    *caller_got = read_available(caller[1]);
    *board_got = read_available(board[0]);
    close(caller[1]);
    close(board[0]);
    // A child killed by a signal gives -1, so the callers' check for 0 catches a crash as well as
    // a failed setup.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LogTest, StandardErrorOnlyWhenItIsNotTheCallersLine)
{
    std::string caller, board;
    ASSERT_EQ(0, stderr_probe(false, &caller, &board));
    // The exact comparison also shows that the LOG_DEBUG message stayed off standard error.
    EXPECT_EQ("voxtrellan: for the sysop\n", board);
    EXPECT_EQ("", caller);

    // Descriptors 0, 1 and 2 are now the same socket, so the logger finds the same device and
    // inode and writes nothing there.
    ASSERT_EQ(0, stderr_probe(true, &caller, &board));
    EXPECT_EQ("", caller);
    EXPECT_EQ("", board);
}

TEST_F(LogTest, CommandLineLogOptionOpensTheFileAndIsInTheHelp)
{
    std::string file = s.path("opt.log");
    std::string arg = "--log=" + file;
    char *argv[] = {(char *)"voxtrellan", arg.data(), (char *)"/node1", nullptr};
    struct cmd_options opt;
    ASSERT_EQ(0, cmd_parse(3, argv, &opt));
    EXPECT_EQ(file, opt.log_file);
    // The log option is taken out of the door's arguments: of three words, the program name and
    // /node1 remain.
    ASSERT_EQ(2, opt.door_argc);
    EXPECT_STREQ("/node1", opt.door_argv[1]);
    log_msg(LOG_ERR, "through the option");
    EXPECT_NE(std::string::npos, s.get("opt.log").find("through the option"));

    // Without a file name the option is an error, reported by a return of 1 and a text in
    // opt.error.
    char *bare[] = {(char *)"voxtrellan", (char *)"--log", nullptr};
    EXPECT_EQ(1, cmd_parse(2, bare, &opt));
    EXPECT_NE(nullptr, opt.error);

    char *help[] = {(char *)"voxtrellan", (char *)"--help", nullptr};
    ASSERT_EQ(1, cmd_parse(2, help, &opt));
    testing::internal::CaptureStdout();
    cmd_print(&opt, "voxtrellan");
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("--log FILE"));
}

} // namespace
