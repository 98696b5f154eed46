/* The call's node socket: the local screen served to the sysops who
 * attach, and their keys taken as the local keyboard's.
 *
 * A call listens on NW_DIR/ID.sock in its door directory (node_wire.h
 * says what is said on it). An attached sysop gets the screen (cells,
 * cursor, bells) whenever it changed, sent from the wait that saw the
 * change, a millisecond after the caller's bytes. The sysop's keys go
 * onto the keyboard queue, so the supervisor cannot tell them from the
 * local keyboard's.
 *
 * A client never holds the call up: every descriptor is non-blocking; a
 * client gets at most one screen in flight (a newer one replaces what it
 * has not taken yet), at most NS_CLIENTS are served, a peer of another
 * user is turned away before a byte is read, and a client that sends what
 * is not a frame, that overruns its buffer, that takes nothing for
 * NS_STALL_MS or that says no hello within it is dropped (seen when the
 * call wakes anyway, at least once a second while any client is
 * connected). With nobody connected the socket wakes the wait only when
 * someone connects.
 */
#ifndef PLATFORM_NODE_SOCKET_H
#define PLATFORM_NODE_SOCKET_H

#include <stdint.h>

enum { NS_CLIENTS = 8, NS_OUT_ROOM = 8192, NS_STALL_MS = 10000, NS_FAREWELL_MS = 250 };

/* What `nodes` shows of the call, kept up to date by the kit. The strings
 * must live as long as the call (they are read when a client asks). */
struct ns_call_info {
    const char *caller;        /* the caller's name */
    const char *node_dir;      /* the node directory the board passed */
    const char *line;          /* the line mode, "local" for a local call */
    int node;                  /* the board's node number */
    int minutes_left;
    uint32_t last_caller_key;  /* tick of the caller's last key */
};
void ns_publish(const struct ns_call_info *info);

/* Starts listening in the current directory's node directory under the
 * lowest id whose socket is free or stale (a socket nobody answers on is
 * replaced). Returns 1 when listening. Does nothing (returns 0) when the
 * socket is switched off. */
int ns_start(void);
/* ns_start at the program's first wait instead, once the line has sent
 * what the call wrote before it (wait.h, wait_source.h): the caller's
 * first screen does not wait for the node directory and the bind, and a
 * program that ends before it ever waits makes no socket. */
void ns_start_at_first_wait(void);
/* Tells every client that the call ended with exit_code (with the screen
 * as it was left), also one that connected a moment before, gives them at
 * most NS_FAREWELL_MS to take it, closes them, and removes the socket.
 * A negative exit_code (the program's exit without a code) only closes.
 * Safe to call more than once, and when not started. */
void ns_stop(int exit_code);
/* As at load: a socket left listening closed and removed, unannounced,
 * the call's details and the tests' settings forgotten. */
void ns_reset(void);

/* The id clients attach by; "" when not listening. */
const char *ns_id(void);
/* Sysops attached now. */
int ns_sysops(void);
/* Clients connected now, attached or not yet: while there are any, the
 * call must wake about once a second to drop one that stalls. */
int ns_clients(void);
/* 1 once after the last attached sysop has gone, then 0 until it happens
 * again. */
int ns_take_all_gone(void);

/* The wait's work, for tests that drive the socket without the wait: send
 * what is due, then poll for at most timeout_ms and take what came. */
void ns_service(int timeout_ms);

#endif
