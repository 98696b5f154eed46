/*
 * Reads a door's command line into a cmd_options and prints the help, version or error text that
 * follows from it. The parse goes once from left to right and acts as it goes: the line mode,
 * charset, log file and server file are handed to their modules at once, so an error further on
 * does not undo them. What is not an option is gathered for the door in a static array. An error
 * ends the parse with its text in out->error, and the print functions look at that first. Results
 * point into argv or static storage and are not copied.
 */
#include "platform/program/cmdline.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/line/line_charset.h"
#include "platform/log.h"
#include "platform/files/server_file.h"
#include "platform/version.h"

// The parse result's door_argv points here, so a second parse overwrites the arguments of the
// first.
static char *door_args[256];

/* 1 when a is the option name, as "--name VALUE" (taking the next
 * argument) or "--name=VALUE"; *value is then VALUE, NULL when the command
 * line ends before it. */
static bool is_option(const char *a, const char *name, int argc, char **argv, int *i,
                      const char **value)
{
    size_t n = strlen(name);
    // The name must end at '=' or at the end of the argument, so "--logs" is not taken for
    // "--log".
    if (strncmp(a, name, n) != 0 || (a[n] != '=' && a[n] != '\0'))
        return false;
    // "--log=" gives an empty value, not NULL, which is why callers that need a value test for
    // both. The other form moves *i on, so the main loop does not see the value as an argument of
    // its own; it is taken even when it starts with '-'.
    if (a[n] == '=')
        *value = a + n + 1;
    else
        *value = *i + 1 < argc ? argv[++*i] : NULL;
    return true;
}

/* Why log_set_file refused the file, in the sysop's words. */
static const char *log_file_refusal(int err)
{
    // Covers the codes whose plain system text would not tell the sysop what to change; the
    // others, such as EISDIR, read well enough from strerror.
    switch (err) {
    case ELOOP:
        return "a symbolic link that is not the sysop's own (another user's, or in a directory "
               "others can write): not followed";
    case EINVAL:
        return "not a regular file";
    default:
        return strerror(err);
    }
}

/* The door's own option that a is, its value set; 0 when a is none of
 * them, -1 (the error set) when its value is missing. */
static int door_option(const char *a, struct cmd_door_option *own, int count, int argc,
                       char **argv, int *i, struct cmd_options *out)
{
    for (int k = 0; k < count; k++) {
        const char *v;
        if (!is_option(a, own[k].name, argc, argv, i, &v))
            continue;
        // is_option may already have moved *i here, but that does not matter, since -1 ends the
        // whole parse.
        if (!v || *v == '\0') {
            out->error = own[k].missing;
            return -1;
        }
        own[k].value = v;
        return 1;
    }
    return 0;
}

int cmd_parse(int argc, char **argv, struct cmd_options *out)
{
    // For a door without options of its own: with a count of 0 the NULL table is never touched.
    return cmd_parse_door(argc, argv, NULL, 0, out);
}

