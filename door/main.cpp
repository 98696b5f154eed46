/* The program: a subcommand when the first argument names one, else a
 * call: the platform's options come off the command line and the door
 * runs with the rest. */
#include <string.h>

#include "door/door.h"
#include "door/node_commands.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/signals.h"

struct subcommand {
    const char *name;
    int (*run)(int argc, char **argv);
};

static const struct subcommand subcommands[] = {
    {"nodes", nodes_command},
    {"attach", attach_command},
};

int main(int argc, char **argv)
{
    /* A board or system shutting down, or a hung-up line, ends the call
     * through the supervisor as a lost carrier does (and a subcommand in
     * its own time). */
    sig_install();
    for (const struct subcommand &s : subcommands)
        if (argc > 1 && strcmp(argv[1], s.name) == 0)
            return s.run(argc - 1, argv + 1);

    struct cmd_options opt;
    if (cmd_parse(argc, argv, &opt) != 0)
        return cmd_print(&opt, argv[0]);
    con_set_mode(opt.console);
    return door_main(opt.door_argc, opt.door_argv);
}
