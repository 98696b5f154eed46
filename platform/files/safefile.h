/* Reading and rewriting the files the door shares with the board and
 * with other nodes, so that a crash, a kill or a full disk at any instant
 * leaves either the old contents or the new, never half of each, and so
 * that another user who may write the directory cannot turn a save
 * against the door's own files.
 *
 * Every file is found by its DOS name (dos_resolve_at: without regard to
 * case, the door's own file first) and opened relative to its directory,
 * without following a link, without blocking, and only when it is a
 * regular file (a FIFO or a device under the name is left alone).
 * Temporary files are made, and renamed over the file, in that directory.
 * A symbolic link under the name is followed only when it is the sysop's
 * own: it belongs to the door's user or root, in a directory of the
 * door's user or root that nobody else may write; any other link is
 * refused (ELOOP) and the refusal logged.
 */
#ifndef PLATFORM_SAFEFILE_H
#define PLATFORM_SAFEFILE_H

#include <limits.h>
#include <stddef.h>
#include <stdio.h>

#include "platform/dos.h"

/* Replaces the first size bytes of the existing file named path (found
 * by its DOS name, without regard to case) with data; bytes past size are
 * kept. Never creates the file: returns -1 when there is none.
 *
 * The new contents go to a temporary file in the directory of the real
 * file (the target, when path is the sysop's link), are flushed to disk
 * and renamed over it, keeping its permission bits; the link stays a
 * link. When that cannot be done here (the directory is not writable, the
 * old file cannot be read, the file cannot be renamed over), the bytes are
 * written over the file in place. A failure of the disk itself (full,
 * failing) leaves the old file as it was; a file we may not write (made
 * read-only) and a name that is not a regular file (a FIFO, a device) are
 * not written. Returns 0 when the data was written, -1 when not. */
int sf_rewrite_head(const char *path, const void *data, size_t size);

/* Replaces the whole file named path (found by its DOS name) with the size
 * bytes of data, the same way: a temporary file beside the real one,
 * flushed to disk, renamed over it, the directory flushed. The file keeps
 * the name it was found under and its permission bits; a symbolic link
 * stays a link and the file it points to is replaced. A file that is not
 * there is created under path as given. When no temporary file can be
 * made or renamed there, the file is rewritten in place; a failure of the
 * disk leaves the old file, and a read-only file is not written. Returns 0
 * when written, -1 when not. */
int sf_replace(const char *path, const void *data, size_t size);

/* As sf_replace, but the file comes out as a new file of the door's user
 * with exactly the permission bits mode, whatever file was there before
 * (its owner and bits, set-id bits among them, are not taken over) and
 * whatever the umask: for files published for others to read. Where the
 * file can only be rewritten in place, it is given mode when it is ours. */
int sf_replace_mode(const char *path, const void *data, size_t size, unsigned mode);

/* Where a file was read from, so that it can be written back to that very
 * file and no other: its directory and itself, by device and inode. */
struct sf_origin {
    int known;
    unsigned long long dir_dev, dir_ino, dev, ino;
    char name[NAME_MAX + 1];
    char dir[PATH_MAX]; /* last: a short path touches only the record's first page */
};

/* Opens the existing regular file named path for reading; NULL with errno
 * when there is none or it may not be used (ELOOP: a link refused; EINVAL:
 * not a regular file). origin (may be NULL) then says where it was. */
FILE *sf_open_read(const char *path, struct sf_origin *origin);
/* An origin that names no file (known 0), written only at its start and
 * only when it named one. */
void sf_origin_clear(struct sf_origin *origin);
/* A file that may be under one of several names in one directory (a
 * board's drop file, a screen file for each kind of terminal): the
 * directory is opened and read once for all the names, and each is then
 * opened as sf_open_read opens dir joined with the name (dos_join),
 * found by its DOS name in that one reading. dir and names must stay as
 * they are until sf_list_close. */
struct sf_listing {
    const char *dir;
    const char *const *names;
    int count;
    int dir_fd; /* -1: not read; each name is then looked up alone */
    struct dos_found found[DOS_NAMES_MAX];
};
/* Reads the directory for count names (at most DOS_NAMES_MAX, none with
 * a '/'). Never fails: where the directory cannot be read here, each
 * name is looked up alone when it is opened, and fails as it would. */
void sf_list(struct sf_listing *l, const char *dir, const char *const *names, int count);
/* sf_open_read of dir joined with names[i]. */
FILE *sf_open_listed(const struct sf_listing *l, int i, struct sf_origin *origin);
void sf_list_close(struct sf_listing *l);

/* sf_replace of the file origin names, only while its directory holds it
 * under the same name: -1 with ESTALE when another file took its place
 * (the caller says so, naming what it was writing), ENOENT when it is
 * gone. */
int sf_replace_origin(const struct sf_origin *origin, const void *data, size_t size);
/* Writes data over the start of that very file in place (EXITINFO.BBS's
 * way), under the same condition. */
int sf_write_origin(const struct sf_origin *origin, const void *data, size_t size);

/* Creates the file named path holding data with exactly the permission
 * bits mode (the umask aside); -1 with EEXIST when the name is taken,
 * whatever it is. */
int sf_create(const char *path, const void *data, size_t size, unsigned mode);
/* Opens the file named path for appending, a file of one's own such as a
 * log: a regular file only, a symbolic link only when it is the sysop's
 * own and names a file that is there (a dangling link is never followed
 * to create the file it names). A file that is not there is created with
 * exactly the permission bits mode (the umask aside). The descriptor
 * (non-blocking, close-on-exec), or -1 with errno (ELOOP: a link refused;
 * EINVAL: not a regular file; ENOENT: a dangling link). */
int sf_open_append(const char *path, unsigned mode);
/* 0 when the existing file named path may be rewritten (found, a regular
 * file, writable by us), -1 with errno saying why not. */
int sf_check_writable(const char *path);
/* Removes the temporary files that saves of the file named path left
 * behind when they were killed: the names of its own temporary files and
 * no other. Only for a caller that holds the lock keeping every other
 * save of the file out. Returns how many were removed, -1 when the
 * directory cannot be opened. */
int sf_remove_stale_temps(const char *path);
/* The same for the file origin names, while it is still that very file:
 * for a file only this program writes while it runs (the node's drop
 * file, which the board wrote before starting it). */
int sf_remove_stale_temps_origin(const struct sf_origin *origin);
/* Opens the directory the file named path lies in, as the calls above
 * find it (the target's for the sysop's link), and puts its path into
 * dir_out and the file's name in it (as found, or as given when there is
 * none) into name_out; the descriptor, or -1 with errno. */
int sf_open_dir_of(const char *path, char *dir_out, size_t room, char *name_out, size_t name_room);

#endif
