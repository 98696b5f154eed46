/* The connect driver: the door connects to a TCP port the board listens
 * on (connect:HOST:PORT, HOST possibly an IPv6 address in brackets) or
 * to a Unix socket (connect:PATH, a path has a '/'). */
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/line/line_driver.h"
#include "platform/line/line_fdio.h"

/* A path (it has a '/') or HOST:PORT, PORT 1 to 65535. */
static int valid_connect(const char *arg)
{
    if (arg[0] == '\0')
        return 0;
    // Strictly shorter than sun_path, which leaves room for the closing NUL.
    if (strchr(arg, '/'))
        return strlen(arg) < sizeof(sockaddr_un::sun_path);
    // The last colon divides host and port, since an IPv6 address has colons of its own, as in
    // [::1]:23.
    const char *colon = strrchr(arg, ':');
    if (!colon || colon == arg || colon[1] == '\0')
        return 0;
    if (arg[0] == '[' && colon[-1] != ']')
        return 0;
    // Refuses empty brackets: in []:23 the colon stands at index 2.
    if (arg[0] == '[' && colon - arg < 3)
        return 0;
    long port = 0;
    for (const char *p = colon + 1; *p; p++) {
        // The size is checked before each further digit, so port never passes 655359 and can't
        // overflow however long the text is.
        if (*p < '0' || *p > '9' || port > 65535)
            return 0;
        port = port * 10 + (*p - '0');
    }
    return port >= 1 && port <= 65535;
}

static int connect_unix(const char *path)
{
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // Keeps the strcpy below within sun_path, whatever the caller has checked.
    if (strlen(path) >= sizeof sa.sun_path)
        return -1;
    strcpy(sa.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int connect_tcp(const char *arg)
{
    char host[256];
    const char *colon = strrchr(arg, ':');
    if (!colon)
        return -1;
    size_t len = (size_t)(colon - arg);
    const char *start = arg;
    // The brackets are not part of the address getaddrinfo takes: [::1] has length 5 and becomes
    // ::1 with length 3.
    if (len >= 2 && arg[0] == '[' && colon[-1] == ']') {
        start++;
        len -= 2;
    }
    if (len == 0 || len >= sizeof host)
        return -1;
    memcpy(host, start, len);
    host[len] = '\0';

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = NULL;
    if (getaddrinfo(host, colon + 1, &hints, &list) != 0)
        return -1;
    int fd = -1;
    // Tries the addresses in the order given and keeps the first that connects, so a host with an
    // unreachable IPv6 address can still be reached by IPv4.
    for (struct addrinfo *ai = list; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        close(fd);
        // Marks the closed descriptor as gone, so that -1 is returned when the last address fails
        // too.
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

static int connect_open(const char *arg)
{
    // The same test for a '/' as in valid_connect, so an argument is opened as the kind it was
    // checked as.
    int fd = strchr(arg, '/') ? connect_unix(arg) : connect_tcp(arg);
    if (fd < 0)
        return -1;
    // A socket carries both directions, so the one descriptor is given for reading and for
    // writing.
    line_fdio_attach(fd, fd, 1);
    return 0;
}

const struct line_driver line_connect_driver =
    line_fdio_driver("connect", valid_connect, connect_open, line_ends_always_bare);
