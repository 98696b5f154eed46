/* The booth's command line: the options of every door on the kit
 * (platform/program/cmdline.h) and the booth's own, --bulletins DIR. */
#ifndef DOOR_COMMAND_LINE_H
#define DOOR_COMMAND_LINE_H

#include "platform/program/cmdline.h"

/* cmd_parse with the booth's options too: *bulletins_dir gets the
 * directory of --bulletins, NULL when none is given. */
int booth_parse_cmd_line(int argc, char **argv, struct cmd_options *out,
                         const char **bulletins_dir);
/* Prints the booth's usage (the kit's options, --bulletins, the poll
 * file and the exit codes), its version or the error; returns the exit
 * status to use. */
int booth_print_cmd_line(const struct cmd_options *opt, const char *program);

#endif
