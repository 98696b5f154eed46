/* The door server's node table: each call takes a node number of its own
 * from one lock file that all its calls share.
 *
 * Node n is taken while an open file description write-locks byte n of
 * the file (fcntl F_OFD_SETLK). Such a lock belongs to the description,
 * not to a file the process might leave behind: when the process ends,
 * however it ends (SIGKILL included), the kernel closes the description
 * and the node is free again. Nothing is written into the file, so there
 * is nothing to clean up or to get wrong after a crash. The descriptor is
 * closed on exec, so a program the call starts (the sysop's shell) never
 * holds a node.
 *
 * The file is created 0600 for the user the calls run as; a path that is
 * a symbolic link or anything but a regular file is refused.
 */
#ifndef PLATFORM_NODE_TABLE_H
#define PLATFORM_NODE_TABLE_H

/* Takes the lowest free node from 1 to count in the table path: the node,
 * 0 when every one is taken, -1 (errno set) when the table cannot be
 * used. The node is held until nt_release or the end of the program. */
int nt_take(const char *path, int count);
/* Gives the node back (tests; a call's end gives it back by itself). */
void nt_release(void);
/* 1 when some process holds node n of the table path, 0 when not, -1
 * when the table cannot be read. */
int nt_is_taken(const char *path, int node);

#endif
