// The kit as a door author gets it: installed with `make install`, the
// example door installed beside the guide built against it alone (with
// pkg-config and with CMake's find_package), its header compiled as C and
// as C++, and the example run as a board runs it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "dist/dist_util.h"
#include "platform/version.h"
#include "testing/process.h"
#include "testing/session.h"

namespace {

/* One scratch install of the kit per test, removed with the session. */
struct installed_kit {
    session s;
    std::string prefix;
    /* The example door as installed, beside the guide. */
    std::string examples;
    installed_kit() : prefix(s.dir + "/stage/usr/local"), examples(prefix + "/share/doc/voxtrellan/examples")
    {
        command_result r = run_make("install", {"DESTDIR=" + s.dir + "/stage"});
        EXPECT_EQ(0, r.status) << r.output;
    }
    ~installed_kit() { run_make("uninstall", {"DESTDIR=" + s.dir + "/stage"}); }
    std::string pkg_config(const std::string &args) const
    {
        command_result r = run_command("PKG_CONFIG_PATH=" + shell_quote(prefix + "/lib/pkgconfig") +
                                       " pkg-config " + args + " voxtrellan-kit");
        EXPECT_EQ(0, r.status) << r.output;
        return r.output.substr(0, r.output.find('\n'));
    }
};

#ifdef VOX_SANITIZED
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "the installed kit is built with the sanitizers"
#else
#define SKIP_WHEN_SANITIZED() (void)0
#endif

/* The public header alone, strictly, from C and from C++: nothing in it
 * needs the kit's sources. */
TEST(Kit, HeaderCompilesAloneAsCAndCxx)
{
    SKIP_WHEN_SANITIZED();
    installed_kit kit;
    const std::string tu = kit.s.dir + "/use.c";
    kit.s.write_file("use.c", "#include <voxtrellan/od_kit.h>\n"
                              "int main(void) { od_set_attrib(OD_ATTR(OD_WHITE, OD_BLUE));\n"
                              "  return od_control.od_hot_key[0] == OD_KEY_ALT_H; }\n");
    const std::string cflags = kit.pkg_config("--cflags");
    for (const char *cc : {"cc -std=c11", "c++ -std=c++17 -x c++"}) {
        SCOPED_TRACE(cc);
        command_result r = run_command(std::string(cc) + " -Wall -Wextra -Werror -pedantic -c " + cflags + " " +
                                       shell_quote(tu) + " -o " + shell_quote(kit.s.dir + "/use.o"));
        EXPECT_EQ(0, r.status) << r.output;
    }
}

/* A door may use any name not of the kit's prefix: one with globals and
 * routines named as the kit's own internals links and runs. */
TEST(Kit, DoorNamesNeverCollideWithTheKits)
{
    SKIP_WHEN_SANITIZED();
    installed_kit kit;
    kit.s.write_file("names.c",
                     "#include <voxtrellan/od_kit.h>\n"
                     "int inited = 5; char ipath[4]; unsigned last_minute; int b_head;\n"
                     "void chat(void) {} int get_char(void) { return 0; }\n"
                     "char *makepath(const char *a, const char *b) { (void)b; return (char *)a; }\n"
                     "int main(int argc, char **argv) {\n"
                     "  od_parse_cmd_line(argc, argv); chat();\n"
                     "  return inited + b_head + (int)last_minute + get_char() + ipath[0]; }\n");
    command_result r = run_command("cc -std=c11 " + shell_quote(kit.s.dir + "/names.c") + " -o " +
                                   shell_quote(kit.s.dir + "/names") + " " +
                                   kit.pkg_config("--cflags --libs"));
    ASSERT_EQ(0, r.status) << r.output;
    r = run_command(shell_quote(kit.s.dir + "/names") + " --version");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("A door (Voxtrellan door kit ")) << r.output;
}

struct run_case {
    const char *name;
    door_link link;
    std::vector<std::string> line_args;
    bool hang_up; /* SIGHUP from the board instead of an answer */
};

void PrintTo(const run_case &c, std::ostream *os)
{
    *os << c.name;
}

class KitExample : public ::testing::TestWithParam<run_case> {};

/* The example door built with pkg-config and with find_package, each run
 * as a board runs a door. */
TEST_P(KitExample, BuildsAgainstTheInstalledKitAndRunsAsABoardRunsIt)
{
    SKIP_WHEN_SANITIZED();
    const run_case &c = GetParam();
    installed_kit kit;
    const std::string dir = kit.s.dir;
    const std::string &examples = kit.examples;

    command_result r = run_command("cc -std=c11 -Wall -Wextra -Werror " +
                                   shell_quote(examples + "/guestbook.c") + " -o " +
                                   shell_quote(dir + "/guestbook-pc") + " " +
                                   kit.pkg_config("--cflags --libs"));
    ASSERT_EQ(0, r.status) << r.output;
    r = run_command("cmake -S " + shell_quote(examples) + " -B " + shell_quote(dir + "/cm") +
                    " -DCMAKE_PREFIX_PATH=" + shell_quote(kit.prefix) +
                    " -DCMAKE_C_FLAGS='-Wall -Wextra -Werror' && cmake --build " +
                    shell_quote(dir + "/cm"));
    ASSERT_EQ(0, r.status) << r.output;

    for (const std::string &binary : {dir + "/guestbook-pc", dir + "/cm/guestbook"}) {
        SCOPED_TRACE(binary);
        r = run_command(shell_quote(binary) + " --version");
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(std::string("Guest Book 1.0 (Voxtrellan door kit ") + vox_version +
                      ", commit " + vox_commit + ")\n",
                  r.output);

        session call; /* the node directory with its drop file */
        call.door_sys("JOHN DOE", true, 45);
        std::filesystem::create_directory(call.dir + "/door");
        for (const char *screen : {"guestbk.ans", "guestbk.asc"})
            std::filesystem::copy_file(examples + "/" + screen, call.dir + "/door/" + screen);
        std::vector<std::string> args = c.line_args;
        args.insert(args.end(), {"--console", "none", call.dir});

        door_process p;
        ASSERT_TRUE(p.start(call.dir + "/door", args, c.link, binary));
        ASSERT_TRUE(p.read_until("> ")) << show_bytes(p.transcript);
        EXPECT_NE(std::string::npos, p.transcript.find("\x1b[1;33m        THE GUEST BOOK"))
            << show_bytes(p.transcript);
        EXPECT_NE(std::string::npos, p.transcript.find("Hello, John Doe! You have 45 minutes left."))
            << show_bytes(p.transcript);
        if (c.hang_up) {
            kill(p.pid, SIGHUP);
            EXPECT_EQ(1, p.wait_exit()) << show_bytes(p.transcript);
            EXPECT_FALSE(std::filesystem::exists(call.dir + "/door/guestbook.txt"));
            continue;
        }
        p.send("Just looking\r");
        ASSERT_TRUE(p.read_until("Press any key")) << show_bytes(p.transcript);
        p.send(" ");
        EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
        EXPECT_EQ("John Doe: Just looking\n", call.read_file("door/guestbook.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, KitExample,
    ::testing::Values(run_case{"Pty", LINK_PTY, {}, false},
                      run_case{"Telnet", LINK_SOCKET, {"--line", "telnet:3"}, false},
                      run_case{"HangUp", LINK_PTY, {}, true}),
    [](const ::testing::TestParamInfo<run_case> &i) { return i.param.name; });

} // namespace
