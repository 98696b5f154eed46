/*
 * Checks the command line parser, mostly through tables whose rows give an argument list with the
 * result, option values and error text expected of it. Most tests go through parse, which puts a
 * program name in front, builds an argv like the one main receives and keeps the strings alive
 * while the options are examined. The test of a door's own options builds its argv itself, because
 * it switches between cmd_parse and cmd_parse_door from row to row. Two tests also capture
 * standard error or standard output to check what the print functions write.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program/cmdline.h"
#include "platform/console/console.h"

namespace {

struct parsed {
    int result;
    cmd_options opt;
};

/* The options point into the arguments, which live until the next parse. */
parsed parse(std::vector<std::string> args)
{
    // Static because the pointers in the returned options outlast this call; a local vector would
    // leave them dangling.
    static std::vector<std::string> kept;
    kept = std::move(args);
    // The name goes in before any pointer is taken: inserting at the front moves the strings, and
    // a data() pointer taken earlier could then be stale.
    kept.insert(kept.begin(), "voxtrellan");
    std::vector<char *> argv;
    for (std::string &a : kept)
        argv.push_back(a.data());
    // The array ends in a null pointer as main's does, but the count passed leaves it out:
    // {"--console", "tty", "node1"} gives a count of 4 and five pointers.
    argv.push_back(nullptr);
    parsed p;
    p.result = cmd_parse((int)kept.size(), argv.data(), &p.opt);
    return p;
}

} // namespace

/* The sysop console is on only when asked for: nothing a board's drop
 * file says can turn it on, so the default is none. */
TEST(CommandLine, ConsoleOnlyWhenAsked)
{
    // A refused mode must also leave console at CON_NONE, so the rows with an error expect both. A
    // last "--console" with no value is refused just as an unknown word is.
    const struct {
        std::vector<std::string> args;
        int result, console;
        bool error;
    } cases[] = {
        {{}, 0, CON_NONE, false},
        {{"node1"}, 0, CON_NONE, false},
        {{"--console", "tty", "node1"}, 0, CON_TTY, false},
        {{"--console=tty"}, 0, CON_TTY, false},
        {{"--console", "none"}, 0, CON_NONE, false},
        {{"--console", "auto"}, 1, CON_NONE, true},
        {{"--console"}, 1, CON_NONE, true},
        {{"--console", "memory"}, 1, CON_NONE, true},
    };
    for (const auto &c : cases) {
        std::string name;
        for (const auto &a : c.args)
            name += a + " ";
        SCOPED_TRACE(name);
        parsed p = parse(c.args);
        EXPECT_EQ(c.result, p.result);
        EXPECT_EQ(c.console, p.opt.console);
        // Only whether there is an error is compared here, not its text.
        EXPECT_EQ(c.error, p.opt.error != nullptr);
    }
}

namespace {

// Makes the label a failing row is reported under: {"--node", "2"} becomes "--node 2 ", with a
// space after each argument.
std::string joined(const std::vector<std::string> &args)
{
    std::string name;
    for (const auto &a : args)
        name += a + " ";
    return name;
}

} // namespace

/* The node, and the sysop's and the board's names for drop files that
 * carry none. */
