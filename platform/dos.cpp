#include "platform/dos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/text.h"

/* ---- Files by DOS name ------------------------------------------------ */

static int lower_ascii(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

/* Compares without regard to ASCII case (DOS names knew no other case). */
static int same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (lower_ascii((unsigned char)*a) != lower_ascii((unsigned char)*b))
            return 0;
    return *a == *b;
}

/* Several names may differ only in case (DOOR.SYS beside a door.sys that
 * another user put there): the choice goes by owner, not by spelling, so
 * that a name planted in a directory others can write never wins over
 * the board's own file. A file of the door's user or root comes before
 * any other, the newest of those first; byte order settles the rest, so
 * the choice never depends on the order of the directory. */
struct candidate {
    char name[NAME_MAX + 1];
    int trusted;
    struct timespec mtime;
    mode_t mode;
};

static int better(const struct candidate *a, const struct candidate *b)
{
    if (a->trusted != b->trusted)
        return a->trusted > b->trusted;
    if (a->mtime.tv_sec != b->mtime.tv_sec)
        return a->mtime.tv_sec > b->mtime.tv_sec;
    if (a->mtime.tv_nsec != b->mtime.tv_nsec)
        return a->mtime.tv_nsec > b->mtime.tv_nsec;
    return strcmp(a->name, b->name) < 0;
}

/* The ambiguity is logged once per directory and name, not at each of
 * the several look-ups a save makes. */
static char ambiguity_logged[PATH_MAX + NAME_MAX + 2];

/* The current directory as the log names it, with the directory it was
 * resolved for: a chdir since makes it resolved again. */
static struct {
    int known;
    dev_t dev;
    ino_t ino;
    char path[PATH_MAX];
} log_cwd;

void dos_reset(void)
{
    ambiguity_logged[0] = '\0';
    log_cwd.known = 0;
}

static void log_ambiguity(const char *dir, const char *base, const char *chosen, int count)
{
    char key[sizeof ambiguity_logged];
    snprintf(key, sizeof key, "%s/%s", dir, base);
    if (strcmp(key, ambiguity_logged) == 0)
        return;
    txt_copy(ambiguity_logged, sizeof ambiguity_logged, key);
    char shown[2 * PATH_MAX + 2];
    log_msg(LOG_WARNING, "%d names in %s differ only in case from %s; using %s", count,
            dos_log_path(shown, sizeof shown, dir, NULL), base, chosen);
}

/* The names of the directory read through read_fd (to its end) that
 * match each base, the best of them kept as dos_resolve_at keeps it; the
 * names are stat'ed in dir_fd. */
static int scan_names(int read_fd, int dir_fd, const char *const *bases, int count,
                      struct candidate *best, int *matches)
{
    for (int i = 0; i < count; i++)
        matches[i] = 0;
    uid_t me = geteuid();
    /* getdents64 rather than readdir: no stream to allocate and set up
     * for the one pass a look-up makes. */
    alignas(struct dirent64) char buf[2048];
    for (;;) {
        ssize_t n = getdents64(read_fd, buf, sizeof buf);
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(buf + at);
            at += e->d_reclen;
            struct stat st;
            int stated = 0;
            for (int i = 0; i < count; i++) {
                if (!same_name(e->d_name, bases[i]) || strlen(e->d_name) > NAME_MAX)
                    continue;
                if (!stated && fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    break;
                stated = 1;
                struct candidate c;
                strcpy(c.name, e->d_name);
                c.trusted = st.st_uid == me || st.st_uid == 0;
                c.mtime = st.st_mtim;
                c.mode = st.st_mode;
                if (matches[i] == 0 || better(&c, &best[i]))
                    best[i] = c;
                matches[i]++;
            }
        }
    }
}

void dos_tell_ambiguity(const char *dir_name, const char *base, const char *chosen, int count)
{
    if (count > 1)
        log_ambiguity(dir_name, base, chosen, count);
}

int dos_resolve_at(int dir_fd, const char *dir_name, const char *base, char *out, size_t out_size)
{
    if (*base == '\0' || out_size == 0)
        return 0;
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); /* an offset of its own */
    if (fd < 0)
        return 0;
    struct candidate best;
    int count = 0;
    /* A directory that cannot be read to its end gives what was read. */
    (void)scan_names(fd, dir_fd, &base, 1, &best, &count);
    close(fd);
    if (count == 0 || strlen(best.name) >= out_size)
        return 0;
    dos_tell_ambiguity(dir_name, base, best.name, count);
    strcpy(out, best.name);
    return 1;
}

