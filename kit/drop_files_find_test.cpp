// Which door information file a call reads: INFO_DIR naming the file
// itself, the node, the names the door gives for boards that name no
// sysop or board, and what the log is told when start-up cannot go on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "testing/session.h"

namespace {

/* A loopback TCP port that was free a moment ago and has no listener. */
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace

/* Boards' placeholders often give the file, not its directory: the file's
 * directory is then the information directory, and that file is the one
 * read - by its name, whatever the node or the other files there. */
TEST(DropFind, InfoDirMayNameTheFile)
{
    struct row {
        const char *what, *info_path;
        std::vector<std::pair<std::string, std::string>> files;
        int result;
        unsigned type;
        int node;
        const char *ipath;
    } rows[] = {
        {"DORINFO3.DEF means node 3", "node/DORINFO3.DEF",
         {{"node/DORINFO1.DEF", crlf(dorinfo_lines)}, {"node/DORINFO3.DEF", crlf(dorinfo_lines)}},
         -1, OD_INFO_DORINFO, 3, "node/"},
        {"door.sys is DOOR.SYS, any case", "node/door.sys",
         {{"node/DORINFO1.DEF", crlf(dorinfo_lines)}, {"node/DOOR.SYS", crlf(doorsys_lines)}}, -1,
         OD_INFO_DOORSYS, 1, "node/"},
        {"short DOOR.SYS", "node/DOOR.SYS",
         {{"node/DOOR.SYS", crlf({"MAGGIE SIMPSON", "2", "9600", "30", "M"})}}, -1,
         OD_INFO_DOORSYS_SHORT, 1, "node/"},
        {"door32.sys", "node/door32.sys",
         {{"node/CHAIN.TXT", crlf(chain_lines)}, {"node/door32.sys", crlf(door32_lines)}}, -1,
         OD_INFO_DOOR32, 3, "node/"},
        {"a file in the current directory", "CHAIN.TXT", {{"CHAIN.TXT", crlf(chain_lines)}}, -1,
         OD_INFO_CHAIN, 1, "./"},
        {"only that file is tried", "node/DOOR.SYS", {{"node/DORINFO1.DEF", crlf(dorinfo_lines)}},
         0, 0, 1, "node/"},
        {"a file of another name", "node/drop.txt", {{"node/drop.txt", crlf(doorsys_lines)}}, 0,
         0, 1, "node/drop.txt"},
        {"a directory named like a file", "door.sys", {{"door.sys/DOOR.SYS", crlf(doorsys_lines)}},
         -1, OD_INFO_DOORSYS, 1, "door.sys"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        strcpy(od_control.info_path, r.info_path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(r.result, start(s));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(r.ipath, kept_path(KEPT_INFO_DIR));
        if (r.result == -1) {
            EXPECT_EQ("", out);
            EXPECT_EQ(r.type, od_control.od_info_type);
            EXPECT_EQ(r.node, od_control.od_rbbs_node);
        } else {
            EXPECT_EQ("Critical Error [RideDevev]: Door caller information file missing.\n\n", out);
        }
    }
}

/* A named file is the one written back. */
TEST(DropFind, NamedFileIsRewritten)
{
    session s;
    s.write_file("node/door.sys", crlf(doorsys_lines));
    strcpy(od_control.info_path, "node/DOOR.SYS");
    ASSERT_EQ(-1, start(s));
    od_control.caller_timelimit = 7;
    ASSERT_EQ(10, finish(s));
    EXPECT_NE(std::string::npos, s.read_file("node/door.sys").find("\r\n420\r\n7\r\n"));
    EXPECT_FALSE(s.file_exists("node/DOOR.SYS.tmp"));
}

/* The sysop's and the board's names a door program sets before the kit
 * starts (the --sysop and --board-name options) stand where the drop file
 * gives none; the sysop's as a board writes names (the name rule), the
 * board's as given. */
TEST(DropFind, NamesFromTheDoorStandWhereTheFileGivesNone)
{
    struct row {
        const char *what, *file;
        std::vector<std::string> lines;
        const char *sysop_preset, *board_preset, *sysop, *board;
    } rows[] = {
        {"DOOR.SYS", "DOOR.SYS", doorsys_lines, "ann LEE", "My WWIV BBS", "Ann Lee", "My WWIV BBS"},
        {"DOOR32.SYS without a board", "DOOR32.SYS",
         [] {
             std::vector<std::string> l = door32_lines;
             l[3] = " ";
             return l;
         }(),
         "ann lee", "Board\x1b", "Ann Lee", "Board?"},
        {"DOOR32.SYS names the board", "DOOR32.SYS", door32_lines, "ann lee", "B", "Ann Lee",
         "Mystic BBS"},
        {"CHAIN.TXT without a sysop", "CHAIN.TXT",
         [] {
             std::vector<std::string> l = chain_lines;
             l[22] = "";
             return l;
         }(),
         "Ann Lee ", "", "Ann Lee", ""},
        {"CHAIN.TXT names the sysop", "CHAIN.TXT",
         [] {
             std::vector<std::string> l = chain_lines;
             l[22] = "rob SYSOP ";
             return l;
         }(),
         "Ann Lee", "", "Rob Sysop", ""},
        {"WWIV's DOOR.SYS names the sysop", "DOOR.SYS",
         [] {
             std::vector<std::string> l = wwiv_doorsys_lines;
             l[34] = "ROB SYSOP";
             return l;
         }(),
         "Ann Lee", "", "Rob Sysop", ""},
        {"WWIV's DOOR.SYS without a sysop", "DOOR.SYS", wwiv_doorsys_lines, "Ann Lee", "",
         "Ann Lee", ""},
        {"SFDOORS.DAT", "SFDOORS.DAT", sfdoors_lines, "Ann Lee", "B", "Ann Lee", "B"},
        {"CALLINFO.BBS", "CALLINFO.BBS", callinfo_lines, "Ann Lee", "B", "Ann Lee", "B"},
        {"none given", "DOOR.SYS", doorsys_lines, "", "", "", ""},
        {"DORINFO1.DEF names both", "DORINFO1.DEF", dorinfo_lines, "Ann Lee", "B", "John Sysopson",
         "The Springfield Bbs"},
        {"DORINFO1.DEF with blank names", "DORINFO1.DEF",
         [] {
             std::vector<std::string> l = dorinfo_lines;
             l[0] = " ";
             l[1] = "";
             l[2] = " ";
             return l;
         }(),
         "Ann Lee", "My Board", "Ann Lee", "My Board"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file(r.file, crlf(r.lines));
        strcpy(od_control.sysop_name, r.sysop_preset);
        strcpy(od_control.system_name, r.board_preset);
        ASSERT_EQ(-1, start(s));
        EXPECT_STREQ(r.sysop, od_control.sysop_name);
        EXPECT_STREQ(r.board, od_control.system_name);
    }
}

/* When start-up cannot go on, standard output gets the line it always
 * got, and the log what failed and where: the directory and the names
 * tried, the file and the line missing, the line mode and the OS error. */
TEST(DropFind, StartupFailuresTellTheLogWhatAndWhere)
{
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        const char *info_path, *line;
        const char *out;
        std::vector<std::string> logged;
    } rows[] = {
        {"no file", {}, "node", "memory",
         "Critical Error [RideDevev]: Door caller information file missing.\n\n",
         {"no door information file in {dir}/node: tried DORINFO1.DEF, chain.txt, sfdoors.dat, "
                                                   "door.sys, callinfo.bbs, door32.sys (any case)"}},
        {"a named file missing", {}, "/nowhere/DOOR.SYS", "memory",
         "Critical Error [RideDevev]: Door caller information file missing.\n\n",
         {"no door information file in /nowhere/: tried door.sys (any case)"}},
        {"a short file", {{"DOOR.SYS", crlf({"COM1:", "x", "x"})}}, "", "memory",
         "Critical Error [RideDevev]: Invalid door caller information file\n\n",
         {"the door information file {dir}/DOOR.SYS ends before line 4 of the 29 its format has"}},
        {"a line that is not open", {{"DOOR.SYS", crlf(doorsys_lines)}}, "", "fd:250",
         "Critical Error [RideDevev]: Fossil driver not installed.\n\n",
         {"the caller's line (--line fd:250) could not be opened: Bad file descriptor"}},
        {"a port nobody listens on", {{"DOOR.SYS", crlf(doorsys_lines)}}, "", "connect:",
         "Critical Error [RideDevev]: Fossil driver not installed.\n\n",
         {"the caller's line (--line connect:127.0.0.1:", ") could not be opened: Connection refused"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        log_here(s);
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        strcpy(od_control.info_path, r.info_path);
        s.line = r.line;
        if (s.line == "connect:")
            s.line += "127.0.0.1:" + std::to_string(closed_port());
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s));
        EXPECT_EQ(r.out, testing::internal::GetCapturedStdout());
        std::string log = log_text(s);
        for (std::string l : r.logged) {
            /* every path the log names is whole */
            if (size_t at = l.find("{dir}"); at != std::string::npos)
                l.replace(at, 5, s.dir);
            EXPECT_NE(std::string::npos, log.find(l)) << log;
        }
        log_reset();
    }
}

/* A name the door may not read (a FIFO, a directory) is passed over for
 * the next candidate, and named in the log when none is left. */
TEST(DropFind, CandidatesThatCannotBeReadArePassedOver)
{
    struct row {
        const char *what;
        bool door_sys;
        int result;
        const char *logged;
    } rows[] = {
        {"DOOR.SYS after them", true, -1, ""},
        {"nothing after them", false, 0,
         "tried DORINFO1.DEF, chain.txt, sfdoors.dat, door.sys, callinfo.bbs, door32.sys (any "
         "case); DORINFO1.DEF: Invalid argument, chain.txt: Invalid argument"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        log_here(s);
        ASSERT_EQ(0, mkfifo((s.dir + "/dorinfo1.def").c_str(), 0600));
        ASSERT_EQ(0, mkdir((s.dir + "/CHAIN.TXT").c_str(), 0700));
        if (r.door_sys)
            s.write_file("DOOR.SYS", crlf(doorsys_lines));
        testing::internal::CaptureStdout();
        EXPECT_EQ(r.result, start(s));
        testing::internal::GetCapturedStdout();
        if (r.result == -1) {
            EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type);
        }
        EXPECT_NE(std::string::npos, log_text(s).find(r.logged)) << log_text(s);
        log_reset();
    }
}
