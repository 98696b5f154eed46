/* The sysop's log: what went wrong where nobody on the line could see it.
 *
 * Every message goes to one place chosen at start: the system log (the
 * journal on today's systems, through the /dev/log socket) by default, or
 * a file named with --log FILE. It also goes to standard error when that
 * is not the caller's line (nor the sysop console's terminal while the
 * console draws there), so a board that keeps the door's standard error
 * sees it too.
 *
 * Logging never affects the call: nothing here blocks, a message that
 * cannot be delivered is dropped, and errno is kept as it was. Control
 * bytes in a message (a caller's name may carry escapes), C1 controls
 * among them, are written as '?' (platform/printable.h), so that no
 * message can forge a line of the log or reach a terminal raw; the
 * caller's name (CP437) is written as UTF-8.
 *
 * Use:  log_msg(LOG_ERR, "poll not saved: %s: %s", path, strerror(err));
 * Levels are syslog's (LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_INFO,
 * LOG_DEBUG). LOG_DEBUG is for the figures of a normal call (how long a
 * save took): it goes to the log only, never to standard error, where a
 * board would show it as a fault. Each message is one line; it is prefixed with the node and the caller once
 * log_set_call has named them.
 */
#ifndef PLATFORM_LOG_H
#define PLATFORM_LOG_H

#include <syslog.h> /* the LOG_ level names only */

/* One message, printf-style, without a trailing newline. */
void log_msg(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Messages go to the file open on fd (appended to) instead of the system
 * log, which takes it over; -1 goes back to the system log. The file
 * is named by the sysop and opened as the shared files are
 * (platform/files/log_file.h). */
void log_use_file(int fd);

/* The program the messages are from: the first word of program in lower
 * case (letters, digits, '-', '_' and '.'), the tag of the system log's
 * messages and the name on each line of the file and of standard error.
 * "voxtrellan" until set; a name with none of those letters changes
 * nothing. */
enum { LOG_NAME_MAX = 32 };
void log_set_name(const char *program);

/* The socket of the system log: "/dev/log" unless the environment's
 * VOXTRELLAN_SYSLOG names another (empty: no system log). Tests set their
 * own socket here; NULL turns the system log off. */
void log_set_syslog_path(const char *path);

/* Names the call in every later message ("node 2, caller Ann Lee: ...").
 * caller is CP437, as drop files hold it; its first 40 characters are
 * shown. node < 1 and a NULL or empty caller leave that part out. */
void log_set_call(int node, const char *caller);

/* Standard error: LOG_STDERR_AUTO (the default) writes there when it is
 * not the caller's line or the console's terminal; tests force it off or
 * on. */
enum { LOG_STDERR_AUTO = 0, LOG_STDERR_OFF = 1, LOG_STDERR_ON = 2 };
int log_set_stderr(int mode); /* returns the mode it had */

/* Where standard error may lead that the log cannot see for itself: the
 * caller's line and the console's terminal each name a test when they are
 * chosen or started (1: descriptor fd leads there). Until the line names
 * its own, standard error that is standard input or output is taken for
 * the caller's. log_reset forgets them. */
enum { LOG_STDERR_LINE = 0, LOG_STDERR_CONSOLE = 1, LOG_STDERR_TESTS = 2 };
typedef int (*log_stderr_test_fn)(int fd);
void log_set_stderr_test(int which, log_stderr_test_fn test);

/* Back to the defaults: system log, no call named, standard error by
 * itself, the name "voxtrellan"; any open file or socket closed (tests). */
void log_reset(void);

#endif
