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
 * The lock is never taken on the shared file itself: that file is
 * replaced by a rename when it is saved, and a lock on it would stay
 * behind on the old, unlinked inode while the next program locks the new
 * one; and any user who may read the file could hold a read lock on it
 * for ever. It lives instead on a small lock file of its own in the same
 * directory, which is never replaced. Where that file cannot be made or
 * opened (a directory the door may not write, a lock file of another
 * user's), the lock file lies in the user's private directory
 * (platform/files/private_dir.h), named for the shared file's directory by its
 * device and inode and for the lock: every program of the same user
 * takes the same lock there, programs of other users cannot reach it,
 * and so do not share it either. The first such lock of a program is
 * logged, with its path.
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
/* The path of the lock file the last fl_lock_beside or fl_try_lock_beside
 * took or tried ("" before the first), as messages name it. */
const char *fl_last_lock_path(void);

/* Why a lock was not taken, for the log: the errno of a failed
 * fl_lock_beside in words (the end that cut the wait short, with the
 * grace the holder had). */
const char *fl_why_not(int err);

enum { FL_GRACE_MS = 2000 };

#endif
