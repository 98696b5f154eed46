/*
 * Adds the booth's one option to those the kit parses, and prints the text that ends a run early.
 * Parsing comes first and fills the cmd_options that printing then reads. The directory travels
 * apart from that struct, through its own out parameter.
 */
#include "door/command_line.h"

#include <stddef.h>
#include <stdio.h>

#include "platform/version.h"

int booth_parse_cmd_line(int argc, char **argv, struct cmd_options *out,
                         const char **bulletins_dir)
{
    /* Only the booth writes bulletins: a door of its own on the kit takes
     * no --bulletins, and its --help does not list it. */
    struct cmd_door_option own[] = {
        {.name = "--bulletins", .missing = "--bulletins wants a directory", .value = NULL},
    };
    // The 1 is the number of entries in own, so it must grow with the table.
    int rc = cmd_parse_door(argc, argv, own, 1, out);
    *bulletins_dir = own[0].value;
    return rc;
}

int booth_print_cmd_line(const struct cmd_options *opt, const char *program)
{
    // An error wins over a version request, and help is what remains when neither is set; a caller
    // should therefore come here only when parsing asked for a message.
    if (opt->error)
        return cmd_print_error(opt, program);
    if (opt->version) {
        printf("voxtrellan %s (commit %s)\n", vox_version, vox_commit);
        return 0;
    }
    printf("Usage: %s [OPTIONS] [INFO_DIR]\n"
           "The Voxtrellan voting booth door.\n\n",
           program);
    cmd_print_options("  --bulletins DIR     after each save of the poll, its results in DIR as\n"
                      "                      voxtrellan.ans, .asc, .html and .json\n");
    printf("\n"
           "The sysop (named by the drop file, or by --sysop) may delete questions.\n"
           "The poll file kelvo.dat and the welcome screen QV.AVT/QV.ANS/QV.ASC are\n"
           "in the current directory.\n\n"
           "Exit codes: 0 the call could not start (the reason on standard output\n"
           "and in the log), 1 carrier lost, 2 hung up or locked out by the sysop,\n"
           "3 time used up, 4 inactivity, 5 back to the board by the sysop, 10 the\n"
           "caller left, 12 the voter roster is full; 2 also for a wrong command\n"
           "line (with a message on standard error).\n");
    return 0;
}
