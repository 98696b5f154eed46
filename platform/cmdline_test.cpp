/*
 * Feeds a table of argument lists to cmd_parse and checks its return value, console mode and
 * whether an error is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/console.h"

namespace {

struct parsed {
    int result;
    cmd_options opt;
};

parsed parse(std::vector<std::string> args)
{
    // Goes in before any pointer is taken: inserting moves the strings, which would leave earlier
    // data() pointers dangling.
    args.insert(args.begin(), "voxtrellan");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // Ends argv as main's does, but stays out of the count: {"node1"} gives argc 2 and three
    // pointers.
    argv.push_back(nullptr);
    parsed p;
    p.result = cmd_parse((int)args.size(), argv.data(), &p.opt);
    return p;
}

} // namespace

/* The sysop console is on only when asked for: nothing a board's drop
 * file says can turn it on, so the default is none. */
TEST(CommandLine, ConsoleOnlyWhenAsked)
{
    const struct {
        std::vector<std::string> args;
        // In the refused rows, result is 1 and console must still be CON_NONE.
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
        // Only the error's presence is compared, so its wording can change freely.
        EXPECT_EQ(c.error, p.opt.error != nullptr);
    }
}
