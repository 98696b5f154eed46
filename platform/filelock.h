/* An exclusive lock that several programs sharing one file take around a
 * read, change and rewrite of it.
 *
 * Only the door's user (and the directory's group, when the directory is
 * shared by a group) can hold it: the lock file is created 0600 (0660)
 * and the lock is an open file description write lock, which needs the
 * file open for writing. Another user who could lock a file anyone may
 * read would otherwise stop every node. A lock file anyone may open that
 * is not the door's own is not used.
 *
 * The lock is not taken on the shared file itself: that file is replaced
 * by a rename when it is saved, and a lock on it would stay behind on the
 * old, unlinked inode while the next program locks the new one. It lives
 * instead on a small lock file of its own in the same directory, which is
 * never replaced; where that file cannot be made (a directory the door
 * may not write, where the file is rewritten in place, not replaced), on
 * the file itself.
 *
 * The wait for a lock another holds never outlasts the call by much: once
 * a signal asks the program to end or the caller hangs up, whether before
 * the wait began (the save on the way out) or during it, the holder gets
 * FL_GRACE_MS from that moment to let go (it normally does within
 * milliseconds); then the wait ends with errno EINTR (a signal) or
 * ECONNRESET (the hang-up). Every lock not taken is logged. */
#ifndef PLATFORM_FILELOCK_H
#define PLATFORM_FILELOCK_H

/* Takes the exclusive lock lock_name that guards the file path: the lock
 * file lies in the directory of path as the safe file calls find it (the
 * target's directory when path is the sysop's symbolic link) and is
 * created when there is none. Waits while another program holds it, as
 * above. Returns a handle for fl_unlock, or -1 (errno set) when no lock
 * could be taken. */
int fl_lock_beside(const char *path, const char *lock_name);
/* The same without waiting: -1 at once when another holds the lock. */
int fl_try_lock_beside(const char *path, const char *lock_name);
/* Gives the lock back; -1 is accepted and does nothing. */
void fl_unlock(int handle);

/* Why a lock was not taken, for the log: the errno of a failed
 * fl_lock_beside in words (the end that cut the wait short, with the
 * grace the holder had). */
const char *fl_why_not(int err);

enum { FL_GRACE_MS = 2000 };
/* Tests shorten the grace; a negative value restores it. */
void fl_set_grace_ms(int ms);

#endif