TEST(CommandLine, CallerName)
{
    // Only the word handle gives 1; real, no option and a refused value all give 0. An unknown
    // word and a missing value share one message.
    const struct {
        std::vector<std::string> args;
        int result, handle;
        const char *error;
    } cases[] = {
        {{"dir"}, 0, 0, nullptr},
        {{"--caller-name", "handle", "dir"}, 0, 1, nullptr},
        {{"--caller-name=real"}, 0, 0, nullptr},
        {{"--caller-name", "alias"}, 1, 0, "--caller-name wants real or handle"},
        {{"--caller-name"}, 1, 0, "--caller-name wants real or handle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        parsed p = parse(c.args);
        EXPECT_EQ(c.result, p.result);
        EXPECT_EQ(c.handle, p.opt.caller_handle);
        // A std::string cannot be built from a null pointer, so "(none)" stands for no error on
        // both sides. With a std::string on the left, the text is compared and not the addresses.
        EXPECT_EQ(std::string(c.error ? c.error : "(none)"), p.opt.error ? p.opt.error : "(none)");
    }
}

TEST(CommandLine, NodeSysopAndBoardName)
{
    // The node rows sit on both sides of the limits: 255 is taken, 0 and 256 are refused, and 0 is
    // also what node holds when none was given. "012" is refused although its digits amount to 12,
    // and "3x" for what follows the digit. "--nodes" must not be taken for "--node".
    const struct {
        std::vector<std::string> args;
        int result, node;
        const char *sysop, *board, *error;
    } cases[] = {
        {{"node2"}, 0, 0, nullptr, nullptr, nullptr},
        {{"--node", "2", "node2"}, 0, 2, nullptr, nullptr, nullptr},
        {{"--node=9"}, 0, 9, nullptr, nullptr, nullptr},
        {{"--node", "10"}, 0, 10, nullptr, nullptr, nullptr},
        {{"--node=255"}, 0, 255, nullptr, nullptr, nullptr},
        {{"--node", "0"}, 1, 0, nullptr, nullptr, "--node wants a node number from 1 to 255"},
        {{"--node", "256"}, 1, 0, nullptr, nullptr, "--node wants a node number from 1 to 255"},
        {{"--node", "012"}, 1, 0, nullptr, nullptr, "--node wants a node number from 1 to 255"},
        {{"--node", "3x"}, 1, 0, nullptr, nullptr, "--node wants a node number from 1 to 255"},
        {{"--node", "99999999999999999999"}, 1, 0, nullptr, nullptr,
         "--node wants a node number from 1 to 255"},
        {{"--node"}, 1, 0, nullptr, nullptr, "--node wants a node number from 1 to 255"},
        {{"--sysop", "Ann Lee", "--board-name=My WWIV BBS", "dir"}, 0, 0, "Ann Lee",
         "My WWIV BBS", nullptr},
        {{"--sysop=", "dir"}, 0, 0, "", nullptr, nullptr},
        {{"--nodes", "3"}, 1, 0, nullptr, nullptr, "unknown option (try --help)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        parsed p = parse(c.args);
        EXPECT_EQ(c.result, p.result);
        EXPECT_EQ(c.node, p.opt.node);
        // An empty name and no name are kept apart: "--sysop=" expects "", a row without the
        // option expects NULL, shown as "(none)".
        EXPECT_EQ(std::string(c.sysop ? c.sysop : "(none)"),
                  p.opt.sysop_name ? p.opt.sysop_name : "(none)");
        EXPECT_EQ(std::string(c.board ? c.board : "(none)"),
                  p.opt.board_name ? p.opt.board_name : "(none)");
        EXPECT_EQ(std::string(c.error ? c.error : "(none)"), p.opt.error ? p.opt.error : "(none)");
    }
}

/* A wrong --line says what was given and which modes exist. */
TEST(CommandLine, WrongLineModeNamesTheModes)
{
    parsed p = parse({"--line", "telnet"});
    ASSERT_EQ(1, p.result);
    // An ASSERT, because the lines below read the text and append it to a std::string, which needs
    // a pointer that is not null.
    ASSERT_NE(nullptr, p.opt.error);
    EXPECT_STREQ("--line \"telnet\" is no mode: the modes are stdio, fd:N, telnet:N, "
                 "telnet-passive:N, connect:HOST:PORT, connect:PATH, serial:DEVICE, rlogin and rlogin:N",
                 p.opt.error);
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, cmd_print_error(&p.opt, "voxtrellan"));
    EXPECT_EQ(std::string("voxtrellan: ") + p.opt.error + "\n", testing::internal::GetCapturedStderr());
}

/* A door's own options are taken only where the door names them: the
 * kit's parse refuses the booth's --bulletins as any unknown option. */
TEST(CommandLine, DoorsOwnOptionsOnlyWhereTheDoorNamesThem)
{
    // In the row with "--sysop", "--extra", the second word is the sysop's name, so the door's
    // value stays "y" from before. "--extra=" is an error, whereas the kit's "--sysop=" takes an
    // empty value. After "--" an option name is a plain argument, and the "--" itself is dropped.
    // The row with "--log-less" keeps the value already read although the parse fails.
    const struct {
        std::vector<std::string> args;
        bool named; /* the door names --extra */
        int result;
        const char *value, *error, *left;
    } cases[] = {
        {{"--bulletins", "/srv/www", "node1"}, false, 1, nullptr, "unknown option (try --help)",
         nullptr},
        {{"--extra", "x", "node1"}, false, 1, nullptr, "unknown option (try --help)", nullptr},
        {{"--extra", "x", "node1"}, true, 0, "x", nullptr, "node1"},
        {{"--node", "2", "--extra=y", "--log-less", "node1"}, true, 1, "y",
         "unknown option (try --help)", nullptr},
        {{"--extra=y", "--sysop", "--extra", "node1"}, true, 0, "y", nullptr, "node1"},
        {{"--extra"}, true, 1, nullptr, "--extra wants a value", nullptr},
        {{"--extra="}, true, 1, nullptr, "--extra wants a value", nullptr},
        {{"--extras", "x"}, true, 1, nullptr, "unknown option (try --help)", nullptr},
        {{"--", "--extra"}, true, 0, nullptr, nullptr, "--extra"},
        {{"node1"}, true, 0, nullptr, nullptr, "node1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args) + (c.named ? "(named)" : ""));
        // Declared inside the loop so that the strings outlive the checks below, which read values
        // and arguments after the parse.
        std::vector<std::string> kept = c.args;
        kept.insert(kept.begin(), "door");
        std::vector<char *> argv;
        for (std::string &a : kept)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Starting from "stale" proves that the parse sets value even when the option is absent:
        // the row with just "node1" expects NULL.
        cmd_door_option own[] = {
            {.name = "--extra", .missing = "--extra wants a value", .value = "stale"}};
        cmd_options opt;
        int result = c.named ? cmd_parse_door((int)kept.size(), argv.data(), own, 1, &opt)
                             : cmd_parse((int)kept.size(), argv.data(), &opt);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(std::string(c.error ? c.error : "(none)"), opt.error ? opt.error : "(none)");
        // Without the name, own is never handed to the parser and would still hold "stale", so it
        // is not compared.
        if (c.named) {
            EXPECT_EQ(std::string(c.value ? c.value : "(none)"),
                      own[0].value ? own[0].value : "(none)");
        }
        if (c.left) {
            // Two means the program name and one argument left over; the ASSERT keeps the next
            // line from reading past a shorter list.
            ASSERT_EQ(2, opt.door_argc);
            EXPECT_STREQ(c.left, opt.door_argv[1]);
        }
    }
}

/* A kit door's help lists the kit's options, not the booth's own. */
TEST(CommandLine, KitDoorsHelpListsNoBulletins)
{
    parsed p = parse({"--help"});
    // The parse returns 1 because the program should end, yet the exit status from cmd_print_for
    // is 0: asking for help is no error.
    ASSERT_EQ(1, p.result);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, cmd_print_for(&p.opt, "mydoor", "My Door 1.0"));
    std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, help.find("--log FILE")) << help;
    EXPECT_NE(std::string::npos, help.find("--node N")) << help;
    EXPECT_EQ(std::string::npos, help.find("--bulletins")) << help;
}
