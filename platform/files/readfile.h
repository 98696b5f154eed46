/* Reading a file that comes from outside and must be a plain file: a
 * name that turns out to be a directory, a FIFO, a device or a socket, or
 * a symbolic link that goes round in a loop, is refused with a reason,
 * never opened in a way that could wait (a FIFO with no writer would
 * block an ordinary open for ever) or read without end (a device).
 *
 * A symbolic link is followed by the rule of platform/files/safefile.h only: when
 * it is the sysop's own (the door's user's or root's, in a directory of
 * theirs that nobody else may write). Any other link is refused, so that
 * one planted by another user cannot make us read out a file only we may
 * read. */
#ifndef PLATFORM_READFILE_H
#define PLATFORM_READFILE_H

#include <stddef.h>

struct rf_result {
    size_t got;        /* bytes read into the buffer (at most its room) */
    long long size;    /* the file's whole size */
    const char *why;   /* on failure: what was wrong, as a short phrase */
};

/* Reads up to room bytes of the regular file path into buf. Returns 0 and
 * fills got and size, or -1 with why set ("no such file", "a directory,
 * not a file", "a FIFO, not a file", "permission denied", "a loop of
 * symbolic links", "a symbolic link that is not the sysop's own", ...).
 * The refusal of a link is logged as well. */
int rf_read(const char *path, void *buf, size_t room, struct rf_result *out);

#endif
