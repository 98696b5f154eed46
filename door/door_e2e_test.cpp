// The built door started as a board starts it: on a pseudo-terminal with
// the caller on standard I/O, and on an inherited telnet socket.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testing/process.h"
#include "testing/session.h"

namespace {

struct link_case {
    const char *name;
    door_link link;
    std::vector<std::string> args;
};

class DoorEndToEnd : public ::testing::TestWithParam<link_case> {};

TEST_P(DoorEndToEnd, CallerSeesMenuAndLeavesWithTen)
{
    session s; /* only for its scratch directory and drop file */
    s.door_sys("JOHN DOE", true, 45);
    const link_case &c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("--console");
    args.push_back("none");
    args.push_back(s.dir);

    door_process p;
    ASSERT_TRUE(p.start(s.dir, args, c.link));
    ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]")) << show_bytes(p.transcript);
    p.send(" "); /* past the welcome screen */
    ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
    p.send("X");
    int code = p.wait_exit();
    EXPECT_EQ(10, code) << show_bytes(p.transcript);

    struct stat st;
    ASSERT_EQ(0, stat((s.dir + "/kelvo.dat").c_str(), &st));
    EXPECT_EQ(39204, st.st_size);
}

INSTANTIATE_TEST_SUITE_P(Links, DoorEndToEnd,
                         ::testing::Values(link_case{"Pty", LINK_PTY, {"--line", "stdio"}},
                                           link_case{"Telnet", LINK_SOCKET, {"--line", "telnet:3"}}),
                         [](const ::testing::TestParamInfo<link_case> &i) { return i.param.name; });

/* The tests' memory line is no mode of the installed door: a board that
 * named it would leave the door waiting for a caller who never comes. */
TEST(DoorCommandLine, RefusesTheTestsMemoryLine)
{
    session s;
    s.door_sys("JOHN DOE", true, 45);
    for (const char *form : {"--line=memory", "--line"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {form};
        if (args[0] == "--line")
            args.push_back("memory");
        args.push_back(s.dir);
        program_run r = run_program(s.dir, VOX_BINARY, args);
        EXPECT_EQ(2, r.status);
        EXPECT_NE(std::string::npos, r.err.find("--line \"memory\" is no mode")) << r.err;
        EXPECT_EQ("", r.out);
    }
}

} // namespace
