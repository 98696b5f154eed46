// Start-up as whole program runs of the built door, started as a board
// starts it: the failures' messages, the line a DOOR32.SYS chooses, and
// the options of a board's door entry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/startup_test.h"
#include "testing/fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

TEST(StartupProcess, FailuresPrintTheMessageAndEndWithZero)
{
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> args;
        const char *out;
    } rows[] = {
        {"no file", {}, {}, "Critical Error [RideDevev]: Door caller information file missing.\n\n"},
        {"only EXITINFO.BBS", {{"EXITINFO.BBS", std::string(1493, '\0')}}, {},
         "Critical Error [RideDevev]: Door caller information file missing.\n\n"},
        {"eleven-line DORINFO1.DEF",
         {{"DORINFO1.DEF", crlf({"B", "S", "O", "COM0", "0", "0", "J", "C", "T", "1", "10"})}},
         {},
         "Critical Error [RideDevev]: Invalid door caller information file\n\n"},
        {"no line", {{"door.sys", door_sys(38400)}}, {"--line", "fd:200"},
         "Critical Error [RideDevev]: Fossil driver not installed.\n\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session s; /* for its scratch directory */
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        std::map<std::string, std::string> before = files_in(s.dir);
        std::vector<std::string> args = {"--console", "none"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        door_process p;
        ASSERT_TRUE(p.start(s.dir, args, LINK_PIPE));
        p.read_all(10000);
        EXPECT_EQ(0, p.wait_exit());
        EXPECT_EQ(r.out, p.transcript) << show_bytes(p.transcript);
        EXPECT_EQ(before, files_in(s.dir));
    }
}

/* DOOR32.SYS without --line: a remote comm type puts the caller on the
 * handle when that is a socket, on standard I/O when it is 0, and when it
 * is -1 for a telnet caller on a terminal (ENiGMA's "io: stdio"), which
 * the log tells. */
TEST(StartupProcess, Door32ChoosesTheLine)
{
    struct row {
        const char *what, *handle;
        door_link link;
        const char *logged;
    } rows[] = {
        {"socket handle", "3", LINK_SOCKET, ""},
        {"handle 0 on a terminal", "0", LINK_PTY, ""},
        {"handle -1 on a terminal", "-1", LINK_PTY,
         "DOOR32.SYS gives no handle (-1) for a telnet caller, and standard input is a "
         "terminal: the call runs on standard I/O (--line stdio)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session s;
        std::string d32 =
            crlf({"2", r.handle, "38400", "BBS", "1", "JOHN DOE", "JD", "10", "45", "1", "1"});
        s.write_file("DOOR32.SYS", d32);
        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--console", "none", "--log", s.dir + "/door.log"}, r.link));
        ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
        p.send(" ");
        ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
        p.send("X");
        EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
        EXPECT_EQ(d32, s.read_file("DOOR32.SYS"));
        EXPECT_NE(std::string::npos, s.read_file("door.log").find(r.logged));
    }
}

/* DOOR32.SYS comm type 0: a local call, unless --line names the caller's
 * line. Time used up at once shows which: the message reaches the socket
 * only when the call is remote. Local, with no console and nobody on
 * standard I/O, the call is refused at start. */
TEST(StartupProcess, Door32CommTypeZeroIsLocalUnlessALineIsGiven)
{
    struct row {
        const char *what;
        std::vector<std::string> args;
        int code;
        const char *out;
    } rows[] = {
        {"no --line", {}, 0, ""},
        {"--line fd:3", {"--line", "fd:3"}, 3, "Sorry, you have used up your time for today...\n\r\n\r"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session s;
        s.write_file("DOOR32.SYS",
                     crlf({"0", "0", "0", "BBS", "1", "JOHN DOE", "JD", "10", "0", "0", "1"}));
        std::vector<std::string> args = {"--console", "none"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        door_process p;
        ASSERT_TRUE(p.start(s.dir, args, LINK_SOCKET));
        p.read_all(10000);
        EXPECT_EQ(r.code, p.wait_exit());
        EXPECT_NE(std::string::npos, p.transcript.find(r.out)) << show_bytes(p.transcript);
        if (!*r.out) {
            EXPECT_EQ("", p.transcript) << show_bytes(p.transcript);
        }
    }
}

/* DOOR32.SYS whose handle is no open socket (ENiGMA's connect-back mode
 * writes -1) and no --line: the call ends at start, and the log says to
 * give --line connect:HOST:PORT, instead of a call that runs silently on
 * nothing until the inactivity limit. */
TEST(StartupProcess, Door32WithoutASocketEndsAtStart)
{
    for (const char *handle : {"-1", "7"}) {
        SCOPED_TRACE(handle);
        session s;
        s.write_file("DOOR32.SYS",
                     crlf({"2", handle, "38400", "BBS", "1", "JOHN DOE", "JD", "10", "45", "1", "1"}));
        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--console", "none", "--log", s.dir + "/door.log"}, LINK_PIPE));
        p.read_all(10000);
        EXPECT_EQ(0, p.wait_exit());
        EXPECT_EQ("Critical Error [RideDevev]: Fossil driver not installed.\n\n", p.transcript);
        std::string log = s.read_file("door.log");
        EXPECT_NE(std::string::npos,
                  log.find(std::string("DOOR32.SYS gives the caller's socket as handle ") + handle +
                           ", which is not an open socket here: give the door --line "
                           "connect:HOST:PORT"))
            << log;
    }
}

/* The options a board's door entry gives: the node picks DORINFOn.DEF,
 * the sysop and the board are named for a drop file that names neither. */
TEST(StartupProcess, NodeSysopAndBoardNameOptions)
{
    session s;
    std::vector<std::string> dorinfo2 = {"", "", "", "COM1", "38400 BAUD,N,8,1", "0", "ANN", "LEE",
                                         "TOWN", "1", "10", "45"};
    s.write_file("node/DORINFO1.DEF", crlf({"WRONG NODE", "S", "O", "COM1", "38400", "0", "X", "Y",
                                             "T", "1", "10", "45"}));
    s.write_file("node/DORINFO2.DEF", crlf(dorinfo2));
    door_process p;
    ASSERT_TRUE(p.start(s.dir,
                        {"--console", "none", "--node", "2", "--sysop", "ann lee", "--board-name",
                         "My WWIV BBS", s.dir + "/node"},
                        LINK_PTY));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
    p.send(" ");
    ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
    EXPECT_NE(std::string::npos, p.transcript.find("Delete a Booth")) << show_bytes(p.transcript);
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
    EXPECT_NE(std::string::npos, p.transcript.find("Returning you to My WWIV BBS..."))
        << show_bytes(p.transcript);
}

/* DOOR32.SYS comm type 2 (telnet) on a socket handle: the door sends no
 * negotiation of its own (a board may do the telnet itself), and the
 * commands a client sends - here a window-size report in the middle of a
 * topic - never reach the text. Comm type 1 is the handle's bytes as they
 * are. */
TEST(StartupProcess, Door32CommTypeTwoIsPassiveTelnet)
{
    struct row {
        const char *comm;
        const char *echo;
    } rows[] = {
        {"2", " > My topic\n\r"},
        /* On a raw line the report's bytes are characters: 0xFA, 'P' and
         * 0xF0 are letters of CP437 a text may hold. */
        {"1", " > My\xfaP\xf0 topic\n\r"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.comm);
        session s;
        s.write_file("DOOR32.SYS",
                     crlf({r.comm, "3", "38400", "BBS", "1", "JOHN DOE", "JD", "10", "45", "0", "1"}));
        door_process p;
        ASSERT_TRUE(p.start(s.dir, {"--console", "none"}, LINK_SOCKET));
        ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
        EXPECT_EQ(std::string::npos, p.transcript.find('\xff')) << show_bytes(p.transcript);
        p.send(" ");
        ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
        p.send("A");
        ASSERT_TRUE(p.read_until("TOPIC of your question?")) << show_bytes(p.transcript);
        p.send(std::string("My\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0 topic\r", 18));
        ASSERT_TRUE(p.read_until("What is your question?")) << show_bytes(p.transcript);
        EXPECT_NE(std::string::npos, p.transcript.find(r.echo)) << show_bytes(p.transcript);
        p.transcript.clear();
        p.send("\r");
        ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
        p.send("X");
        EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
    }
}
