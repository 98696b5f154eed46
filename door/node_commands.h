/* The sysop's view of the running calls from the shell:
 *   voxtrellan nodes [--dir DIR]           the calls running in the door directory
 *   voxtrellan attach [--dir DIR] NODE     this terminal as the sysop's screen of one
 * DIR is the door directory (the one that holds kelvo.dat), by default the
 * current one. */
#ifndef DOOR_NODE_COMMANDS_H
#define DOOR_NODE_COMMANDS_H

/* argv[0] is the subcommand's name; the exit status is returned. */
int nodes_command(int argc, char **argv);
int attach_command(int argc, char **argv);

/* The words for how a call ended with this exit code ("caller left"). */
const char *ending_reason(int exit_code);

#endif
