#include "door/command_line.h"

#include <stddef.h>

int booth_parse_cmd_line(int argc, char **argv, struct cmd_options *out,
                         const char **bulletins_dir)
{
    /* Only the booth writes bulletins: a door of its own on the kit takes
     * no --bulletins, and its --help does not list it. */
    struct cmd_door_option own[] = {
        {.name = "--bulletins", .missing = "--bulletins wants a directory", .value = NULL},
    };
    int rc = cmd_parse_door(argc, argv, own, 1, out);
    *bulletins_dir = own[0].value;
    return rc;
}
