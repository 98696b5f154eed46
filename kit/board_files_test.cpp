// The drop files real boards wrote (kit/testdata/boards/), read as each
// board meant them: who the caller, the sysop and the board are, and the
// node.
#include <gtest/gtest.h>

#include <string>

#include "kit/drop_files_test.h"
#include "kit/od_internal.h"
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
