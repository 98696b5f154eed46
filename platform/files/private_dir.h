/* A directory in which only the door's user can make files, for what must
 * not lie where another user could put a file of their own first:
 * /tmp/voxtrellan-UID.
 *
 * Its place follows from the user alone, never from the environment, so
 * that every process of the user finds the same one whatever a board's
 * script or a shell has set ($TMPDIR, $XDG_RUNTIME_DIR). It is made with
 * mode 0700 when missing, and used only while it is a directory, not a
 * symbolic link, that the user owns with mode 0700: whatever else stands
 * under its name (another user's directory made first, a link, a file) is
 * refused and logged. It is checked on the opened descriptor and files
 * are made through that descriptor, so that a rename of the name after
 * the check changes nothing.
 */
#ifndef PLATFORM_PRIVATE_DIR_H
#define PLATFORM_PRIVATE_DIR_H

#include <stddef.h>

/* Opens the user's private directory, making it when there is none, and
 * puts its path into path_out; the descriptor, or -1 with errno (EPERM:
 * not the user's own or open to others; ELOOP: a link; ENOTDIR). */
int pd_open(char *path_out, size_t room);

/* Tests: the directory the private one is made in, instead of /tmp; NULL
 * restores /tmp. */
void pd_set_root(const char *root);

#endif
