/* Where a file of platform/files/safefile.cpp lies: its directory, opened
 * once, and its name in it, found by its DOS name without following a
 * link other than the sysop's own. Only the safe file calls use this. */
#ifndef PLATFORM_SAFEFILE_PLACE_H
#define PLATFORM_SAFEFILE_PLACE_H

#include <limits.h>
#include <stddef.h>
#include <stdio.h>

#include "platform/files/safefile.h"

/* Every file is opened by name relative to its directory, never through
 * a path that could be redirected between two calls: the directory is
 * opened once and the name is looked up in it without following links. */
struct place {
    int dir_fd;
    char dir[PATH_MAX];      /* the directory's path, for the log and the lock */
    char name[NAME_MAX + 1]; /* the name in it: as found, or as given when absent */
    int exists;
    int via_link; /* reached through the sysop's link (a dangling one when !exists) */
};

void sfp_close(struct place *pl);
/* The directory part of path into dir ("." when it has none, "/" for the
 * root), and where its last component starts; -1 when dir has no room. */
int sfp_split_path(const char *path, char *dir, size_t room, const char **base);
/* Finds the file named path (its name without regard to case) and opens
 * its directory. A symbolic link under the name is followed only when it
 * is the sysop's own; the place is then the target's. 0 when found or
 * absent (pl->exists says which), -1 with errno when the directory cannot
 * be opened or the name is a link that is not followed (ELOOP). */
int sfp_find(const char *path, struct place *pl);
/* Opens the name in its directory without following a link and without
 * blocking, and only when it is a regular file; -1 (EINVAL, logged) for
 * anything else under the name. */
int sfp_open_at(const struct place *pl, int flags);
/* Opens the file found at pl for reading as a stream, and says in origin
 * (may be NULL) where it was; NULL with errno (ENOENT when it is not
 * there). pl stays open. */
FILE *sfp_read_stream(const struct place *pl, struct sf_origin *origin);
/* The place of the file origin names, while it is still that very file
 * (-1 with ESTALE when another took its place). */
int sfp_origin(const struct sf_origin *o, struct place *pl);

#endif
