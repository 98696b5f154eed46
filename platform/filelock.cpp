#include "platform/filelock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/dos.h"

/* The directory the guarded file really lies in, into dir ("." when the
 * path names no directory or the file does not exist yet). */
static void guarded_dir(const char *path, char *dir, size_t size)
{
    char found[PATH_MAX];
    char real[PATH_MAX];
    const char *where = path;
    if (dos_resolve(path, found, sizeof found)) {
        where = found;
        if (realpath(found, real) != NULL)
            where = real;
    }
    const char *slash = strrchr(where, '/');
    size_t len = slash ? (size_t)(slash - where) : 0;
    if (slash && len == 0)
        len = 1; /* the root directory */
    if (!slash || len >= size) {
        strcpy(dir, ".");
        return;
    }
    memcpy(dir, where, len);
    dir[len] = '\0';
}

/* Opens the lock file, read and write where allowed (some network file
 * systems lock only what is open for writing), else read only; the
 * directory itself when there is no lock file to be had. */
static int open_lock(const char *path, const char *lock_name)
{
    char dir[PATH_MAX];
    guarded_dir(path, dir, sizeof dir);
    char lock_path[PATH_MAX];
    dos_join(lock_path, sizeof lock_path, dir, lock_name);

    int fd = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        fd = open(lock_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

static int lock(const char *path, const char *lock_name, int how)
{
    int fd = open_lock(path, lock_name);
    if (fd < 0)
        return -1;
    for (;;) {
        if (flock(fd, how) == 0)
            return fd;
        if (errno != EINTR)
            break;
    }
    close(fd);
    return -1;
}

int fl_lock_beside(const char *path, const char *lock_name)
{
    return lock(path, lock_name, LOCK_EX);
}

int fl_try_lock_beside(const char *path, const char *lock_name)
{
    return lock(path, lock_name, LOCK_EX | LOCK_NB);
}

void fl_unlock(int handle)
{
    if (handle < 0)
        return;
    flock(handle, LOCK_UN);
    close(handle);
}
