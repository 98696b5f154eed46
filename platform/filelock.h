/* An exclusive lock that several programs sharing one file take around a
 * read, change and rewrite of it.
 *
 * The lock is not taken on the shared file itself: that file is replaced
 * by a rename when it is saved, and a lock on it would stay behind on the
 * old, unlinked inode while the next program locks the new one. It lives
 * instead on a small lock file of its own in the same directory, which is
 * never replaced; where that file cannot be made or opened, on the
 * directory itself. */
#ifndef PLATFORM_FILELOCK_H
#define PLATFORM_FILELOCK_H

/* Takes the exclusive lock lock_name that guards the file path: the lock
 * file lies in the directory of path as found by its DOS name (the
 * target's directory when path is a symbolic link) and is created when
 * there is none. Waits while another program holds it. Returns a handle
 * for fl_unlock, or -1 when no lock could be taken. */
int fl_lock_beside(const char *path, const char *lock_name);
/* The same without waiting: -1 at once when another holds the lock. */
int fl_try_lock_beside(const char *path, const char *lock_name);
/* Gives the lock back; -1 is accepted and does nothing. */
void fl_unlock(int handle);

#endif
