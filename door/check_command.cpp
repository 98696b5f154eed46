/* voxtrellan check [--repair] [POLL]: the faults of the poll file, one a
 * line, and with --repair a sound record written in its place. */
#include "door/poll_commands.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "door/poll_check.h"
#include "platform/files/filelock.h"
#include "platform/files/safefile.h"

static int repair_wanted;

static int check_option(const char *arg)
{
    if (strcmp(arg, "--repair") != 0)
        return 0;
    repair_wanted = 1;
    return 1;
}

static void print_lines(const char *path, const char *lead, const std::vector<std::string> &lines)
{
    for (const std::string &l : lines)
        printf("%s: %s%s\n", path, lead, l.c_str());
}

/* The file as the booth's save reads it under the lock: by its DOS name,
 * a regular file only, a link only when it is the sysop's own; origin
 * then names that very file for the write. size gets its length. */
static int read_for_repair(const char *path, unsigned char *bytes, size_t *got, long long *size,
                           struct sf_origin *origin)
{
    FILE *f = sf_open_read(path, origin);
    if (f == NULL)
        return -1;
    *got = fread(bytes, 1, POLL_SIZE, f);
    int failed = ferror(f);
    if (!failed && fseek(f, 0, SEEK_END) == 0)
        *size = ftell(f);
    else
        failed = 1;
    int err = errno;
    fclose(f);
    errno = err;
    return failed ? -1 : 0;
}

/* Under the poll's lock, as the booth saves: the file is read again (a
 * node may have saved since it was checked), mended, and that very file
 * replaced through a temporary file and a rename, so that a crash leaves
 * the old file or the mended one and a node's save never falls in
 * between; a file that took its place meanwhile is left alone. */
static int repair(const char *path)
{
    static unsigned char read[POLL_SIZE];
    static unsigned char bytes[POLL_SIZE];
    static struct poll_data record;
    static struct sf_origin origin;
    int lock = fl_lock_beside(path, POLL_LOCK_NAME);
    if (lock < 0) {
        fprintf(stderr, "voxtrellan check: %s: cannot take the poll's lock (%s); nothing "
                        "changed\n",
                path, strerror(errno));
        return POLL_EXIT_UNWRITABLE;
    }
    size_t got = 0;
    long long size = 0;
    if (read_for_repair(path, read, &got, &size, &origin) != 0) {
        fprintf(stderr, "voxtrellan check: %s: cannot be read again for the repair: %s\n", path,
                strerror(errno));
        fl_unlock(lock);
        return POLL_EXIT_UNREADABLE;
    }
    std::vector<std::string> changes = poll_repair(read, got, &record);
    if (size != POLL_SIZE)
        changes.push_back("size: written as 39204 bytes");
    poll_encode(&record, bytes);
    int written = sf_replace_origin(&origin, bytes, POLL_SIZE);
    int err = errno;
    fl_unlock(lock);
    if (written != 0) {
        fprintf(stderr, "voxtrellan check: %s: the mended poll could not be written (%s); the "
                        "file is as it was\n",
                path, strerror(err));
        return POLL_EXIT_UNWRITABLE;
    }
    print_lines(path, "mended: ", changes);
    printf("%s: mended\n", path);
    return POLL_EXIT_FAULTS;
}

/* status, once what was printed has reached standard output. */
static int flushed(int status)
{
    if (fflush(stdout) == 0)
        return status;
    fprintf(stderr, "voxtrellan check: cannot write the output: %s\n", strerror(errno));
    return POLL_EXIT_UNWRITABLE;
}

int check_main(int argc, char **argv)
{
    static struct poll_file_image image;
    repair_wanted = 0;
    const char *path;
    int status = poll_command_args(argc, argv, check_option, &path);
    if (status != POLL_EXIT_OK || path == NULL)
        return status;
    if (poll_command_read(argv[0], path, &image) != 0)
        return POLL_EXIT_UNREADABLE;
    std::vector<std::string> faults = poll_check(image.bytes, image.got, image.size);
    print_lines(image.path, "", faults);
    if (faults.empty()) {
        printf("%s: sound\n", image.path);
        return flushed(POLL_EXIT_OK);
    }
    printf("%s: %zu fault%s\n", image.path, faults.size(), faults.size() == 1 ? "" : "s");
    if (!repair_wanted)
        return flushed(POLL_EXIT_FAULTS);
    fflush(stdout);
    return flushed(repair(image.path));
}
