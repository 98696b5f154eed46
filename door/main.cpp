/* The program: takes the platform's options off the command line and runs
 * the door with the rest. */
#include "door/door.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char **argv)
{
    struct cmd_options opt;
    if (cmd_parse(argc, argv, &opt) != 0)
        return cmd_print(&opt, argv[0]);
    con_set_mode(opt.console);
    /* A board or system shutting down, or a hung-up line, ends the call
     * through the supervisor as a lost carrier does. */
    sig_install();
    return door_main(opt.door_argc, opt.door_argv);
}
