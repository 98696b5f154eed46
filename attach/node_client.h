/* The sysop's side of the node sockets (node_wire.h, node_dir.h): the
 * calls running in a door directory, and attaching this terminal to one
 * of them.
 *
 * Nothing here waits without a bound, however a call behaves: a call
 * that does not serve its socket (stopped, or busy where it cannot) is
 * given NC_ANSWER_MS, the calls of a listing are asked all at once (up to
 * NC_QUERIES_AT_ONCE at a time), and a signal (SIGTERM, Ctrl+C) ends any
 * wait at once. */
#ifndef PLATFORM_NODE_CLIENT_H
#define PLATFORM_NODE_CLIENT_H

#include <stddef.h>

#include <vector>

#include "attach/node_wire.h"

enum { NC_ANSWER_MS = 2000, NC_QUERIES_AT_ONCE = 128 };

/* What a running call made of a query. */
enum nc_answer {
    NC_ANSWERED,    /* it said what it is doing */
    NC_SILENT,      /* it lives, but said nothing within NC_ANSWER_MS */
    NC_TURNED_AWAY, /* it took the connection and closed it unanswered:
                     * every client slot taken, or it was ending */
};

struct nc_node {
    struct nw_info info; /* as the call gave it; only the id when it did not answer */
    enum nc_answer answer;
};

/* The calls running in door_dir (NULL: the current directory), every one
 * of them, by id, into *out; returns how many, or -1 with errno set (EINTR
 * for a signal) and why (room bytes) in words when the node directory is
 * there but cannot be used or trusted. Sockets nobody listens on (left by
 * a call that was killed) are skipped. */
int nc_list(const char *door_dir, std::vector<struct nc_node> *out, char *why, size_t room);

/* How nc_find found the call. */
enum nc_found_by { NC_BY_ID, NC_BY_NODE_NUMBER, NC_BY_NODE_DIR };
/* The running call whose id is node, else the one with the board's node
 * number node, else the one whose node directory is node (compared as
 * real paths); 0, *found and *by when there is one, -1 when not, -2
 * (errno set, why in words) when the node directory cannot be used. */
int nc_find(const char *door_dir, const char *node, struct nc_node *found, enum nc_found_by *by,
            char *why, size_t room);

enum {
    NC_DETACHED = -1, /* the sysop pressed NC_DETACH_KEY, or a signal came */
    NC_LOST = -2,     /* the connection went without a word (the call was killed) */
    NC_FAILED = -3,   /* could not connect, or no terminal to draw on */
    NC_REFUSED = -4,  /* the call closed the connection before its first screen
                       * (every client slot taken) */
    NC_DETACH_KEY = 0x1D, /* Ctrl+] */
};
/* Shows the call's screen on this terminal through the console and sends
 * every key as the sysop's, until Ctrl+] or the call's end. Returns the
 * exit code the call ended with (0-255), or one of NC_DETACHED, NC_LOST,
 * NC_FAILED and NC_REFUSED. The terminal is given back before it returns. */
int nc_attach(const char *door_dir, const char *id);

/* Connects to the socket of call id in door_dir and says hello in the
 * role given; the connected descriptor, -1 when no call answers within
 * NC_ANSWER_MS (or a signal came). */
int nc_connect(const char *door_dir, const char *id, unsigned char role);

/* Shared by the files of the client: */

/* An id is what the call made it: digits only, so that a name given on
 * the command line can never lead out of the node directory. */
int nc_valid_id(const char *id);
/* Connects fd (a non-blocking Unix stream socket) to the socket name in
 * the node directory dir_fd: 0 when connected, 1 when the call's queue of
 * connections is full (it is not taking them: try again later), -1 when
 * nobody listens there. */
int nc_try_connect(int dir_fd, const char *name, int fd);
/* Sends one frame whole, or nothing (0 when sent). */
int nc_send_frame(int fd, unsigned char type, const unsigned char *payload, size_t len);
/* Milliseconds on the monotonic clock. */
long long nc_now_ms(void);

#endif
