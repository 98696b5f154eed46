/* Where the node sockets are, and which directory of them is trusted.
 *
 * Every call of a door directory listens on ID.sock in the directory
 * NW_DIR inside the door directory (the one that holds the poll file).
 * Whoever gets a socket of their own into that directory gets the sysop's
 * keys and shows the sysop a screen of their making, so both sides take
 * it only from the door's user:
 *
 * - it is a real directory (never a symbolic link), owned by the door's
 *   user, and neither its group nor others may write it;
 * - the door's user is the effective user running the code, for the call
 *   and for the sysop's commands alike. Root running a command has no
 *   door of its own: for root the door's user is also the owner of the
 *   door directory, who holds the poll and the node directories already
 *   (a group-shared door directory lets another user make the node
 *   directory first, but never make it the owner's);
 * - it is opened once, as a descriptor, and every socket in it is reached
 *   through that descriptor ("/proc/self/fd/N/ID.sock"), never by its path
 *   again: a name swapped for a link meanwhile leads nowhere else.
 *
 * The sockets themselves are 0600, and the call checks each peer's
 * credentials as well (node_socket.h).
 */
#ifndef PLATFORM_NODE_DIR_H
#define PLATFORM_NODE_DIR_H

#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>

#define NW_DIR ".voxtrellan-nodes"
#define NW_SUFFIX ".sock"

/* Opens the node directory of door_dir (NULL: the current directory) as a
 * directory descriptor, when it is one the door's user may trust (above).
 * With create it is made (mode 0700) when missing, and narrowed to 0700
 * when others may read it; it must then be this user's own, root's too.
 * Returns -1 with errno set when it is missing (ENOENT) or cannot be used;
 * why (room bytes) then says why in words ("belongs to user 65534"). */
int nw_open_dir(const char *door_dir, int create, char *why, size_t room);

/* The address of socket name through dir_fd, a node directory open by
 * nw_open_dir; -1 when the name does not fit in an address. */
int nw_address(int dir_fd, const char *name, struct sockaddr_un *addr, socklen_t *addr_len);

/* The node directory's path for door_dir (NULL: the current directory),
 * into out, for messages; "" when it cannot be made. */
void nw_dir_path(const char *door_dir, char *out, size_t room);

#endif
