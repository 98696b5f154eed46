/* Where a safe file lies: its directory opened once, its name found in
 * it, and the rule for the sysop's own links. */
#include "platform/files/safefile_place.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/log.h"
#include "platform/text.h"


void sfp_close(struct place *pl)
{
    if (pl->dir_fd >= 0)
        close(pl->dir_fd);
    pl->dir_fd = -1;
}

int sfp_split_path(const char *path, char *dir, size_t room, const char **base)
{
    const char *slash = strrchr(path, '/');
    *base = slash ? slash + 1 : path;
    if (!slash) {
        snprintf(dir, room, ".");
        return 0;
    }
    size_t len = slash == path ? 1 : (size_t)(slash - path); /* "/" for the root */
    if (len >= room)
        return -1;
    memcpy(dir, path, len);
    dir[len] = '\0';
    return 0;
}

static int owner_trusted(uid_t uid)
{
    return uid == geteuid() || uid == 0;
}

/* A link is the sysop's own when it belongs to the door's user or root
 * and lies in a directory of the door's user or root that nobody else
 * may write: there nobody else could have put it or changed it. */
static int link_trusted(const struct place *pl, const struct stat *link)
{
    struct stat dir;
    if (fstat(pl->dir_fd, &dir) != 0)
        return 0;
    return owner_trusted(link->st_uid) && owner_trusted(dir.st_uid) &&
           (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum { LINKS_FOLLOWED = 8 };

/* The helpers below are apart from sfp_find so that their buffers are on
 * the stack only where a link is met, not at every file a call opens. */

static __attribute__((noinline, cold)) void log_link_refused(const struct place *pl)
{
    char shown[2 * PATH_MAX + 2];
    log_msg(LOG_ERR,
            "%s is a symbolic link that is not the sysop's own (another user's, or in "
            "a directory others can write): not followed",
            dos_log_path(shown, sizeof shown, pl->dir, pl->name));
}

/* The path the link at pl leads to, into next (room bytes); -1 with errno
 * when it cannot be read or does not fit. */
static __attribute__((noinline)) int follow_link(const struct place *pl, char *next, size_t room)
{
    char target[PATH_MAX];
    ssize_t n = readlinkat(pl->dir_fd, pl->name, target, sizeof target - 1);
    if (n <= 0)
        return -1;
    target[n] = '\0';
    if (target[0] == '/')
        txt_copy(next, room, target);
    else if (snprintf(next, room, "%s/%s", pl->dir, target) >= (int)room) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

/* Finds the file named path (its name without regard to case) and opens
 * its directory. A symbolic link under the name is followed only when it
 * is the sysop's own; the place is then the target's. 0 when found or
 * absent (pl->exists says which), -1 with errno when the directory cannot
 * be opened or the name is a link that is not followed (ELOOP). */
int sfp_find(const char *path, struct place *pl)
{
    char next[PATH_MAX];
    /* A path the system would refuse is refused here too, never cut to
     * one that names another file. */
    if (!txt_copy(next, sizeof next, path)) {
        pl->dir_fd = -1;
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int depth = 0;; depth++) {
        const char *base;
        pl->dir_fd = -1;
        pl->exists = 0;
        pl->via_link = depth > 0;
        if (sfp_split_path(next, pl->dir, sizeof pl->dir, &base) != 0 || strlen(base) > NAME_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (*base == '\0') {
            errno = EISDIR;
            return -1;
        }
        pl->dir_fd = open(pl->dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pl->dir_fd < 0)
            return -1;
        if (!dos_resolve_at(pl->dir_fd, pl->dir, base, pl->name, sizeof pl->name)) {
            txt_copy(pl->name, sizeof pl->name, base);
            return 0;
        }
        struct stat st;
        if (fstatat(pl->dir_fd, pl->name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            sfp_close(pl);
            return -1;
        }
        pl->exists = 1;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (depth >= LINKS_FOLLOWED || !link_trusted(pl, &st)) {
            log_link_refused(pl);
            sfp_close(pl);
            errno = ELOOP;
            return -1;
        }
        int followed = follow_link(pl, next, sizeof next);
        sfp_close(pl);
        if (followed != 0)
            return -1;
    }
}

/* Opens the name in its directory without following a link and without
 * blocking (a FIFO planted under the name would hang the door), and only
 * when it is a regular file. */
int sfp_open_at(const struct place *pl, int flags)
{
    int fd = openat(pl->dir_fd, pl->name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        char shown[2 * PATH_MAX + 2];
        log_msg(LOG_ERR, "%s is not a regular file: left alone",
                dos_log_path(shown, sizeof shown, pl->dir, pl->name));
        errno = EINVAL;
        return -1;
    }
    return fd;
}

FILE *sfp_read_stream(const struct place *pl, struct sf_origin *origin)
{
    if (!pl->exists) {
        errno = ENOENT;
        return NULL;
    }
    int fd = sfp_open_at(pl, O_RDONLY);
    if (fd < 0)
        return NULL;
    struct stat dir, file;
    if (origin && fstat(pl->dir_fd, &dir) == 0 && fstat(fd, &file) == 0) {
        txt_copy(origin->dir, sizeof origin->dir, pl->dir);
        txt_copy(origin->name, sizeof origin->name, pl->name);
        origin->dir_dev = dir.st_dev;
        origin->dir_ino = dir.st_ino;
        origin->dev = file.st_dev;
        origin->ino = file.st_ino;
        origin->known = 1;
    }
    FILE *f = fdopen(fd, "rb");
    if (f == NULL) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

/* The place of the file read at start, when it is still that very file:
 * the same directory and, under the same name, the same inode. */
int sfp_origin(const struct sf_origin *o, struct place *pl)
{
    pl->dir_fd = -1;
    if (o == NULL || !o->known) {
        errno = ENOENT;
        return -1;
    }
    txt_copy(pl->dir, sizeof pl->dir, o->dir);
    txt_copy(pl->name, sizeof pl->name, o->name);
    pl->exists = 1;
    pl->dir_fd = open(pl->dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pl->dir_fd < 0)
        return -1;
    struct stat dir, file;
    if (fstat(pl->dir_fd, &dir) != 0 ||
        fstatat(pl->dir_fd, pl->name, &file, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        sfp_close(pl);
        errno = err;
        return -1;
    }
    if (dir.st_dev != o->dir_dev || dir.st_ino != o->dir_ino || file.st_dev != o->dev ||
        file.st_ino != o->ino) {
        sfp_close(pl);
        errno = ESTALE;
        return -1;
    }
    return 0;
}
