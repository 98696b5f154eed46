/* Network addresses as text, one spelling for each: what a connection
 * came from and what a sysop wrote in a file compare as strings.
 * An IPv4 address reaching a dual-stack socket (::ffff:127.0.0.1) is
 * written as the IPv4 address it is. */
#ifndef PLATFORM_NETADDR_H
#define PLATFORM_NETADDR_H

#include <stddef.h>

enum { NA_TEXT_MAX = 64 };

/* The address of fd's peer: "127.0.0.1", "::1", "local" for a Unix
 * socket; "" when fd is no connected socket. */
void na_peer(int fd, char *out, size_t room);
/* The one spelling of an IPv4 or IPv6 address written as text, or
 * "local"; -1 when the text is no address. */
int na_normal(const char *text, char *out, size_t room);

#endif
