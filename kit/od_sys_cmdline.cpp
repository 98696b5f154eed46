/* od_parse_cmd_line and od_use_options: the options every door on the kit
 * takes, so that a door is started the same way under any board as the
 * booth is. */
#include "kit/od_kit.h"

#include <string.h>

#include "kit/od_state.h"
#include "platform/program/cmdline.h"
#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/program/dos_program.h"
#include "platform/text.h"

void od_use_options(const struct cmd_options *opt)
{
    con_set_mode(opt->console);
    /* Honoured by start-up when set before it: the node names DORINFOn.DEF,
     * and the names stand where the drop file gives none. */
    if (opt->node)
        od_control.od_rbbs_node = (unsigned char)opt->node;
    if (opt->sysop_name)
        txt_copy_n(od_control.sysop_name, sizeof od_control.sysop_name, opt->sysop_name,
                     strlen(opt->sysop_name) + 1);
    od_set_caller_name(opt->caller_handle ? OD_CALLER_HANDLE : OD_CALLER_REAL);
    if (opt->board_name)
        txt_copy_n(od_control.system_name, sizeof od_control.system_name, opt->board_name,
                     strlen(opt->board_name) + 1);
}

int od_parse_cmd_line(int argc, char **argv)
{
    struct cmd_options opt;
    name_the_log(); /* before --log is opened: a refusal says whose log */
    if (cmd_parse(argc, argv, &opt) != 0) {
        /* The name may fill all 40 bytes with no terminator. */
        char name[sizeof od_program_name + 1];
        txt_copy_n(name, sizeof name, od_program_name, sizeof od_program_name);
        dos_exit(cmd_print_for(&opt, argc > 0 ? argv[0] : "door", name[0] ? name : "A door"));
    }
    od_use_options(&opt);
    /* What is left never outnumbers what came, so it fits argv. */
    int n = opt.door_argc;
    for (int i = 1; i < n; i++)
        argv[i] = opt.door_argv[i];
    if (n <= argc)
        argv[n] = NULL;
    /* A path too long for the system is refused at start-up, in the log. */
    if (n > 1)
        od_set_info_path(argv[1]);
    return n;
}
