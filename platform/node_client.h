/* The sysop's side of the node sockets (node_wire.h): the calls running in
 * a door directory, and attaching this terminal to one of them. */
#ifndef PLATFORM_NODE_CLIENT_H
#define PLATFORM_NODE_CLIENT_H

#include "platform/node_wire.h"

enum { NC_ANSWER_MS = 2000 };

struct nc_node {
    struct nw_info info; /* as the call gave it; only the id when it did not answer */
    int answered;        /* 0: the call lives but said nothing within NC_ANSWER_MS */
};

/* The calls running in door_dir (NULL: the current directory), by id:
 * up to room of them into out; returns how many there are, -1 (errno set)
 * when the node directory is there but cannot be used. Sockets nobody
 * answers on (left by a call that was killed) are skipped. */
int nc_list(const char *door_dir, struct nc_node *out, int room);

/* The running call whose id is node, or whose node directory is node
 * (compared as real paths); 0 and *found when there is one, -1 when not,
 * -2 (errno set) when the node directory cannot be used. */
int nc_find(const char *door_dir, const char *node, struct nc_node *found);

enum {
    NC_DETACHED = -1, /* the sysop pressed NC_DETACH_KEY */
    NC_LOST = -2,     /* the connection went without a word (the call was killed) */
    NC_FAILED = -3,   /* could not connect, refused, or no terminal to draw on */
    NC_DETACH_KEY = 0x1D, /* Ctrl+] */
};
/* Shows the call's screen on this terminal through the console and sends
 * every key as the sysop's, until Ctrl+] or the call's end. Returns the
 * exit code the call ended with (0-255), or one of NC_DETACHED, NC_LOST
 * and NC_FAILED. The terminal is given back before it returns. */
int nc_attach(const char *door_dir, const char *id);

/* Connects to the socket of call id in door_dir and says hello in the
 * role given; the connected descriptor, -1 when no call answers. */
int nc_connect(const char *door_dir, const char *id, unsigned char role);

#endif
