#include "platform/files/safefile.h"

#include "platform/files/safefile_place.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/log.h"
#include "platform/seams.h"
#include "platform/text.h"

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

/* --- Temporary files beside the file --- */

static const char temp_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
enum { TEMP_SUFFIX = 6 };

/* ".NAME.XXXXXX": a name the saves of this file alone use. */
static int temp_name(char *out, size_t room, const char *name)
{
    unsigned char r[TEMP_SUFFIX];
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
        static unsigned counter;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long v = (unsigned long)ts.tv_nsec ^ ((unsigned long)getpid() << 16) ^ counter++;
        for (size_t i = 0; i < sizeof r; i++, v = v * 2654435761u + 1)
            r[i] = (unsigned char)(v >> 13);
    }
    char suffix[TEMP_SUFFIX + 1];
    for (int i = 0; i < TEMP_SUFFIX; i++)
        suffix[i] = temp_letters[r[i] % (sizeof temp_letters - 1)];
    suffix[TEMP_SUFFIX] = '\0';
    return snprintf(out, room, ".%s.%s", name, suffix) < (int)room ? 0 : -1;
}

static int make_temp(const struct place *pl, char *temp, size_t room)
{
    for (int tries = 0; tries < 100; tries++) {
        if (temp_name(temp, room, pl->name) != 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd =
            openat(pl->dir_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

static int is_temp_of(const char *entry, const char *name)
{
    size_t n = strlen(name);
    if (entry[0] != '.' || strncmp(entry + 1, name, n) != 0 || entry[1 + n] != '.')
        return 0;
    const char *suffix = entry + 2 + n;
    if (strlen(suffix) != TEMP_SUFFIX)
        return 0;
    for (const char *c = suffix; *c; c++)
        if (strchr(temp_letters, *c) == NULL)
            return 0;
    return 1;
}

/* --- Writing --- */

/* The old way: the bytes over the start of the file, no creation. With
 * whole, the file is cut to size afterwards (cutting first would lose the
 * old contents to a disk that then fails). */
static int rewrite_in_place(const struct place *pl, const void *data, size_t size, int whole,
                            int fixed_mode)
{
    if (injected(SF_CREATE, NULL))
        return -1;
    int fd = sfp_open_at(pl, O_WRONLY);
    if (fd < 0)
        return -1;
    if (fixed_mode >= 0 && fchmod(fd, (mode_t)fixed_mode) != 0) {
        /* another user's file: the kernel takes its set-id bits off as we
         * write it */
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
static int may_write(const struct place *pl)
{
    int fd = sfp_open_at(pl, O_WRONLY);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

/* The new contents of the file in a temporary file beside it, renamed
 * over it: data, then (with keep_tail) the old file's bytes past size. A
 * file that is not there is created when keep_tail is 0 and left absent
 * otherwise. fixed_mode < 0 keeps the old file's owner and bits (new
 * files: 0666 less the umask); otherwise the file comes out as a new one
 * of ours with exactly those bits, whatever was there. */
static int replace(const struct place *pl, const void *data, size_t size, int keep_tail,
                   int fixed_mode)
{
    struct stat st;
    int old_fd = pl->exists ? sfp_open_at(pl, O_RDONLY) : -1;
    if (old_fd < 0) {
        if (pl->exists && errno == EINVAL)
            return FAILED; /* not a regular file */
        if (pl->exists)
            return BLOCKED; /* unreadable: only a write in place can keep its tail */
        if (keep_tail) {
            errno = ENOENT;
            return FAILED;
        }
        memset(&st, 0, sizeof st);
        st.st_mode = S_IFREG | creation_mode();
    } else if (fstat(old_fd, &st) != 0 || !may_write(pl)) {
        int err = errno;
        close(old_fd);
        errno = err;
        return FAILED;
    }

    char temp[NAME_MAX + 1];
    int fd = injected(SF_CREATE, NULL) ? -1 : make_temp(pl, temp, sizeof temp);
    if (fd < 0) {
        int err = errno;
        if (old_fd >= 0)
            close(old_fd);
        errno = err;
        return way_blocked(err) ? BLOCKED : FAILED;
    }

    int rc = write_all(fd, data, size);
    if (rc == 0 && keep_tail && st.st_size > (off_t)size)
        rc = copy_tail(old_fd, (off_t)size, fd);
    if (old_fd >= 0) {
        close(old_fd);
        if (rc == 0 && fixed_mode < 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
            /* not ours to give away: the file stays the writer's */
        }
    }
    mode_t bits = fixed_mode < 0 ? st.st_mode & 07777 : (mode_t)fixed_mode;
    if (rc == 0 && fchmod(fd, bits) != 0)
        rc = -1;
    if (rc == 0 && sync_file(fd) != 0)
        rc = -1;
    if (close_file(fd) != 0)
        rc = -1;
    /* A poll file removed meanwhile stays removed. */
    struct stat now;
    if (rc == 0 && keep_tail && fstatat(pl->dir_fd, pl->name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        rc = -1;
    int err = rc != 0 ? errno : 0;
    if (rc == 0 &&
        (injected(SF_RENAME, NULL) || renameat(pl->dir_fd, temp, pl->dir_fd, pl->name) != 0)) {
        err = errno;
        rc = -1;
    }
    if (rc != 0) {
        unlinkat(pl->dir_fd, temp, 0);
        errno = err;
        return way_blocked(err) ? BLOCKED : FAILED;
    }
    /* The rename itself reaches the disk with the directory. */
    fsync(pl->dir_fd);
    return SAVED;
}

/* Replaces the file at its place: through a temporary file, else (when
 * that way is blocked) in place. */
static int save_at(const struct place *pl, const void *data, size_t size, int keep_tail,
                   int fixed_mode)
{
    int rc = replace(pl, data, size, keep_tail, fixed_mode);
    if (rc == BLOCKED)
        return rewrite_in_place(pl, data, size, !keep_tail, fixed_mode);
    return rc == SAVED ? 0 : -1;
}

/* --- The calls --- */

int sf_rewrite_head(const char *path, const void *data, size_t size)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    int rc = -1;
    if (pl.exists)
        rc = save_at(&pl, data, size, 1, -1);
    else
        errno = ENOENT;
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

/* sf_replace and sf_replace_mode: fixed_mode < 0 keeps what was there. */
static int replace_named(const char *path, const void *data, size_t size, int fixed_mode)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    int rc = -1;
    if (!pl.exists && pl.via_link)
        errno = ENOENT; /* a dangling link is not made to point at a new file */
    else
        rc = save_at(&pl, data, size, 0, fixed_mode);
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

int sf_replace(const char *path, const void *data, size_t size)
{
    return replace_named(path, data, size, -1);
}

int sf_replace_mode(const char *path, const void *data, size_t size, unsigned mode)
{
    return replace_named(path, data, size, (int)(mode & 0777));
}

void sf_origin_clear(struct sf_origin *origin)
{
    /* Field by field: only the pages of the path the origin holds are
     * touched, not the whole of its 4 KiB; and one already empty (as at
     * load) is not written at all, so that it keeps no page. */
    if (!origin->known && !origin->name[0] && !origin->dir[0] && !origin->dir_dev &&
        !origin->dir_ino && !origin->dev && !origin->ino)
        return;
    origin->known = 0;
    origin->dir[0] = origin->name[0] = '\0';
    origin->dir_dev = origin->dir_ino = origin->dev = origin->ino = 0;
}

FILE *sf_open_read(const char *path, struct sf_origin *origin)
{
    if (origin)
        sf_origin_clear(origin);
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return NULL;
    FILE *f = sfp_read_stream(&pl, origin);
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return f;
}

int sf_replace_origin(const struct sf_origin *origin, const void *data, size_t size)
{
    struct place pl;
    if (sfp_origin(origin, &pl) != 0)
        return -1;
    int rc = save_at(&pl, data, size, 0, -1);
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

int sf_write_origin(const struct sf_origin *origin, const void *data, size_t size)
{
    struct place pl;
    if (sfp_origin(origin, &pl) != 0)
        return -1;
    int rc = rewrite_in_place(&pl, data, size, 0, -1);
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

int sf_create(const char *path, const void *data, size_t size, unsigned mode)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    int rc = -1;
    int fd = -1;
    if (pl.exists || pl.via_link)
        errno = EEXIST; /* a dangling link is a name taken too */
    else if (!injected(SF_CREATE, NULL))
        fd = openat(pl.dir_fd, pl.name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    (mode_t)mode & 0777);
    if (fd >= 0) {
        /* The bits asked for, whatever the umask says. */
        rc = fchmod(fd, (mode_t)mode & 0777);
        if (rc == 0)
            rc = write_all(fd, data, size);
        if (rc == 0)
            rc = sync_file(fd);
        if (close_file(fd) != 0)
            rc = -1;
        if (rc != 0) {
            int err = errno;
            unlinkat(pl.dir_fd, pl.name, 0);
            errno = err;
        }
    }
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

int sf_open_append(const char *path, unsigned mode)
{
    /* A name that appears between the look and the exclusive create (a
     * link planted meanwhile) is looked at again, as it now is. */
    for (int tries = 0; tries < 3; tries++) {
        struct place pl;
        if (sfp_find(path, &pl) != 0)
            return -1;
        int fd = -1;
        if (pl.exists) {
            fd = sfp_open_at(&pl, O_WRONLY | O_APPEND);
        } else if (pl.via_link) {
            errno = ENOENT; /* a dangling link does not name the file we make */
        } else {
            fd = openat(pl.dir_fd, pl.name,
                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK |
                            O_CLOEXEC | O_NOCTTY,
                        (mode_t)mode & 0777);
            /* The bits asked for, whatever the umask says. */
            if (fd >= 0 && fchmod(fd, (mode_t)mode & 0777) != 0) {
                int err = errno;
                close(fd);
                unlinkat(pl.dir_fd, pl.name, 0);
                errno = err;
                fd = -1;
            } else if (fd < 0 && errno == EEXIST) {
                sfp_close(&pl);
                continue;
            }
        }
        int err = errno;
        sfp_close(&pl);
        errno = err;
        return fd;
    }
    return -1;
}

int sf_check_writable(const char *path)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    int rc = -1;
    if (!pl.exists)
        errno = ENOENT;
    else if (may_write(&pl))
        rc = 0;
    int err = errno;
    sfp_close(&pl);
    errno = err;
    return rc;
}

/* Removes, in the directory of pl, the regular files named as the
 * temporary files of pl's own saves; links and others are left alone. */
static int remove_temps_at(const struct place *pl)
{
    int removed = 0;
    int fd = openat(pl->dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = fd >= 0 ? fdopendir(fd) : NULL;
    if (d == NULL && fd >= 0)
        close(fd);
    if (d == NULL)
        return -1;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        if (!is_temp_of(e->d_name, pl->name) ||
            fstatat(pl->dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlinkat(pl->dir_fd, e->d_name, 0) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

int sf_remove_stale_temps(const char *path)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    int removed = remove_temps_at(&pl);
    sfp_close(&pl);
    return removed;
}

int sf_remove_stale_temps_origin(const struct sf_origin *origin)
{
    struct place pl;
    if (sfp_origin(origin, &pl) != 0)
        return -1;
    int removed = remove_temps_at(&pl);
    sfp_close(&pl);
    return removed;
}

int sf_open_dir_of(const char *path, char *dir_out, size_t room, char *name_out, size_t name_room)
{
    struct place pl;
    if (sfp_find(path, &pl) != 0)
        return -1;
    if (dir_out && room > 0)
        txt_copy(dir_out, room, pl.dir);
    if (name_out && name_room > 0)
        txt_copy(name_out, name_room, pl.name);
    return pl.dir_fd;
}
