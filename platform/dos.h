/* What the door kit got from DOS: files by DOS name, paths, the
 * environment and the current directory. The program's exit and the
 * command interpreter are program/dos_program.h. */
#ifndef PLATFORM_DOS_H
#define PLATFORM_DOS_H

#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

/* Finds an existing file whose name matches the last component of path
 * without regard to case (a board may write DOOR.SYS or door.sys). When
 * several match, a file of the door's own user or of root comes before
 * any other, the newest of them first (never the spelling: a name another
 * user planted beside the board's file must not win); the ambiguity is
 * logged. Writes the name found into out and returns 1; returns 0 (out
 * holds path) when there is none. */
int dos_resolve(const char *path, char *out, size_t out_size);
/* The same within the open directory dir_fd (named dir_name in the log):
 * the name found, without a directory, into out. */
int dos_resolve_at(int dir_fd, const char *dir_name, const char *base, char *out, size_t out_size);
/* What one reading of a directory found for a name: the name
 * dos_resolve_at would choose, its type and mode (not followed), and how
 * many names matched (0: none). */
struct dos_found {
    char name[NAME_MAX + 1];
    mode_t mode;
    int matches;
};
enum { DOS_NAMES_MAX = 8 };
/* dos_resolve_at for up to DOS_NAMES_MAX names at once, in one reading
 * of dir_fd (from where its offset is, to the end): for a file that may
 * be under one of several names, so that the directory is not read anew
 * for each. Nothing is logged (dos_tell_ambiguity, for the names the
 * caller then uses). 0, or -1 with errno when the directory cannot be
 * read. */
int dos_resolve_names_at(int dir_fd, const char *const *bases, int count, struct dos_found *found);
/* Logs, once per directory and name, that count names (more than one)
 * differ only in case from base, and which was chosen. */
void dos_tell_ambiguity(const char *dir_name, const char *base, const char *chosen, int count);
/* Forgets which ambiguities were logged already and the current
 * directory the log names (tests). */
void dos_reset(void);
/* fopen of dos_resolve(path); "w" modes create the name as given when no
 * file matches. */
FILE *dos_fopen(const char *path, const char *mode);

/* 1 when path names a directory (links followed), else 0. */
int dos_is_directory(const char *path);

/* The native path separator and joining: dir + name, with a '/' between
 * unless dir is empty or ends in '/' or '\'. Cut to out_size - 1; returns
 * 0 when the whole path fitted, -1 when it was cut. */
enum { DOS_SEP = '/' };
int dos_join(char *out, size_t out_size, const char *dir, const char *name);

const char *dos_getenv(const char *name);
/* The current directory into out (cut); returns out. */
char *dos_getcwd(char *out, size_t out_size);
int dos_chdir(const char *dir);
/* A file as the log names it, so that the sysop can find it whatever
 * directory the door runs in: dir and name joined (name NULL or empty:
 * dir alone), a relative dir put under the current directory and "./"
 * at its start dropped. Only the text changes: files are still opened by
 * the paths as given. The current directory is resolved once, when a
 * message first needs it, and again only once the program is in another
 * directory; where it cannot be had, the path stays as given. Cut to
 * room; returns out. */
char *dos_log_path(char *out, size_t room, const char *dir, const char *name);

#endif
