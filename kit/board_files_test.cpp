// The drop files real boards wrote (kit/testdata/boards/), read as each
// board meant them (who the caller, the sysop and the board are, the
// node) and written back as the board wrote them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "testing/session.h"

/* Each file of each board with either choice of the caller's name. The
 * formats that hold one name give it either way. */
TEST(BoardFiles, WhoTheCallerTheSysopAndTheBoardAre)
{
    struct row {
        const char *file;
        int which;
        const char *caller, *sysop, *board;
        int node;
    } rows[] = {
        {"wwiv-5.9/node1/door.sys", OD_CALLER_REAL, "Robert Smith", "Rob Sysop", "", 1},
        {"wwiv-5.9/node1/door.sys", OD_CALLER_HANDLE, "Rob Sysop", "Rob Sysop", "", 1},
        {"wwiv-5.9/node1/chain.txt", OD_CALLER_REAL, "Robert Smith", "Rob Sysop", "", 1},
        {"wwiv-5.9/node1/chain.txt", OD_CALLER_HANDLE, "Rob Sysop", "Rob Sysop", "", 1},
        {"wwiv-5.9/node1/dorinfo1.def", OD_CALLER_REAL, "Rob Sysop", "Rob Sysop", "My Wwiv Bbs", 1},
        {"wwiv-5.9/node1/dorinfo1.def", OD_CALLER_HANDLE, "Rob Sysop", "Rob Sysop", "My Wwiv Bbs",
         1},
        {"wwiv-5.9/node1/door32.sys", OD_CALLER_REAL, "Robert Smith", "", "WWIV 5.9.0", 1},
        {"wwiv-5.9/node1/door32.sys", OD_CALLER_HANDLE, "Rob Sysop", "", "WWIV 5.9.0", 1},
        {"wwiv-5.9/node1/callinfo.bbs", OD_CALLER_HANDLE, "Robert Smith", "", "", 1},
        {"enigma-0.5/node1/door32.sys", OD_CALLER_REAL, "Alice Tester", "", "Vox Test BBS", 1},
        {"enigma-0.5/node1/door32.sys", OD_CALLER_HANDLE, "Alice", "", "Vox Test BBS", 1},
        {"enigma-0.5/node1/DORINFO1.DEF", OD_CALLER_REAL, "Alice Alice", "Nightowl Nightowl",
         "Vox Test Bbs", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        SCOPED_TRACE(r.which);
        forget_program();
        session s;
        std::string name = std::string(r.file).substr(std::string(r.file).rfind('/') + 1);
        s.write_file(name, board_file(r.file));
        ASSERT_NE("", s.read_file(name));
        od_set_caller_name(r.which);
        s.line = "memory";
        ASSERT_EQ(-1, start(s));
        EXPECT_STREQ(r.caller, od_control.user_name);
        EXPECT_STREQ(r.sysop, od_control.sysop_name);
        EXPECT_STREQ(r.board, od_control.system_name);
        EXPECT_EQ(r.node, od_control.od_rbbs_node);
    }
}

/* The drop files written back, compared byte for byte with the board's:
 * what the call did not change goes back as the board wrote it (WWIV's
 * "COM1", "GR", "Seattle, WA", LF line ends, CHAIN.TXT's one CR LF line),
 * and what it changed in the board's own form, every line that says it
 * agreeing (DOOR.SYS's seconds and minutes left). */
TEST(BoardFiles, WrittenBackAsTheBoardWroteThemButForTheChanges)
{
    struct row {
        const char *what, *file;
        void (*during_call)();
        std::vector<std::pair<int, std::string>> changed;
    } rows[] = {
        {"nothing changed", "wwiv-5.9/node1/door.sys", [] {}, {}},
        {"time left", "wwiv-5.9/node1/door.sys", [] { od_control.caller_timelimit = 250; },
         {{18, "15000"}, {19, "250"}}},
        {"locked out", "wwiv-5.9/node1/door.sys", [] { od_control.user_security = 0; },
         {{15, "0"}}},
        {"no ANSI", "wwiv-5.9/node1/door.sys", [] { od_control.caller_ansi = 0; }, {{20, "NG"}}},
        {"handle as the caller", "wwiv-5.9/node1/door.sys",
         [] { EXPECT_STREQ("Rob Sysop", od_control.user_name); }, {}},
        {"CHAIN.TXT, nothing changed", "wwiv-5.9/node1/chain.txt", [] {}, {}},
        {"CHAIN.TXT, time left", "wwiv-5.9/node1/chain.txt",
         [] { od_control.caller_timelimit = 250; }, {{16, "   15000.00"}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        std::string name = std::string(r.file).substr(std::string(r.file).rfind('/') + 1);
        std::string board = board_file(r.file);
        ASSERT_NE("", board);
        s.write_file(name, board);
        if (std::string(r.what) == "handle as the caller")
            od_set_caller_name(OD_CALLER_HANDLE);
        ASSERT_EQ(-1, start(s));
        r.during_call();
        ASSERT_EQ(10, finish(s));
        EXPECT_EQ(show_bytes(with_lines(board, r.changed)), show_bytes(s.read_file(name)));
    }
}

/* Line ends of every kind, a last line without one, and a Ctrl-Z and what
 * follows it come back as they were. */
TEST(BoardFiles, LineEndsAndTheFilesEndComeBackAsTheyWere)
{
    std::vector<std::string> l = doorsys_lines;
    std::string mixed;
    for (size_t i = 0; i < l.size(); i++)
        mixed += l[i] + (i % 3 == 0 ? "\n" : "\r\n");
    struct row {
        const char *what;
        std::string text;
    } rows[] = {
        {"mixed line ends", mixed},
        {"no end on the last line", mixed.substr(0, mixed.size() - 2)},
        {"a Ctrl-Z and more", mixed + "\x1a" + "junk after it"},
        {"a Ctrl-Z ending the last line", mixed.substr(0, mixed.size() - 2) + "\x1a"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file("DOOR.SYS", r.text);
        ASSERT_EQ(-1, start(s));
        ASSERT_EQ(10, finish(s));
        EXPECT_EQ(show_bytes(r.text), show_bytes(s.read_file("DOOR.SYS")));
    }
}