int cmd_parse_door(int argc, char **argv, struct cmd_door_option *own, int count,
                   struct cmd_options *out)
{
    memset(out, 0, sizeof *out);
    // Values from an earlier parse are cleared, so a non-NULL value means that this command line
    // gave the option.
    for (int k = 0; k < count; k++)
        own[k].value = NULL;
    out->console = CON_NONE;
    int n = 0;
    // Slot 0 is the program's name, as in argv, so the door's first real argument is at 1 and
    // door_argc is at least 1.
    door_args[n++] = argc > 0 ? argv[0] : (char *)"voxtrellan";
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = NULL;
        int own_found = 0;
        if (!options_done && strcmp(a, "--") == 0) {
            // After "--" each test below fails on options_done, and the rest goes to the door even
            // when it starts with '-'. The "--" itself is not passed on.
            options_done = true;
        } else if (!options_done && (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0)) {
            // The parse goes on after this, so a bad option later in the line still sets the
            // error, which is then printed instead of the help.
            out->help = 1;
        } else if (!options_done && (strcmp(a, "-V") == 0 || strcmp(a, "--version") == 0)) {
            out->version = 1;
        } else if (!options_done && is_option(a, "--line", argc, argv, &i, &v)) {
            if (!v || line_choose(v) != 0) {
                // Static because out->error points at it after the return. The quoted value is cut
                // at 256 bytes.
                static char why[400];
                snprintf(why, sizeof why,
                         "--line %s%.256s%s: the modes are stdio, fd:N, telnet:N, "
                         "telnet-passive:N, connect:HOST:PORT, connect:PATH, "
                         "serial:DEVICE, rlogin and rlogin:N",
                         v ? "\"" : "wants a mode", v ? v : "", v ? "\" is no mode" : "");
                out->error = why;
                return 1;
            }
            out->line_mode = v;
        } else if (!options_done && is_option(a, "--charset", argc, argv, &i, &v)) {
            if (line_choose_charset(v) != 0) {
                out->error = "--charset wants cp437, utf8 or auto";
                return 1;
            }
        } else if (!options_done && is_option(a, "--console", argc, argv, &i, &v)) {
            if (v && strcmp(v, "tty") == 0) {
                out->console = CON_TTY;
            } else if (v && strcmp(v, "none") == 0) {
                out->console = CON_NONE;
            } else {
                out->error = "--console wants tty or none";
                return 1;
            }
        } else if (!options_done && is_option(a, "--log", argc, argv, &i, &v)) {
            if (!v || *v == '\0') {
                out->error = "--log wants a file name";
                return 1;
            }
            out->log_file = v;
            /* A log that cannot be opened does not stop the call: the
             * messages go to the system log, this one first. */
            if (log_set_file(v) != 0) {
                // Saved at once, because the calls that build the message could change errno
                // before it is put into words.
                int err = errno;
                char shown[2 * PATH_MAX + 2];
                log_msg(LOG_ERR, "cannot open the log file %s: %s; messages go to the system log",
                        dos_log_path(shown, sizeof shown, v, NULL), log_file_refusal(err));
            }
        } else if (!options_done &&
                   (own_found = door_option(a, own, count, argc, argv, &i, out)) != 0) {
            if (own_found < 0)
                return 1;
        } else if (!options_done && is_option(a, "--node", argc, argv, &i, &v)) {
            char *end = nullptr;
            // Asking for a first digit of 1 to 9 shuts out what strtol would accept, such as
            // blanks, a sign or a leading zero; end then stays null and the value is refused.
            // "12x" stops at the x and is refused as well, and a number too big for long comes
            // back as LONG_MAX, above the limit.
            long node = v && v[0] >= '1' && v[0] <= '9' ? strtol(v, &end, 10) : 0;
            if (!end || *end != '\0' || node < 1 || node > CMD_NODE_MAX) {
                out->error = "--node wants a node number from 1 to 255";
                return 1;
            }
            out->node = (int)node;
        } else if (!options_done && is_option(a, "--server", argc, argv, &i, &v)) {
            if (!v || *v == '\0') {
                out->error = "--server wants a file name";
                return 1;
            }
            out->server_file = v;
            srv_set_path(v);
        } else if (!options_done && is_option(a, "--sysop", argc, argv, &i, &v)) {
            // A missing value counts as an empty name here and is no error, unlike the file
            // options.
            out->sysop_name = v ? v : "";
        } else if (!options_done && is_option(a, "--board-name", argc, argv, &i, &v)) {
            out->board_name = v ? v : "";
        } else if (!options_done && is_option(a, "--caller-name", argc, argv, &i, &v)) {
            if (!v || (strcmp(v, "real") != 0 && strcmp(v, "handle") != 0)) {
                out->error = "--caller-name wants real or handle";
                return 1;
            }
            out->caller_handle = strcmp(v, "handle") == 0;
        } else if (!options_done && a[0] == '-' && a[1] != '\0') {
            out->error = "unknown option (try --help)";
            return 1;
        } else if (n < 255) {
            door_args[n++] = argv[i];
        }
    }
    door_args[n] = NULL;
    out->door_argc = n;
    out->door_argv = door_args;
    // 1 means that the door should not start, for help and version as well as for errors;
    // out->error tells the two apart.
    return out->help || out->version ? 1 : 0;
}

