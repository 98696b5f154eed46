/*
 * Keeps one table of the door's named commands, which lookup, dispatch and the help text all read,
 * so a new row reaches all three. A name is first looked up, and the row found is then passed on
 * to be run.
 */
#include "door/subcommands.h"

#include <string.h>

#include "door/node_commands.h"
#include "door/poll_commands.h"

static const struct subcommand commands[] = {
    {"report", "[POLL]", "the results as plain text", report_main},
    {"export", "[POLL]", "the whole poll as JSON", export_main},
    {"bulletin", "--ansi|--ascii|--html [POLL]", "the results as a bulletin or a web page",
     bulletin_main},
    {"check", "[--repair] [POLL]", "the faults of the poll file; --repair mends them",
     check_main},
    {"nodes", "[--dir DIR]", "the calls running in the door directory", nodes_command},
    {"attach", "[--dir DIR] NODE", "the sysop's screen of a call; Ctrl+] leaves",
     attach_command},
};

// The match is exact and case-sensitive. The row belongs to the static table and must not be
// freed; NULL means no such command and must not reach subcommand_run, which dereferences it.
const struct subcommand *subcommand_find(const char *name)
{
    for (const struct subcommand &c : commands)
        if (strcmp(c.name, name) == 0)
            return &c;
    return NULL;
}

int subcommand_run(const struct subcommand *c, int argc, char **argv)
{
    // Set before the run, as the command itself receives only argc and argv.
    poll_command_set_usage(c->arguments);
    return c->run(argc, argv);
}

void subcommand_usage(FILE *out, const char *program)
{
    fprintf(out, "\nCommands, named by the first argument (%s COMMAND ...); a node\n"
                 "directory called like a command is given as ./NAME, e.g. ./report:\n",
            program);
    for (const struct subcommand &c : commands) {
        char left[64];
        snprintf(left, sizeof left, "%s %s", c.name, c.arguments);
        // "bulletin" with its arguments takes 37 characters, so its summary goes on the next line,
        // in the same column as the others.
        if (strlen(left) > 32)
            fprintf(out, "  %s\n  %-32s %s\n", left, "", c.summary);
        else
            fprintf(out, "  %-32s %s\n", left, c.summary);
    }
    fprintf(out, "POLL is the poll file, kelvo.dat in the current directory when not given.\n"
                 "Exit status: 0 done, 1 check found faults, 2 the poll file cannot be read\n"
                 "or the command line is wrong, 3 the output could not be written.\n");
}
