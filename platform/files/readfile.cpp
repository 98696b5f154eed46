#include "platform/files/readfile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/files/safefile.h"

static const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory, not a file";
    if (S_ISFIFO(mode))
        return "a FIFO, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    return "not a regular file";
}

static const char *error_phrase(int err)
{
    switch (err) {
    case ENOENT:
        return "no such file";
    case ENOTDIR:
        return "a part of the path is not a directory";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ELOOP:
        return "a loop of symbolic links";
    case ENAMETOOLONG:
        return "name too long";
    case EISDIR:
        return "a directory, not a file";
    default:
        return strerror(err);
    }
}

static int fail(struct rf_result *out, const char *why)
{
    out->why = why;
    return -1;
}

int rf_read(const char *path, void *buf, size_t room, struct rf_result *out)
{
    out->got = 0;
    out->size = 0;
    out->why = NULL;
    /* The type is looked at before the open, so that a device or FIFO is
     * never opened at all; the open checks it again on the descriptor, in
     * case the name was replaced in between. */
    struct stat st;
    if (stat(path, &st) != 0)
        return fail(out, error_phrase(errno));
    if (!S_ISREG(st.st_mode))
        return fail(out, kind_of(st.st_mode));
    /* Opened as the door opens its shared files: a link another user
     * could have put under the name (to a file only we may read) is not
     * followed, whatever the type of what it leads to. */
    FILE *f = sf_open_read(path, NULL);
    if (f == NULL)
        return fail(out, errno == ELOOP   ? "a symbolic link that is not the sysop's own"
                         : errno == EINVAL ? "not a regular file"
                                           : error_phrase(errno));
    int fd = fileno(f);
    if (fstat(fd, &st) != 0) {
        const char *why = error_phrase(errno);
        fclose(f);
        return fail(out, why);
    }
    out->size = (long long)st.st_size;
    char *p = (char *)buf;
    while (out->got < room) {
        ssize_t n = read(fd, p + out->got, room - out->got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            fclose(f);
            return fail(out, error_phrase(err));
        }
        if (n == 0)
            break;
        out->got += (size_t)n;
    }
    fclose(f);
    return 0;
}
