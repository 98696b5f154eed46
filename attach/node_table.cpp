/* The door server's node table (node_table.h). */
#include "attach/node_table.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int held_fd = -1;

/* The table, opened safely: no link followed, nothing but a regular file. */
static int open_table(const char *path)
{
    // The file's type is checked only after opening, so O_NONBLOCK and O_NOCTTY keep a device or
    // terminal at this path from stalling the call or becoming its controlling terminal meanwhile.
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

static struct flock byte_of(int node, short type)
{
    // The F_OFD commands demand l_pid 0, which the zeroing gives.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = node;
    fl.l_len = 1;
    return fl;
}

int nt_take(const char *path, int count)
{
    nt_release();
    int fd = open_table(path);
    if (fd < 0)
        return -1;
    for (int node = 1; node <= count; node++) {
        struct flock fl = byte_of(node, F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            held_fd = fd;
            return node;
        }
        // EAGAIN or EACCES only means that another call holds this byte, so the search goes on.
        if (errno != EAGAIN && errno != EACCES) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
    }
    close(fd);
    return 0;
}

void nt_release(void)
{
    if (held_fd >= 0)
        close(held_fd);
    held_fd = -1;
}

int nt_is_taken(const char *path, int node)
{
    int fd = open_table(path);
    if (fd < 0)
        return -1;
    // Nothing is locked here: fcntl overwrites fl with a conflicting lock, or sets F_UNLCK when
    // there is none. Asking through a new description makes this process's own node count as taken
    // too.
    struct flock fl = byte_of(node, F_WRLCK);
    int r = fcntl(fd, F_OFD_GETLK, &fl);
    close(fd);
    if (r != 0)
        return -1;
    return fl.l_type != F_UNLCK;
}
