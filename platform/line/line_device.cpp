/* Whether a terminal is the caller's line: the sysop console never draws
 * on the device the caller reads, whatever road leads there (standard I/O,
 * an inherited descriptor, /dev/tty, a serial device by name).
 *
 * Two descriptors are the same terminal when their devices are: for a
 * terminal the real device number, which TIOCGDEV gives (an open of
 * /dev/tty reports /dev/tty's own number to fstat, not the terminal's),
 * else the file's device and inode.
 */
#include "platform/line/line.h"

#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/same_file.h"

struct dev_id {
    int known;
    dev_t dev, rdev, real_rdev; /* real_rdev: the terminal behind /dev/tty */
    ino_t ino;
    int is_chr;
    int controlling;            /* this process's controlling terminal */
};

static int is_controlling(int fd)
{
    if (!isatty(fd))
        return 0;
    pid_t sid = tcgetsid(fd);
    return sid != (pid_t)-1 && sid == getsid(0);
}

/* What a stat result says of a device; NULL: nothing is known. */
static struct dev_id id_of_stat(const struct stat *st)
{
    struct dev_id id;
    memset(&id, 0, sizeof id);
    if (st == NULL)
        return id;
    id.known = 1;
    id.dev = st->st_dev;
    id.ino = st->st_ino;
    id.rdev = id.real_rdev = st->st_rdev;
    id.is_chr = S_ISCHR(st->st_mode);
    return id;
}

static struct dev_id id_of_fd(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return id_of_stat(NULL);
    struct dev_id id = id_of_stat(&st);
#ifdef TIOCGDEV
    unsigned int real = 0;
    if (id.is_chr && ioctl(fd, TIOCGDEV, &real) == 0)
        id.real_rdev = makedev(major(real), minor(real));
#endif
    id.controlling = is_controlling(fd);
    return id;
}

static struct dev_id id_of_path(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return id_of_stat(NULL);
    struct dev_id id = id_of_stat(&st);
    /* /dev/tty by name is whatever terminal controls this process */
    id.controlling = id.is_chr && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
    return id;
}

static int same_device(const struct dev_id *a, const struct dev_id *b)
{
    if (!a->known || !b->known)
        return 0;
    if (a->controlling && b->controlling)
        return 1;
    if (a->is_chr && b->is_chr)
        return a->real_rdev == b->real_rdev || a->rdev == b->rdev;
    return a->dev == b->dev && a->ino == b->ino;
}

/* The descriptor number of "fd:N" or "telnet:N"; -1 when the mode has none. */
static int mode_fd(const char *mode)
{
    const char *colon = strchr(mode, ':');
    if (!colon)
        return -1;
    size_t len = (size_t)(colon - mode);
    if (!((len == 2 && strncmp(mode, "fd", 2) == 0) || (len == 6 && strncmp(mode, "telnet", 6) == 0)))
        return -1;
    long n = 0;
    const char *p = colon + 1;
    if (*p == '\0')
        return -1;
    for (; *p; p++) {
        if (*p < '0' || *p > '9' || n > 65535)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n <= 65535 ? (int)n : -1;
}

int line_is_callers_device(int fd, const char *mode)
{
    if (!mode)
        return 0;
    struct dev_id term = id_of_fd(fd);
    if (!term.known)
        return 0;
    if (strcmp(mode, "stdio") == 0) {
        struct dev_id in = id_of_fd(0), out = id_of_fd(1);
        return same_device(&term, &in) || same_device(&term, &out);
    }
    int n = mode_fd(mode);
    if (n >= 0) {
        struct dev_id line = id_of_fd(n);
        return same_device(&term, &line);
    }
    if (strncmp(mode, "serial:", 7) == 0) {
        struct dev_id line = id_of_path(mode + 7);
        return same_device(&term, &line);
    }
    /* connect: makes a socket of its own; memory is no device */
    return 0;
}

int line_leads_to(int fd)
{
    const char *mode = line_mode();
    if (strcmp(mode, "stdio") == 0 && (same_file(fd, 0) || same_file(fd, 1)))
        return 1;
    if (same_file(fd, line_poll_fd()) || same_file(fd, mode_fd(mode)))
        return 1;
    /* any other road to the caller's device: a serial line named by its
     * path, a terminal behind /dev/tty */
    return line_is_callers_device(fd, mode);
}

static int could_carry_someone(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    return isatty(fd) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode);
}

int line_stdio_is_interactive(void)
{
    return could_carry_someone(0) && could_carry_someone(1);
}
