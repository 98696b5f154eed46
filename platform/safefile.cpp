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

/* What a try at the temporary-file way came to. */
enum { SAVED = 0, FAILED = -1, BLOCKED = -2 };

static sf_fault_fn fault_hook;

void sf_set_fault_hook(sf_fault_fn hook)
{
    fault_hook = hook;
}

/* 1 when a test makes this step fail; errno then says how. */
static int injected(enum sf_step step, size_t *size)
{
    if (!fault_hook)
        return 0;
    int err = fault_hook(step, size);
    if (err == 0)
        return 0;
    errno = err;
    return 1;
}

/* Errors that say a temporary file and a rename cannot work in this place
 * (a directory we may not write into, a file that is a mount point of its
 * own), as against a disk that is full or failing: only these are worth
 * the rewrite in place. */
static int way_blocked(int err)
{
    return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV;
}

static int write_all(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size > 0) {
        size_t chunk = size;
        if (injected(SF_WRITE, &chunk))
            return -1;
        if (chunk == 0 || chunk > size)
            chunk = size;
        ssize_t n = write(fd, p, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            errno = EIO;
            return -1;
        }
        p += n;
        size -= (size_t)n;
    }
    return 0;
}

static int sync_file(int fd)
{
    if (injected(SF_SYNC, NULL))
        return -1;
    return fsync(fd);
}

static int close_file(int fd)
{
    if (injected(SF_CLOSE, NULL)) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return close(fd);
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

/* The bits a newly created file gets: 0666 less the umask. */
static mode_t creation_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

/* The old way: the bytes over the start of the file, no creation. With
 * whole, the file is cut to size afterwards (cutting first would lose the
 * old contents to a disk that then fails). */
static int rewrite_in_place(const char *target, const void *data, size_t size, int whole)
{
    if (injected(SF_CREATE, NULL))
        return -1;
    /* Without blocking, and only into a regular file: a FIFO or a device
     * planted under the name would hang the save or swallow it. */
    int fd = open(target, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    int rc = write_all(fd, data, size);
    if (rc == 0 && whole && ftruncate(fd, (off_t)size) != 0)
        rc = -1;
    if (rc == 0 && sync_file(fd) != 0)
        rc = -1;
    if (close_file(fd) != 0)
        rc = -1;
    return rc;
}

/* Whether the file's own permission lets us write it: a rename would get
 * past a file made read-only, which is to stay as it is. */
static int may_write(const char *target)
{
    int fd = open(target, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

/* The directory part of target into dir ("." when it has none). */
static int dir_of(const char *target, char *dir, size_t room, const char **base)
{
    const char *slash = strrchr(target, '/');
    *base = slash ? slash + 1 : target;
    if (!slash) {
        snprintf(dir, room, ".");
        return 0;
    }
    size_t len = slash == target ? 1 : (size_t)(slash - target); /* "/" for the root */
    if (len >= room)
        return -1;
    memcpy(dir, target, len);
    dir[len] = '\0';
    return 0;
}

/* The new contents of target in a temporary file beside it, renamed over
 * it: data, then (with keep_tail) the old file's bytes past size. A target
 * that is not there is created when keep_tail is 0 and left absent
 * otherwise. */
static int replace(const char *target, const void *data, size_t size, int keep_tail)
{
    struct stat st;
    int old_fd = open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (old_fd < 0) {
        if (errno != ENOENT)
            return BLOCKED;
        if (keep_tail)
            return FAILED;
        memset(&st, 0, sizeof st);
        st.st_mode = S_IFREG | creation_mode();
    } else if (fstat(old_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(old_fd);
        return BLOCKED;
    } else if (!may_write(target)) {
        close(old_fd);
        return FAILED;
    }

    char dir[PATH_MAX], temp[PATH_MAX];
    const char *base;
    if (dir_of(target, dir, sizeof dir, &base) != 0 ||
        snprintf(temp, sizeof temp, "%s/.%s.XXXXXX", dir, base) >= (int)sizeof temp) {
        if (old_fd >= 0)
            close(old_fd);
        return FAILED;
    }
    int fd = injected(SF_CREATE, NULL) ? -1 : mkstemp(temp);
    if (fd < 0) {
        int err = errno;
        if (old_fd >= 0)
            close(old_fd);
        return way_blocked(err) ? BLOCKED : FAILED;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);

    int rc = write_all(fd, data, size);
    if (rc == 0 && keep_tail && st.st_size > (off_t)size)
        rc = copy_tail(old_fd, (off_t)size, fd);
    if (old_fd >= 0) {
        close(old_fd);
        if (rc == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
            /* not ours to give away: the file stays the writer's */
        }
    }
    if (rc == 0 && fchmod(fd, st.st_mode & 07777) != 0)
        rc = -1;
    if (rc == 0 && sync_file(fd) != 0)
        rc = -1;
    if (close_file(fd) != 0)
        rc = -1;
    /* A poll file removed meanwhile stays removed. */
    struct stat now;
    if (rc == 0 && keep_tail && lstat(target, &now) != 0)
        rc = -1;
    int err = 0;
    if (rc == 0 && (injected(SF_RENAME, NULL) || rename(temp, target) != 0)) {
        err = errno;
        rc = -1;
    }
    if (rc != 0) {
        unlink(temp);
        return err != 0 && way_blocked(err) ? BLOCKED : FAILED;
    }
    /* The rename itself reaches the disk with the directory. */
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return SAVED;
}

int sf_rewrite_head(const char *path, const void *data, size_t size)
{
    char found[PATH_MAX];
    if (!dos_resolve(path, found, sizeof found))
        return -1;
    char target[PATH_MAX];
    if (realpath(found, target) == NULL)
        return -1;
    int rc = replace(target, data, size, 1);
    if (rc == BLOCKED)
        return rewrite_in_place(target, data, size, 0);
    return rc == SAVED ? 0 : -1;
}

int sf_replace(const char *path, const void *data, size_t size)
{
    char found[PATH_MAX];
    char target[PATH_MAX];
    if (dos_resolve(path, found, sizeof found)) {
        if (realpath(found, target) == NULL)
            return -1;
    } else {
        if (strlen(found) != strlen(path))
            return -1; /* the name did not fit */
        memcpy(target, found, strlen(found) + 1);
    }
    int rc = replace(target, data, size, 0);
    if (rc == BLOCKED)
        return rewrite_in_place(target, data, size, 1);
    return rc == SAVED ? 0 : -1;
}
