/*
 * Opens the directory that holds the calls' sockets and builds socket addresses that go through
 * its descriptor. Type, owner and mode are read with fstat from the open descriptor, so they
 * describe the very directory used later. The caller owns that descriptor and must keep it open
 * while an address is in use, since the address contains its number. The path builder opens and
 * checks nothing.
 */
#include "attach/node_dir.h"
#include "platform/text.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Closes fd (when open), says why in words and sets errno; returns -1. */
static int refuse(int fd, int err, const char *text, char *why, size_t room)
{
    if (fd >= 0)
        close(fd);
    if (why && room > 0 && text)
        txt_copy(why, room, text);
    else if (why && room > 0)
        snprintf(why, room, "cannot be used: %s", strerror(err));
    // Set last, because close and the text calls above may change errno.
    errno = err;
    return -1;
}

int nw_open_dir(const char *door_dir, int create, char *why, size_t room)
{
    if (why && room > 0)
        why[0] = '\0';
    int base = open(door_dir ? door_dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return refuse(-1, errno, NULL, why, room);
    struct stat door;
    if (fstat(base, &door) != 0)
        return refuse(base, errno, NULL, why, room);
    // An existing entry is no error here: the checks below decide whether it will do.
    if (create && mkdirat(base, NW_DIR, 0700) != 0 && errno != EEXIST)
        return refuse(base, errno, NULL, why, room);
    /* O_NOFOLLOW: a link under the name is refused, never followed. */
    int fd = openat(base, NW_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    close(base);
    if (fd < 0)
        return refuse(-1, e, e == ELOOP || e == ENOTDIR ? "is no directory (a link?)" : NULL, why, room);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse(fd, ENOTDIR, "is no directory", why, room);
    char text[96];
    uid_t me = geteuid();
    // With the door directory owned by user 1000, root without create takes a directory of user 0
    // or 1000; with create, only of user 0.
    uid_t door_user = me == 0 && !create ? door.st_uid : me;
    if (st.st_uid != me && st.st_uid != door_user) {
        snprintf(text, sizeof text, "belongs to user %u, not to the door's user %u", (unsigned)st.st_uid,
                 (unsigned)door_user);
        return refuse(fd, EPERM, text, why, room);
    }
    // Comes before the narrowing below, so mode 0770 is refused even with create, while 0755
    // becomes 0700.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        snprintf(text, sizeof text, "may be written by others (mode %04o)", (unsigned)(st.st_mode & 07777));
        return refuse(fd, EPERM, text, why, room);
    }
    if (create && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
        return refuse(fd, errno, NULL, why, room);
    return fd;
}

int nw_address(int dir_fd, const char *name, struct sockaddr_un *addr, socklen_t *addr_len)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    /* The kernel follows the descriptor's entry in /proc to the directory
     * that was opened and checked, whatever its path leads to now. */
    int n = snprintf(addr->sun_path, sizeof addr->sun_path, "/proc/self/fd/%d/%s", dir_fd, name);
    // A cut-off name would address another socket, so n must leave room for the final NUL.
    if (dir_fd < 0 || n < 0 || (size_t)n >= sizeof addr->sun_path)
        return -1;
    *addr_len = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + (size_t)n + 1);
    return 0;
}

void nw_dir_path(const char *door_dir, char *out, size_t room)
{
    out[0] = '\0';
    char cwd[4096];
    if (!door_dir) {
        if (!getcwd(cwd, sizeof cwd))
            return;
        door_dir = cwd;
    }
    size_t n = strlen(door_dir);
    const char *sep = n > 0 && door_dir[n - 1] == '/' ? "" : "/";
    int w = snprintf(out, room, "%s%s%s", door_dir, sep, NW_DIR);
    // A cut-off path would name the wrong place, so none is given.
    if (w < 0 || (size_t)w >= room)
        out[0] = '\0';
}
