/* Several names of one directory looked up in one reading of it. The
 * listing only saves the reading: each file is opened as sf_open_read
 * opens it, and whatever the listing cannot answer as that would (the
 * sysop's link to follow or refuse, a path too long, a name that is not
 * in the directory listed) goes to sf_open_read itself. */
#include "platform/files/safefile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/safefile_place.h"

/* dir joined with name into path, and the directory sf_open_read would
 * look in into pl->dir; 1 when name itself is what it would look for
 * there (the whole path fits and nothing of dir comes before the name). */
static int listed_path(const char *dir, const char *name, char *path, size_t room,
                       struct place *pl)
{
    size_t len = strlen(name);
    if (len == 0 || len > NAME_MAX || strchr(name, '/') || dos_join(path, room, dir, name) != 0 ||
        strlen(path) >= PATH_MAX)
        return 0;
    const char *base;
    if (sfp_split_path(path, pl->dir, sizeof pl->dir, &base) != 0)
        return 0;
    return strcmp(base, name) == 0;
}

/* listed_path with a path of its own, whose frame is gone before the
 * directory is read or the file opened: a call keeps every page of stack
 * its deepest moment touched. */
static __attribute__((noinline)) int listed_dir(const char *dir, const char *name,
                                                struct place *pl)
{
    char path[PATH_MAX + NAME_MAX + 2];
    return listed_path(dir, name, path, sizeof path, pl);
}

/* sf_open_read of dir joined with name, for what the listing cannot answer. */
static __attribute__((noinline)) FILE *open_alone(const char *dir, const char *name,
                                                  struct sf_origin *origin)
{
    char path[PATH_MAX + NAME_MAX + 2];
    dos_join(path, sizeof path, dir, name);
    return sf_open_read(path, origin);
}

void sf_list(struct sf_listing *l, const char *dir, const char *const *names, int count)
{
    l->dir = dir;
    l->names = names;
    l->count = count;
    l->dir_fd = -1;
    struct place pl;
    if (count < 1 || count > DOS_NAMES_MAX || !listed_dir(dir, names[0], &pl))
        return;
    l->dir_fd = open(pl.dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l->dir_fd >= 0 && dos_resolve_names_at(l->dir_fd, names, count, l->found) != 0)
        sf_list_close(l);
}

void sf_list_close(struct sf_listing *l)
{
    if (l->dir_fd >= 0)
        close(l->dir_fd);
    l->dir_fd = -1;
}

FILE *sf_open_listed(const struct sf_listing *l, int i, struct sf_origin *origin)
{
    struct place pl;
    const char *name = l->names[i];
    int listed = l->dir_fd >= 0 && listed_dir(l->dir, name, &pl);
    const struct dos_found *f = listed ? &l->found[i] : NULL;
    if (!f || (f->matches && S_ISLNK(f->mode)))
        return open_alone(l->dir, name, origin);
    if (origin)
        sf_origin_clear(origin);
    if (!f->matches) {
        errno = ENOENT;
        return NULL;
    }
    dos_tell_ambiguity(pl.dir, name, f->name, f->matches);
    pl.dir_fd = l->dir_fd;
    memcpy(pl.name, f->name, sizeof pl.name);
    pl.exists = 1;
    pl.via_link = 0;
    return sfp_read_stream(&pl, origin);
}
