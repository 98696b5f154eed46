/* The commands that read the poll file from the shell (report, export,
 * bulletin, check) and what they share: their exit statuses and the
 * reading of the file named on their command line.
 *
 * The file is read as the booth reads it (only its first 39204 bytes
 * count, a shorter one counts as ending in zeros), but only when it is a
 * regular file: a directory, FIFO, device or socket, a file that may not
 * be read, a link that loops, a link that is not the sysop's own (the
 * door's rule, platform/files/safefile.h), each gets one line on standard error
 * and the status POLL_EXIT_UNREADABLE, and nothing is ever waited for.
 * None of these commands changes the file, but check --repair. */
#ifndef DOOR_POLL_COMMANDS_H
#define DOOR_POLL_COMMANDS_H

#include <stddef.h>

#include "door/poll.h"

enum {
    POLL_EXIT_OK = 0,
    POLL_EXIT_FAULTS = 1,     /* check: the file has faults */
    POLL_EXIT_UNREADABLE = 2, /* the file cannot be read, or a wrong command line */
    POLL_EXIT_UNWRITABLE = 3, /* the output, or the repaired file, could not be written */
};

/* The poll file as read: its first bytes and its whole size. */
struct poll_file_image {
    unsigned char bytes[POLL_SIZE];
    size_t got;     /* bytes read, at most POLL_SIZE */
    long long size; /* the file's size */
    char path[4096]; /* the name it was found under */
};

/* Reads the poll file path (found by its DOS name, without regard to
 * case) into image; on failure says why on standard error, as
 * "voxtrellan COMMAND: PATH: WHY", and returns -1. */
int poll_command_read(const char *command, const char *path, struct poll_file_image *image);

/* Takes [POLL] and the command's options off argv (argv[0] its name);
 * the path is kelvo.dat when none is given. option, when not NULL, is
 * called with each argument that starts with '-' (before a "--") other
 * than -h and --help, and returns 1 when it took it. Returns POLL_EXIT_OK
 * with *path set when the command should run, POLL_EXIT_OK with *path
 * NULL after the usage text (for --help), POLL_EXIT_UNREADABLE after a
 * message on a wrong command line. */
int poll_command_args(int argc, char **argv, int (*option)(const char *arg), const char **path);
/* What the usage text shows after the command's name ("[POLL]" until
 * set): the table of commands (subcommands.h) sets it as it runs one. */
void poll_command_set_usage(const char *arguments);

/* Writes bytes to standard output; POLL_EXIT_OK, or POLL_EXIT_UNWRITABLE
 * after a message. */
int poll_command_output(const char *command, const char *bytes, size_t size);

int report_main(int argc, char **argv);
int export_main(int argc, char **argv);
int bulletin_main(int argc, char **argv);
int check_main(int argc, char **argv);

#endif
