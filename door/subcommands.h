/* Commands of the program other than the door itself, named by its first
 * argument (`voxtrellan report`, ...). They run without the kit: no call,
 * no line, no console. A node directory that happens to bear a command's
 * name is given to the door as ./NAME.
 *
 * The commands are one table; a new command is a row. */
#ifndef DOOR_SUBCOMMANDS_H
#define DOOR_SUBCOMMANDS_H

#include <stdio.h>

struct subcommand {
    const char *name;
    const char *arguments; /* after the name, for the usage text */
    const char *summary;   /* one line */
    /* Runs the command: argv[0] is its name, the rest its arguments.
     * Returns the program's exit status. */
    int (*run)(int argc, char **argv);
};

/* The command called name, or NULL when there is none. */
const struct subcommand *subcommand_find(const char *name);
/* Runs command c: argv[0] is its name, the rest its arguments. Returns
 * the program's exit status. */
int subcommand_run(const struct subcommand *c, int argc, char **argv);
/* The list of commands for the program's --help. */
void subcommand_usage(FILE *out, const char *program);

#endif
