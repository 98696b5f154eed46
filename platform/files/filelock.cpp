#include "platform/files/filelock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/files/private_dir.h"
#include "platform/files/safefile.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/wait_source.h"

/* What the wait looks at, for the tests. */
static int grace_ms = FL_GRACE_MS;

void fl_set_grace_ms(int ms)
{
    grace_ms = ms < 0 ? FL_GRACE_MS : ms;
}

/* The bits the lock file gets: only the door's user may open it (so only
 * the door's user can hold it), or the group too when the directory is
 * shared by a group, whose members run the door as well. */
static mode_t lock_mode(int dir_fd)
{
    struct stat dir;
    if (fstat(dir_fd, &dir) == 0 && (dir.st_mode & S_IWGRP) != 0)
        return 0660;
    return 0600;
}

/* Why a lock file found is not used, for the log. Apart from the opening,
 * so that the path's buffer is on the stack only when this is said. */
static __attribute__((noinline, cold)) void log_not_used(const char *dir, const char *lock_name,
                                                          const char *why)
{
    char shown[2 * PATH_MAX + 2];
    log_msg(LOG_ERR, "lock %s not used: %s", dos_log_path(shown, sizeof shown, dir, lock_name),
            why);
}

/* Opens the lock file, for writing, as the lock needs. A lock file that
 * others may open could be held by them; one of ours is made strict
 * again, one of another user's is refused. */
