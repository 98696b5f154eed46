#include "platform/files/private_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/text.h"

/* Where the private directory is made (a test's scratch directory);
 * empty for /tmp. Zeroed, not initialised: among the initialised data
 * its 4 KiB would lie between variables every call writes, a page more
 * of each call's own. */
static char root[PATH_MAX];

void pd_set_root(const char *dir)
{
    txt_copy(root, sizeof root, dir ? dir : "");
}

int pd_open(char *path_out, size_t room)
{
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/voxtrellan-%lu", root[0] ? root : "/tmp",
                 (unsigned long)geteuid()) >=
        (int)sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    txt_copy(path_out, room, path);
    int made = mkdir(path, 0700) == 0;
    if (!made && errno != EEXIST) {
        log_msg(LOG_ERR, "private directory %s cannot be made: %s", path, strerror(errno));
        return -1;
    }
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat link;
        if (err == ENOTDIR && lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
            err = ELOOP; /* O_DIRECTORY says only that it is no directory */
        log_msg(LOG_ERR, "private directory %s cannot be used: %s", path,
                err == ELOOP ? "it is a symbolic link" : strerror(err));
        errno = err;
        return -1;
    }
    /* A directory just made has what the umask left of 0700. */
    if (made && fchmod(fd, 0700) != 0) {
        /* the check below refuses it */
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 0777) != 0700) {
        log_msg(LOG_ERR,
                "private directory %s is not this user's own with mode 0700 (owner %lu, "
                "mode %04o): not used",
                path, (unsigned long)st.st_uid, (unsigned)(st.st_mode & 07777));
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}
