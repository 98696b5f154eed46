/* Network addresses as text (netaddr.h). */
#include "platform/line/netaddr.h"
#include "platform/text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

/* An IPv6 address, or the IPv4 address mapped into it, as text. */
static void v6_text(const struct in6_addr *a, char *out, size_t room)
{
    char text[INET6_ADDRSTRLEN];
    if (IN6_IS_ADDR_V4MAPPED(a))
        inet_ntop(AF_INET, &a->s6_addr[12], text, sizeof text);
    else
        inet_ntop(AF_INET6, a, text, sizeof text);
    txt_copy(out, room, text);
}

void na_peer(int fd, char *out, size_t room)
{
    struct sockaddr_storage ss;
    socklen_t len = sizeof ss;
    // The text is emptied before anything can fail, so a failed getpeername or another address
    // family leaves "". With room 0 nothing is stored here.
    if (room > 0)
        out[0] = '\0';
    if (getpeername(fd, (struct sockaddr *)&ss, &len) != 0)
        return;
    char text[INET6_ADDRSTRLEN];
    if (ss.ss_family == AF_INET) {
        inet_ntop(AF_INET, &((struct sockaddr_in *)&ss)->sin_addr, text, sizeof text);
        txt_copy(out, room, text);
    } else if (ss.ss_family == AF_INET6) {
        v6_text(&((struct sockaddr_in6 *)&ss)->sin6_addr, out, room);
    } else if (ss.ss_family == AF_UNIX) {
        snprintf(out, room, "local");
    }
}

int na_normal(const char *text, char *out, size_t room)
{
    struct in_addr v4;
    struct in6_addr v6;
    if (strcmp(text, "local") == 0) {
        snprintf(out, room, "local");
        return 0;
    }
    // Parsing and printing again is what makes the spelling one: 0:0:0:0:0:0:0:1 comes out as ::1.
    if (inet_pton(AF_INET, text, &v4) == 1) {
        char t[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &v4, t, sizeof t);
        txt_copy(out, room, t);
        return 0;
    }
    if (inet_pton(AF_INET6, text, &v6) == 1) {
        v6_text(&v6, out, room);
        return 0;
    }
    // Here out has not been touched, so the caller must look at the result before using it.
    return -1;
}
