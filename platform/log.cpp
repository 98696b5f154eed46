#include "platform/log.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/printable.h"
#include "platform/same_file.h"

enum { MSG_ROOM = 1024, NAME_SHOWN = 40, CALL_ROOM = 32 + NAME_SHOWN * CP437_UTF8_MAX };

struct log_state {
    int file_fd;              /* --log FILE, -1 when the system log is used */
    int syslog_fd;            /* connected datagram socket, -1 when not yet */
    int syslog_chosen;        /* 1 once a path was set or read from the environment */
    char syslog_path[108];    /* sun_path's room; empty: no system log */
    int stderr_mode;
    char call[CALL_ROOM];     /* "node 2, caller Ann Lee: " or empty */
    char name[LOG_NAME_MAX + 1]; /* the program's name: the syslog tag, each line's */
    log_stderr_test_fn stderr_tests[LOG_STDERR_TESTS]; /* the line's, the console's */
};

static struct log_state lg = {-1, -1, 0, "", LOG_STDERR_AUTO, "", "voxtrellan", {}};

static void close_fd(int *fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

void log_reset(void)
{
    close_fd(&lg.file_fd);
    close_fd(&lg.syslog_fd);
    lg.syslog_chosen = 0;
    lg.syslog_path[0] = '\0';
    lg.stderr_mode = LOG_STDERR_AUTO;
    lg.call[0] = '\0';
    snprintf(lg.name, sizeof lg.name, "%s", "voxtrellan");
    memset(lg.stderr_tests, 0, sizeof lg.stderr_tests);
}

void log_set_name(const char *program)
{
    /* Its first word in lower case, of the letters a syslog tag may have
     * ("VOXTRELLAN 1.1" is "voxtrellan"). */
    char name[LOG_NAME_MAX + 1];
    size_t n = 0;
    for (const char *c = program ? program : ""; *c && *c != ' ' && n < LOG_NAME_MAX; c++) {
        unsigned char ch = (unsigned char)*c;
        if (isalnum(ch) || ch == '-' || ch == '_' || ch == '.')
            name[n++] = (char)tolower(ch);
    }
    name[n] = '\0';
    if (n > 0)
        memcpy(lg.name, name, n + 1);
}

void log_use_file(int fd)
{
    close_fd(&lg.file_fd);
    lg.file_fd = fd;
}

void log_set_syslog_path(const char *path)
{
    close_fd(&lg.syslog_fd);
    lg.syslog_chosen = 1;
    snprintf(lg.syslog_path, sizeof lg.syslog_path, "%s", path ? path : "");
}

void log_set_call(int node, const char *caller)
{
    int has_caller = caller != NULL && caller[0] != '\0';
    /* The name is CP437, as the drop file has it: its letters go out as
     * UTF-8, so that none of them is a C1 control on a terminal. */
    char cut[NAME_SHOWN + 1], name[NAME_SHOWN * CP437_UTF8_MAX + 1];
    snprintf(cut, sizeof cut, "%s", has_caller ? caller : "");
    pr_cp437_to_utf8(name, sizeof name, cut);
    if (node >= 1 && has_caller)
        snprintf(lg.call, sizeof lg.call, "node %d, caller %s: ", node, name);
    else if (node >= 1)
        snprintf(lg.call, sizeof lg.call, "node %d: ", node);
    else if (has_caller)
        snprintf(lg.call, sizeof lg.call, "caller %s: ", name);
    else
        lg.call[0] = '\0';
}

int log_set_stderr(int mode)
{
    int was = lg.stderr_mode;
    lg.stderr_mode = mode;
    return was;
}

/* --- Where standard error leads --- */

void log_set_stderr_test(int which, log_stderr_test_fn test)
{
    if (which >= 0 && which < LOG_STDERR_TESTS)
        lg.stderr_tests[which] = test;
}

/* Standard error reaches the sysop unless it is the caller's own line
 * (a board that runs the door on the caller's terminal hands it all
 * three standard descriptors) or the terminal the console draws on. */
static int stderr_is_the_sysops(void)
{
    if (fcntl(2, F_GETFD) < 0)
        return 0;
    if (lg.stderr_tests[LOG_STDERR_LINE] == NULL && (same_file(2, 0) || same_file(2, 1)))
        return 0;
    for (log_stderr_test_fn leads_there : lg.stderr_tests)
        if (leads_there && leads_there(2))
            return 0;
    return 1;
}

/* --- Delivery --- */

/* One try, and only when the descriptor takes bytes now: a board that
 * stopped reading our standard error must not stall the call. */
static void write_once(int fd, const char *text, size_t n)
{
    struct pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT))
        return;
    ssize_t r = write(fd, text, n); /* a short or failed write is dropped */
    (void)r;
}

static void send_syslog(int level, const char *stamp, const char *body)
{
    if (!lg.syslog_chosen) {
        const char *env = getenv("VOXTRELLAN_SYSLOG");
        log_set_syslog_path(env ? env : "/dev/log");
    }
    if (lg.syslog_path[0] == '\0')
        return;
    char packet[MSG_ROOM + 64];
    int n = snprintf(packet, sizeof packet, "<%d>%s %s[%ld]: %s", LOG_USER | level, stamp, lg.name,
                     (long)getpid(), body);
    if (n < 0)
        return;
    size_t len = (size_t)n < sizeof packet ? (size_t)n : sizeof packet - 1;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, lg.syslog_path, strlen(lg.syslog_path));
    /* Connected once; after the log daemon restarts the old socket is
     * refused and one new connection is tried. */
    for (int attempt = 0; attempt < 2; attempt++) {
        if (lg.syslog_fd < 0) {
            lg.syslog_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (lg.syslog_fd < 0)
                return;
            if (connect(lg.syslog_fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
                close_fd(&lg.syslog_fd);
                return;
            }
        }
        if (send(lg.syslog_fd, packet, len, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return; /* the daemon is behind: this one is dropped */
        close_fd(&lg.syslog_fd);
    }
}

void log_msg(int level, const char *fmt, ...)
{
    int saved_errno = errno;
    char body[MSG_ROOM];
    size_t at = (size_t)snprintf(body, sizeof body, "%s", lg.call);
    if (at >= sizeof body)
        at = sizeof body - 1;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(body + at, sizeof body - at, fmt, ap);
    va_end(ap);
    /* Control bytes become '?': the message stays one line of text, and
     * no C1 byte in a path reaches a terminal that shows the log. */
    pr_system_text(body);

    time_t now = time(NULL);
    struct tm tm;
    char stamp[32] = "";
    if (localtime_r(&now, &tm) != NULL)
        strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);

    char line[MSG_ROOM + 96];
    if (lg.file_fd >= 0) {
        char full[32] = "";
        if (localtime_r(&now, &tm) != NULL)
            strftime(full, sizeof full, "%Y-%m-%d %H:%M:%S", &tm);
        int n = snprintf(line, sizeof line, "%s %s[%ld]: %s\n", full, lg.name, (long)getpid(),
                         body);
        if (n > 0)
            write_once(lg.file_fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    } else {
        send_syslog(level, stamp, body);
    }

    int to_stderr = lg.stderr_mode == LOG_STDERR_ON ||
                    (lg.stderr_mode == LOG_STDERR_AUTO && level != LOG_DEBUG &&
                     stderr_is_the_sysops());
    if (to_stderr) {
        int n = snprintf(line, sizeof line, "%s: %s\n", lg.name, body);
        if (n > 0)
            write_once(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    }
    errno = saved_errno;
}
