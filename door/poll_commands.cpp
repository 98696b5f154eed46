/* Reading the poll file for the shell's commands, and the commands that
 * show it: report, export and bulletin. */
#include "door/poll_commands.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "door/poll_outputs.h"
#include "platform/dos.h"
#include "platform/log.h"
#include "platform/files/readfile.h"

int poll_command_read(const char *command, const char *path, struct poll_file_image *image)
{
    dos_resolve(path, image->path, sizeof image->path);
    struct rf_result r;
    /* What is refused goes to the sysop's log, and to standard error in
     * this command's own words only: one line. */
    int was = log_set_stderr(LOG_STDERR_OFF);
    int read = rf_read(image->path, image->bytes, sizeof image->bytes, &r);
    log_set_stderr(was);
    if (read != 0) {
        fprintf(stderr, "voxtrellan %s: %s: %s\n", command, image->path, r.why);
        return -1;
    }
    image->got = r.got;
    image->size = r.size;
    return 0;
}

static const char *usage_arguments = "[POLL]";

void poll_command_set_usage(const char *arguments)
{
    usage_arguments = arguments ? arguments : "[POLL]";
}

static void usage(FILE *out, const char *command)
{
    fprintf(out, "Usage: voxtrellan %s %s\n", command, usage_arguments);
}

int poll_command_args(int argc, char **argv, int (*option)(const char *arg), const char **path)
{
    const char *command = argv[0];
    *path = NULL;
    const char *named = NULL;
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Only the first "--" is taken as the mark. After it, a name starting with '-' can be
        // given as the poll file, even a second "--".
        if (!options_done && strcmp(a, "--") == 0) {
            options_done = true;
        } else if (!options_done && (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0)) {
            // Acts at once, so later arguments are not looked at. *path is still NULL here, which
            // tells the caller not to run.
            usage(stdout, command);
            return POLL_EXIT_OK;
        } else if (!options_done && a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not come this far; it is taken as a file name. Without a callback
            // every other dash argument is unknown.
            if (option == NULL || !option(a)) {
                fprintf(stderr, "voxtrellan %s: unknown option %s\n", command, a);
                usage(stderr, command);
                return POLL_EXIT_UNREADABLE;
            }
        } else if (named == NULL) {
            named = a;
        } else {
            fprintf(stderr, "voxtrellan %s: one poll file at most\n", command);
            usage(stderr, command);
            return POLL_EXIT_UNREADABLE;
        }
    }
    *path = named ? named : POLL_FILE_NAME;
    return POLL_EXIT_OK;
}

int poll_command_output(const char *command, const char *bytes, size_t size)
{
    size_t put = fwrite(bytes, 1, size, stdout);
    // Output may still sit in the stream's buffer after fwrite, so a full disk might show only at
    // the flush. Without it the command could report success for output that was lost.
    if (put != size || fflush(stdout) != 0) {
        fprintf(stderr, "voxtrellan %s: cannot write the output: %s\n", command, strerror(errno));
        return POLL_EXIT_UNWRITABLE;
    }
    return POLL_EXIT_OK;
}

/* The record as the booth would hold it, with a word on standard error
 * when the file is not the size of a poll, since what is shown is then
 * only what the booth would make of it. */
static int read_record(const char *command, const char *path, struct poll_data *p)
{
    // Static because it takes over 43000 bytes, much for a stack. Each call overwrites it.
    static struct poll_file_image image;
    if (poll_command_read(command, path, &image) != 0)
        return -1;
    // A warning only: a file of another size is still shown and the command can still end with
    // status 0.
    if (image.size != POLL_SIZE)
        fprintf(stderr,
                "voxtrellan %s: %s: %lld bytes where a poll file has %d; shown as the booth "
                "reads it (voxtrellan check lists its faults)\n",
                command, image.path, image.size, POLL_SIZE);
    poll_decode(p, image.bytes, image.got);
    return 0;
}

/* The common end of report, export and bulletin. */
static int show(const char *command, const char *path,
                std::string (*render)(const struct poll_data *p))
{
    static struct poll_data record;
    if (read_record(command, path, &record) != 0)
        return POLL_EXIT_UNREADABLE;
    // Rendered whole before any byte is written, so a file that cannot be read leaves standard
    // output empty.
    std::string out = render(&record);
    return poll_command_output(command, out.data(), out.size());
}

int report_main(int argc, char **argv)
{
    const char *path;
    int status = poll_command_args(argc, argv, NULL, &path);
    return status != POLL_EXIT_OK || path == NULL ? status : show(argv[0], path, poll_report);
}

int export_main(int argc, char **argv)
{
    const char *path;
    int status = poll_command_args(argc, argv, NULL, &path);
    return status != POLL_EXIT_OK || path == NULL ? status : show(argv[0], path, poll_export);
}

/* The kind --ansi, --ascii or --html chose; -1 before one was given, -2
 * when two were. */
static int chosen_kind;

static int bulletin_option(const char *arg)
{
    int kind;
    if (strcmp(arg, "--ansi") == 0)
        kind = BULLETIN_ANSI;
    else if (strcmp(arg, "--ascii") == 0)
        kind = BULLETIN_ASCII;
    else if (strcmp(arg, "--html") == 0)
        kind = BULLETIN_HTML;
    else
        return 0;
    // The same kind given twice is accepted. Once two different ones have made it -2 it matches
    // neither test, so no later option can bring it back.
    chosen_kind = chosen_kind == -1 || chosen_kind == kind ? kind : -2;
    return 1;
}

static std::string render_bulletin(const struct poll_data *p)
{
    return poll_bulletin(p, (enum bulletin_kind)chosen_kind);
}

int bulletin_main(int argc, char **argv)
{
    // Must come before the arguments are taken: the variable starts at 0, which would not count as
    // no choice made.
    chosen_kind = -1;
    const char *path;
    int status = poll_command_args(argc, argv, bulletin_option, &path);
    if (status != POLL_EXIT_OK || path == NULL)
        return status;
    // Checked only after the arguments, so --help works without a kind. It also keeps the negative
    // marks from reaching the cast in render_bulletin.
    if (chosen_kind < 0) {
        fprintf(stderr, "voxtrellan bulletin: %s\n",
                chosen_kind == -1 ? "say which: --ansi, --ascii or --html"
                                  : "one of --ansi, --ascii and --html only");
        usage(stderr, argv[0]);
        return POLL_EXIT_UNREADABLE;
    }
    return show(argv[0], path, render_bulletin);
}