/* The options every door on the kit takes, as its --help lists them, in
 * two parts: a door's own options go between them. */
static const char options_head[] =
    "  INFO_DIR            directory of the door information file (DOOR.SYS,\n"
    "                      DORINFO1.DEF, CHAIN.TXT, ...), or that file itself;\n"
    "                      default: the current directory\n"
    "  --line MODE         how the caller is reached:\n"
    "                        stdio               standard input and output (default)\n"
    "                        fd:N                inherited descriptor N, raw bytes\n"
    "                        telnet:N            inherited socket N speaking telnet\n"
    "                        telnet-passive:N    the same, where the board may do the\n"
    "                                            telnet itself: commands that arrive\n"
    "                                            are removed, none is sent\n"
    "                        connect:HOST:PORT   connect to a TCP port of the board\n"
    "                        connect:PATH        connect to a Unix socket of the board\n"
    "                        serial:DEVICE       a serial port, e.g. serial:/dev/ttyS0\n"
    "                        rlogin, rlogin:N    a door server's caller from another\n"
    "                                            board over RLogin, on standard I/O\n"
    "                                            (inetd) or descriptor N (systemd):\n"
    "                                            no drop file, see --server\n"
    "  --charset cp437|utf8|auto  the caller's terminal shows CP437 (default)\n"
    "                      or UTF-8; auto asks an ANSI terminal which at the\n"
    "                      start; the poll and the local screen stay CP437\n"
    "  --console tty|none  tty: the sysop's local screen on this terminal (never\n"
    "                      on the caller's line); none (default): no screen\n"
    "  --log FILE          the sysop's log in FILE (default: the system log);\n"
    "                      it is also written to standard error when that is\n"
    "                      not the caller's line\n";
// Printed directly after the door's own options, so it starts with an option line and no heading.
static const char options_tail[] =
    "  --node N            the node, 1 to 255 (default: the drop file's, else 1)\n"
    "  --server FILE       the door server's file for rlogin calls: the boards\n"
    "                      let in and the calls' defaults\n"
    "                      (default: /etc/voxtrellan/server.conf)\n"
    "  --sysop NAME        the sysop's name, for drop files that carry none\n"
    "                      (all but DORINFOn.DEF, WWIV's DOOR.SYS and CHAIN.TXT)\n"
    "  --board-name NAME   the board's name, for drop files that carry none\n"
    "  --caller-name real|handle  where the drop file holds both, the caller's\n"
    "                      real name (default) or handle (DOOR.SYS of WWIV,\n"
    "                      CHAIN.TXT, DOOR32.SYS)\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version and the commit it was built from\n\n"
    "A call the drop file calls local (speed 0, COM0) uses no line only with\n"
    "--console tty: the sysop is at this terminal. Otherwise it runs on\n"
    "standard I/O like any other call, and --line, when given, always carries\n"
    "a caller. Any other speed is a remote call.\n";

int cmd_print_error(const struct cmd_options *opt, const char *program)
{
    // Returns 0 when there is no error and 2 when one was printed, so a caller can use the result
    // as its exit status.
    if (!opt->error)
        return 0;
    fprintf(stderr, "%s: %s\n", program, opt->error);
    return 2;
}

void cmd_print_options(const char *door_options)
{
    // The parts are joined without separators, so a door's text must be whole lines that end in a
    // newline.
    printf("%s%s%s", options_head, door_options ? door_options : "", options_tail);
}

int cmd_print_for(const struct cmd_options *opt, const char *program, const char *name)
{
    // The order settles mixed requests: an error wins over --version, and --version over --help.
    // The usage text is what remains, so it is also printed when neither was asked for.
    if (opt->error)
        return cmd_print_error(opt, program);
    if (opt->version) {
        printf("%s (Voxtrellan door kit %s, commit %s)\n", name, vox_version, vox_commit);
        return 0;
    }
    printf("Usage: %s [OPTIONS] [INFO_DIR]\n%s\n\n", program, name);
    // No door options are passed here, so the list goes straight from --log to --node.
    cmd_print_options(NULL);
    return 0;
}
