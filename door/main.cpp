/* The program: a command when the first argument names one (the poll and
 * the running calls from the shell), else a call: the platform's options
 * come off the command line and the door runs with the rest. */
#include <stdio.h>

#include "door/bulletins.h"
#include "door/command_line.h"
#include "door/door.h"
#include "door/subcommands.h"
#include "kit/od_kit.h"
#include "platform/program/cmdline.h"
#include "platform/signals.h"

int main(int argc, char **argv)
{
    /* A board or system shutting down, or a hung-up line, ends the call
     * through the supervisor as a lost carrier does (and a command in its
     * own time). */
    sig_install();
    if (argc > 1) {
        const struct subcommand *command = subcommand_find(argv[1]);
        if (command != NULL)
            return subcommand_run(command, argc - 1, argv + 1);
    }
    struct cmd_options opt;
    const char *bulletins_dir = NULL;
    if (booth_parse_cmd_line(argc, argv, &opt, &bulletins_dir) != 0) {
        int status = booth_print_cmd_line(&opt, argv[0]);
        if (opt.help && !opt.error)
            subcommand_usage(stdout, argv[0]);
        return status;
    }
    od_use_options(&opt);
    bulletins_set_dir(bulletins_dir);
    return door_main(opt.door_argc, opt.door_argv);
}
