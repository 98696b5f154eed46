/*
 * Runs the booth's parser on a single argument and checks what the printer then writes and
 * returns. Each test hands the parsed options on to booth_print_cmd_line while standard output or
 * standard error is captured. A parse result of 1 means there is something to print instead of a
 * call to start.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/command_line.h"

namespace {

struct parsed {
    cmd_options opt;
    const char *bulletins = nullptr;
    int result = 0;
};

parsed parse(const char *arg)
{
    static char program[] = "voxtrellan";
    // Static, so that a pointer into the arguments kept in the result outlives this function. The
    // next parse overwrites it, and an argument over 63 characters is cut.
    static char copy[64];
    snprintf(copy, sizeof copy, "%s", arg);
    char *argv[] = {program, copy, nullptr};
    parsed p;
    p.result = booth_parse_cmd_line(2, argv, &p.opt, &p.bulletins);
    return p;
}

} // namespace

/* --help names every option and every exit code. */
TEST(BoothCommandLine, HelpListsOptionsAndExitCodes)
{
    parsed p = parse("--help");
    ASSERT_EQ(1, p.result);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, booth_print_cmd_line(&p.opt, "voxtrellan"));
    std::string help = testing::internal::GetCapturedStdout();
    // The \n in "10 the\ncaller left" is the usage text's own line break: wrapping that paragraph
    // differently fails here.
    for (const char *text : {"--line MODE", "--console", "--log FILE", "--node N", "--sysop NAME",
                             "--board-name NAME", "or that file itself", "Exit codes: 0 ",
                             "1 carrier lost", "2 hung up", "3 time used up", "4 inactivity",
                             "5 back to the board", "10 the\ncaller left", "12 the voter roster",
                             "2 also for a wrong command", "--bulletins DIR"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::string::npos, help.find(text)) << help;
    }
}

/* The booth's version line and a wrong command line's exit status. */
TEST(BoothCommandLine, VersionAndErrors)
{
    parsed v = parse("--version");
    ASSERT_EQ(1, v.result);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, booth_print_cmd_line(&v.opt, "voxtrellan"));
    // rfind from position 0 can match only at the start, so 0 means the line begins with the name.
    EXPECT_EQ(0u, testing::internal::GetCapturedStdout().rfind("voxtrellan ", 0));

    parsed e = parse("--bulletins");
    ASSERT_EQ(1, e.result);
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, booth_print_cmd_line(&e.opt, "voxtrellan"));
    EXPECT_EQ("voxtrellan: --bulletins wants a directory\n", testing::internal::GetCapturedStderr());
}
