/* Rewriting files so that a crash, a kill or a full disk at any instant
 * leaves either the old contents or the new, never half of each. */
#ifndef PLATFORM_SAFEFILE_H
#define PLATFORM_SAFEFILE_H

#include <stddef.h>

/* Replaces the first size bytes of the existing file named path (found
 * by its DOS name, without regard to case) with data; bytes past size are
 * kept. Never creates the file: returns -1 when there is none.
 *
 * The new contents go to a temporary file in the directory of the real
 * file (the target, when path is a symbolic link), are flushed to disk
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

/* --- For tests: failures injected into the steps of a save --- */

enum sf_step {
    SF_CREATE, /* making the temporary file (or opening the file in place) */
    SF_WRITE,  /* one write call */
    SF_SYNC,   /* flushing the file to disk */
    SF_CLOSE,  /* closing it */
    SF_RENAME, /* the temporary file over the real one */
};
/* Called before every step. Returning an errno value makes the step fail
 * with it; 0 lets it run. For SF_WRITE, size points at the bytes the call
 * would write and the hook may lower it (to at least 1) to make the write
 * a short one; it is NULL for the other steps. */
typedef int (*sf_fault_fn)(enum sf_step step, size_t *size);
/* NULL (the default) lets every step run. */
void sf_set_fault_hook(sf_fault_fn hook);

#endif
