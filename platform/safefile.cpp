#include "platform/safefile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"

static int write_all(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        size -= (size_t)n;
    }
    return 0;
}

/* Copies what follows offset in from to the end of to. */
static int copy_tail(int from, off_t offset, int to)
{
    static char buf[65536];
    if (lseek(from, offset, SEEK_SET) < 0)
        return -1;
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (write_all(to, buf, (size_t)n) != 0)
            return -1;
    }
}

/* The old way: the bytes over the start of the file, no creation, no
 * truncation. */
static int rewrite_in_place(const char *target, const void *data, size_t size)
{
    int fd = open(target, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = write_all(fd, data, size);
    if (fsync(fd) != 0)
        rc = -1;
    if (close(fd) != 0)
        rc = -1;
    return rc;
}

/* The new contents in a temporary file beside target, renamed over it. */
static int replace(const char *target, const void *data, size_t size)
{
    int old_fd = open(target, O_RDONLY | O_CLOEXEC);
    if (old_fd < 0)
        return -1;
    struct stat st;
    if (fstat(old_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(old_fd);
        return -1;
    }

    char dir[PATH_MAX];
    const char *slash = strrchr(target, '/');
    size_t dir_len = slash ? (size_t)(slash - target) : 0;
    if (dir_len == 0 && slash)
        dir_len = 1; /* the root directory */
    if (dir_len >= sizeof dir) {
        close(old_fd);
        return -1;
    }
    memcpy(dir, slash ? target : ".", slash ? dir_len : 1);
    dir[slash ? dir_len : 1] = '\0';

    char temp[PATH_MAX];
    const char *base = slash ? slash + 1 : target;
    if (snprintf(temp, sizeof temp, "%s/.%s.XXXXXX", dir, base) >= (int)sizeof temp) {
        close(old_fd);
        return -1;
    }
    int fd = mkstemp(temp);
    if (fd < 0) {
        close(old_fd);
        return -1;
    }

    int rc = write_all(fd, data, size);
    if (rc == 0 && st.st_size > (off_t)size)
        rc = copy_tail(old_fd, (off_t)size, fd);
    close(old_fd);
    if (rc == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
        /* not ours to give away: the file stays the writer's */
    }
    if (rc == 0 && fchmod(fd, st.st_mode & 07777) != 0)
        rc = -1;
    if (rc == 0 && fsync(fd) != 0)
        rc = -1;
    if (close(fd) != 0)
        rc = -1;
    /* A file removed meanwhile stays removed. */
    struct stat now;
    if (rc == 0 && lstat(target, &now) != 0)
        rc = -1;
    if (rc == 0 && rename(temp, target) != 0)
        rc = -1;
    if (rc != 0) {
        unlink(temp);
        return -1;
    }
    /* The rename itself reaches the disk with the directory. */
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

int sf_rewrite_head(const char *path, const void *data, size_t size)
{
    char found[PATH_MAX];
    if (!dos_resolve(path, found, sizeof found))
        return -1;
    char target[PATH_MAX];
    if (realpath(found, target) == NULL)
        return -1;
    if (replace(target, data, size) == 0)
        return 0;
    return rewrite_in_place(target, data, size);
}
