/* The points where a test changes what the node socket does (as
 * platform/seams.h does for the platform): the shipped program sets none,
 * and only the socket's files and test code include this header. */
#ifndef ATTACH_NODE_SOCKET_SEAMS_H
#define ATTACH_NODE_SOCKET_SEAMS_H

/* Switched on by default; tests of the rest of the program switch it off. */
void ns_set_enabled(int on);
/* How long a client may stall or stay silent (NS_STALL_MS; 0 restores it):
 * tests shorten it. */
void ns_set_patience(int ms);

#endif
