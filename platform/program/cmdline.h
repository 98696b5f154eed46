/* The command line of every door on the kit:
 *   voxtrellan [OPTIONS] [INFO_DIR]
 *     --line MODE          stdio (default) | fd:N | telnet:N |
 *                          connect:HOST:PORT | connect:PATH | serial:DEVICE |
 *                          rlogin | rlogin:N
 *     --charset cp437|utf8|auto what the caller's terminal shows
 *     --console tty|none   the sysop's local screen (default none)
 *     --log FILE           the sysop's log in FILE instead of the system log
 *     --node N             the node, 1 to 255
 *     --server FILE        the door server's file (rlogin calls)
 *     --sysop NAME         the sysop's name where the drop file gives none
 *     --board-name NAME    the board's name where the drop file gives none
 *     --caller-name real|handle  which of the caller's names, where it has both
 *     -h, --help           usage;  -V, --version
 * and the door's own options, which it names (the booth's --bulletins
 * DIR). Options are taken out; the rest (INFO_DIR first) is left for the
 * door. */
#ifndef PLATFORM_CMDLINE_H
#define PLATFORM_CMDLINE_H

/* The highest node number a call may have. */
enum { CMD_NODE_MAX = 255 };

struct cmd_options {
    const char *line_mode; /* NULL when not given */
    int console;           /* CON_NONE (default) or CON_TTY */
    const char *log_file;  /* --log FILE (already opened for the log), NULL when not given */
    int node;               /* --node N, 1 to CMD_NODE_MAX; 0 when not given */
    const char *server_file; /* --server FILE (already the server file's path), NULL when not given */
    const char *sysop_name; /* --sysop NAME, NULL when not given */
    const char *board_name; /* --board-name NAME, NULL when not given */
    int caller_handle;      /* --caller-name handle: 1; real or not given: 0 */
    int help, version;
    const char *error;     /* what was wrong, NULL when all is well */
    int door_argc;         /* program name, then the arguments left */
    char **door_argv;
};

/* An option of the door's own, beyond the kit's, with a value: "--name
 * VALUE" or "--name=VALUE". */
struct cmd_door_option {
    const char *name;    /* "--bulletins" */
    const char *missing; /* the error when its value is missing or empty */
    const char *value;   /* set by the parse: the value given, NULL when none */
};

/* Parses argv; door_argv points into a copy that lives as long as the
 * program. Returns 0 when the door should run, 1 when the program should
 * end at once (help, version or an error; print with cmd_print). Only
 * the kit's options are taken: any other is an unknown option. */
int cmd_parse(int argc, char **argv, struct cmd_options *out);
/* The same, taking the door's own count options as well. */
int cmd_parse_door(int argc, char **argv, struct cmd_door_option *own, int count,
                   struct cmd_options *out);
/* Prints a door's usage, version or the error; returns the exit status to
 * use. name (the door's name and version) heads the help and the version,
 * which names the kit's. */
int cmd_print_for(const struct cmd_options *opt, const char *program, const char *name);
/* The parts a door's own help is made of: the error, on standard error
 * ("PROGRAM: ERROR"; returns 2, or 0 when there is none), and the
 * options of every door with door_options (its own, in the same layout;
 * NULL: none) among them, on standard output. */
int cmd_print_error(const struct cmd_options *opt, const char *program);
void cmd_print_options(const char *door_options);

#endif