int dos_resolve_names_at(int dir_fd, const char *const *bases, int count,
                         struct dos_found *found)
{
    struct candidate best[DOS_NAMES_MAX];
    int matches[DOS_NAMES_MAX];
    if (count < 0 || count > DOS_NAMES_MAX) {
        errno = EINVAL;
        return -1;
    }
    if (scan_names(dir_fd, dir_fd, bases, count, best, matches) != 0)
        return -1;
    for (int i = 0; i < count; i++) {
        found[i].matches = matches[i];
        found[i].name[0] = '\0';
        found[i].mode = 0;
        if (matches[i]) {
            strcpy(found[i].name, best[i].name);
            found[i].mode = best[i].mode;
        }
    }
    return 0;
}

int dos_resolve(const char *path, char *out, size_t out_size)
{
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    size_t dir_len = slash ? (size_t)(slash - path) + 1 : 0; /* with the '/' */

    char dir[PATH_MAX];
    if (*base == '\0' || strlen(path) >= out_size || dir_len >= sizeof dir) {
        txt_copy(out, out_size, path);
        return 0;
    }
    if (dir_len == 0) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, path, dir_len);
        dir[dir_len] = '\0';
    }
    int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char best[NAME_MAX + 1];
    int found = dir_fd >= 0 && dos_resolve_at(dir_fd, dir, base, best, sizeof best);
    if (dir_fd >= 0)
        close(dir_fd);
    if (!found || dir_len + strlen(best) >= out_size) {
        txt_copy(out, out_size, path);
        return 0;
    }
    memmove(out, path, dir_len); /* out may be path itself */
    strcpy(out + dir_len, best);
    return 1;
}

FILE *dos_fopen(const char *path, const char *mode)
{
    char found[PATH_MAX];
    if (dos_resolve(path, found, sizeof found))
        return fopen(found, mode);
    return fopen(path, mode);
}

int dos_is_directory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int dos_join(char *out, size_t out_size, const char *dir, const char *name)
{
    if (out_size == 0)
        return -1;
    size_t dl = strlen(dir);
    size_t nl = strlen(name);
    int sep = dl > 0 && dir[dl - 1] != '/' && dir[dl - 1] != '\\';
    /* name is copied first to a place past dir's end, in case out is dir. */
    size_t room = out_size - 1;
    size_t at = dl < room ? dl : room;
    size_t name_at = at + (sep && at < room ? 1 : 0);
    size_t name_n = name_at < room ? room - name_at : 0;
    if (name_n > nl)
        name_n = nl;
    memmove(out + name_at, name, name_n);
    memmove(out, dir, at);
    if (sep && at < room)
        out[at] = DOS_SEP;
    out[name_at + name_n] = '\0';
    return at == dl && name_n == nl && (!sep || name_at > at) ? 0 : -1;
}

/* ---- Environment and directories --------------------------------------- */

const char *dos_getenv(const char *name)
{
    return getenv(name);
}

char *dos_getcwd(char *out, size_t out_size)
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == NULL)
        buf[0] = '\0';
    txt_copy(out, out_size, buf);
    return out;
}

int dos_chdir(const char *dir)
{
    log_cwd.known = 0;
    return chdir(dir) == 0 ? 0 : -1;
}

/* Resolved once: a door directory removed or renamed during the call is
 * still named as the sysop knows it. */
static const char *current_for_log(void)
{
    struct stat here;
    if (stat(".", &here) != 0)
        return NULL;
    if (log_cwd.known && here.st_dev == log_cwd.dev && here.st_ino == log_cwd.ino)
        return log_cwd.path;
    log_cwd.known = 0;
    if (getcwd(log_cwd.path, sizeof log_cwd.path) == NULL || log_cwd.path[0] != '/')
        return NULL;
    log_cwd.known = 1;
    log_cwd.dev = here.st_dev;
    log_cwd.ino = here.st_ino;
    return log_cwd.path;
}

/* dir without the "./" (or ".") it starts with: "./x" is x, "." none. */
static const char *without_dot(const char *dir)
{
    while (dir[0] == '.' && (dir[1] == '/' || dir[1] == '\0')) {
        for (dir++; *dir == '/'; dir++) {
        }
    }
    return dir;
}

char *dos_log_path(char *out, size_t room, const char *dir, const char *name)
{
    if (room == 0)
        return out;
    if (dir == NULL)
        dir = "";
    char full[2 * PATH_MAX + 2];
    const char *cwd = dir[0] == '/' ? NULL : current_for_log();
    if (cwd == NULL) {
        txt_copy(full, sizeof full, dir);
    } else {
        const char *rest = without_dot(dir);
        if (rest[0] == '\0')
            txt_copy(full, sizeof full, cwd);
        else
            dos_join(full, sizeof full, cwd, rest);
    }
    if (name != NULL && name[0] != '\0')
        dos_join(full, sizeof full, full, name);
    txt_copy(out, room, full);
    return out;
}
