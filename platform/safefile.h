/* Rewriting the start of an existing file so that a crash or a full disk
 * never leaves it half written. */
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
 * link. When that cannot be done (the directory is not writable, the old
 * file cannot be read), the bytes are written over the file in place.
 * Returns 0 when the data was written, -1 when not. */
int sf_rewrite_head(const char *path, const void *data, size_t size);

#endif
