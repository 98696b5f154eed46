/* The sysop's log file (--log FILE), opened as the shared files are.
 *
 * Messages go to the file path (appended to, created 0640 whatever the
 * umask) instead of the system log; NULL goes back to the system log.
 * The file is opened as safefile.h opens the shared files: a regular
 * file only, and a symbolic link only when it is the sysop's own and
 * names a file that is there. Returns 0 when the file could be opened,
 * -1 (errno set: ELOOP a link refused, EINVAL not a regular file, ENOENT
 * a dangling link among others) when not; messages then go to the system
 * log and standard error. */
#ifndef PLATFORM_FILES_LOG_FILE_H
#define PLATFORM_FILES_LOG_FILE_H

int log_set_file(const char *path);

#endif