static int open_lock_file(int dir_fd, const char *dir, const char *lock_name)
{
    mode_t mode = lock_mode(dir_fd);
    int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = openat(dir_fd, lock_name, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
        if (fchmod(fd, mode) != 0) {
            /* the umask's bits stay: never looser than asked */
        }
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = openat(dir_fd, lock_name, flags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_not_used(dir, lock_name, "it is not a regular file");
        close(fd);
        errno = EINVAL;
        return -1;
    }
    if ((st.st_mode & 0777 & ~mode) != 0) {
        if (st.st_uid == geteuid() && fchmod(fd, mode) == 0)
            return fd;
        if ((st.st_mode & 0007) != 0) {
            char why[80];
            snprintf(why, sizeof why, "every user may open it (mode %04o), and could hold it",
                     (unsigned)(st.st_mode & 07777));
            log_not_used(dir, lock_name, why);
            close(fd);
            errno = EPERM;
            return -1;
        }
    }
    return fd;
}

/* What was last said at start-up about a lock kept in the private
 * directory, so that it is said once, not at every save. */
static char private_noted[PATH_MAX + NAME_MAX + 2];

/* The lock where none can be made beside the guarded file: in the user's
 * private directory, named for the guarded file's directory (its device
 * and inode, which no rename of the file changes) and the lock's name,
 * so that every process of the user that guards a file there with that
 * lock takes the same one. where holds the lock file's path beside, and
 * gets the path of the one taken; why is the error beside. Apart from
 * open_lock, whose every call would otherwise hold its buffers. */
static __attribute__((noinline)) int open_private_lock(int dir_fd, const char *lock_name, int why, char *where,
                             size_t room)
{
    struct stat dir;
    if (fstat(dir_fd, &dir) != 0)
        return -1;
    char private_dir[PATH_MAX], name[NAME_MAX + 1];
    if (snprintf(name, sizeof name, "%s-%llu-%llu", lock_name, (unsigned long long)dir.st_dev,
                 (unsigned long long)dir.st_ino) >= (int)sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int private_fd = pd_open(private_dir, sizeof private_dir);
    if (private_fd < 0)
        return -1;
    char beside[PATH_MAX + NAME_MAX + 2];
    txt_copy(beside, sizeof beside, where);
    dos_log_path(where, room, private_dir, name);
    int fd = open_lock_file(private_fd, private_dir, name);
    int err = errno;
    close(private_fd);
    if (fd >= 0 && strcmp(private_noted, where) != 0) {
        txt_copy(private_noted, sizeof private_noted, where);
        log_msg(LOG_NOTICE, "lock %s cannot be made (%s): taken as %s, which only this user's "
                            "processes share",
                beside, strerror(why), where);
    }
    errno = err;
    return fd;
}

/* The lock's descriptor: the lock file beside the guarded file, or where
 * that cannot be made or opened (a directory the door may not write, a
 * lock file of another user's), the one in the private directory. Never
 * the guarded file itself: any user who may read it could hold a lock on
 * it. Where the guarded file's directory cannot be opened, where names
 * the guarded file and the failure is logged here: -2; any other failure
 * is -1, for the caller to log. */
static int open_lock(const char *path, const char *lock_name, char *where, size_t room)
{
    char dir[PATH_MAX];
    int dir_fd = sf_open_dir_of(path, dir, sizeof dir, nullptr, 0);
    if (dir_fd < 0) {
        int err = errno;
        dos_log_path(where, room, path, NULL);
        log_msg(LOG_ERR, "lock %s for %s not taken: %s", lock_name, where,
                err == ELOOP ? "it is a symbolic link that is not the sysop's own"
                             : err == ENOENT ? "its directory is not there"
                                             : strerror(err));
        errno = err;
        return -2;
    }
    dos_log_path(where, room, dir, lock_name);
    int fd = open_lock_file(dir_fd, dir, lock_name);
    int err = errno;
    if (fd < 0 && (err == EACCES || err == EROFS)) {
        fd = open_private_lock(dir_fd, lock_name, err, where, room);
        err = errno;
    }
    close(dir_fd);
    if (fd < 0)
        errno = err;
    return fd;
}

/* --- The wait --- */

static long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* Why the call should end now: a signal (EINTR), the carrier gone
 * (ECONNRESET), or nothing (0). */
static int end_asked(void)
{
    if (sig_pending())
        return EINTR;
    if (line_is_open() && !(line_status(0) & LINE_ST_CARRIER))
        return ECONNRESET;
    return 0;
}

static void on_tick(int signo)
{
    (void)signo; /* only to end the blocking lock call with EINTR */
}

/* The blocking lock call wakes the moment the holder lets go; a timer
 * interrupts it every tick so that a signal or a hang-up is seen even
 * while it waits (a signal that came just before the call would
 * otherwise wait for the holder). */
enum { TICK_MS = 50 };

/* The timer and SIGALRM's action as they were before the wait. */
struct ticking {
    struct sigaction old_action;
    struct itimerval old_timer;
};

static void start_ticking(struct ticking *saved)
{
    struct sigaction tick;
    memset(&tick, 0, sizeof tick);
    tick.sa_handler = on_tick;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = 0; /* no SA_RESTART */
    sigaction(SIGALRM, &tick, &saved->old_action);
    struct itimerval every = {{0, TICK_MS * 1000}, {0, TICK_MS * 1000}};
    setitimer(ITIMER_REAL, &every, &saved->old_timer);
}

static void stop_ticking(const struct ticking *saved)
{
    struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, NULL);
    sigaction(SIGALRM, &saved->old_action, NULL);
    setitimer(ITIMER_REAL, &saved->old_timer, NULL);
}

static int wait_for_lock(int fd, struct flock *fl)
{
    /* The first end asked (at the start or during the wait) and when the
     * holder's grace runs out from it: a hang-up a moment after the
     * caller left must not cost the save the grace the save on the way
     * out gets. */
    int ending = end_asked();
    long deadline = now_ms() + grace_ms;

    struct ticking saved;
    start_ticking(&saved);
    int rc = -1, err = 0;
    for (;;) {
        if (ending == 0 && (ending = end_asked()) != 0)
            deadline = now_ms() + grace_ms;
        if (ending != 0 && now_ms() >= deadline) {
            err = ending;
            break;
        }
        if (fcntl(fd, F_OFD_SETLKW, fl) == 0) {
            rc = 0;
            break;
        }
        if (errno != EINTR) {
            err = errno;
            break;
        }
        /* Each tick the node socket is served (an attached sysop's screen,
         * `nodes`), with the timer off: the sysop's keys may end the call
         * from inside, and the program must not go on with it. */
        stop_ticking(&saved);
        wt_side_serve();
        start_ticking(&saved);
    }
    stop_ticking(&saved);
    errno = err;
    return rc;
}

const char *fl_why_not(int err)
{
    static char why[160];
    switch (err) {
    case EINTR:
        snprintf(why, sizeof why,
                 "a signal asked the door to end and another program still held "
                 "the lock %.1f s "
                 "later",
                 grace_ms / 1000.0);
        return why;
    case ECONNRESET:
        snprintf(why, sizeof why,
                 "the caller hung up and another program still held the lock %.1f "
                 "s later",
                 grace_ms / 1000.0);
        return why;
    default:
        return strerror(err);
    }
}

/* The lock file the last lock took or tried, for the callers' messages. */
static char last_path[PATH_MAX + NAME_MAX + 2];

const char *fl_last_lock_path(void)
{
    return last_path;
}

static int lock(const char *path, const char *lock_name, int wait)
{
    const char *where = last_path;
    int fd = open_lock(path, lock_name, last_path, sizeof last_path);
    if (fd < 0) {
        if (fd == -1)
            log_msg(LOG_ERR, "lock %s not taken: %s", where, strerror(errno));
        return -1;
    }
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET; /* the whole file */
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return fd;
    int err = errno;
    if ((err == EAGAIN || err == EACCES) && wait) {
        if (wait_for_lock(fd, &fl) == 0)
            return fd;
        err = errno;
    }
    if (wait || (err != EAGAIN && err != EACCES))
        log_msg(LOG_ERR, "lock %s not taken: %s", where, fl_why_not(err));
    close(fd);
    errno = err;
    return -1;
}

int fl_lock_beside(const char *path, const char *lock_name)
{
    return lock(path, lock_name, 1);
}

int fl_try_lock_beside(const char *path, const char *lock_name)
{
    return lock(path, lock_name, 0);
}

void fl_unlock(int handle)
{
    if (handle < 0)
        return;
    close(handle); /* the lock belongs to the descriptor and goes with it */
}
