/* What the node socket's files share: the call's server state and the
 * client operations the start and the stop use. Only
 * attach/node_socket*.cpp include it. */
#ifndef PLATFORM_NODE_SOCKET_STATE_H
#define PLATFORM_NODE_SOCKET_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "attach/node_socket.h"
#include "attach/node_wire.h"
#include "platform/console/screen.h"
#include "platform/program/wait.h"

enum {
    MAX_ID = 999,
    READ_PER_TURN = 512,  /* bytes taken from one client in one wait */
    CLIENT_FRAME_MAX = 2, /* the longest payload a client sends */
    SEND_BUFFER = 32768,  /* the kernel's share of a slow client's backlog */
};

/* What a client needs only while it is connected: the screen it was last
 * sent, its queue, and the screen as it is now while a frame of it is
 * made, 16 KiB. They are pages taken when it connects and given back
 * when it goes (platform/scratch.h): a call that nobody asks or attaches
 * to keeps none of it, and one asked by `nodes` or attached to keeps none
 * once the client has gone. Last, the screen now is touched only for a
 * sysop who attaches. */
struct ns_client_room {
    struct scr_cell shown[SCR_ROWS * SCR_COLS];
    unsigned char out[NS_OUT_ROOM];
    struct nw_screen now;
};

struct ns_client {
    int fd; /* -1: slot free */
    int role; /* 0 until the hello, then NW_ROLE_ATTACH or NW_ROLE_QUERY */
    int closing; /* close once everything queued has gone */
    int screen_due; /* the screen changed since it was last queued */
    int shown_valid; /* room->shown holds what the client was last sent */
    unsigned char in[(int)NW_HEADER + (int)CLIENT_FRAME_MAX];
    size_t nin;
    struct ns_client_room *room; /* while fd >= 0; NULL when the slot is free */
    size_t out_off, out_len;
    int64_t stalled_since_ms; /* when queued bytes last stopped moving; 0 when none wait */
    int64_t connected_ms;     /* a client that says no hello within NS_STALL_MS goes */
    int64_t due_since_ms;     /* when screen_due was set */
};

struct ns_state {
    int disabled;
    int patience_ms; /* NS_STALL_MS unless a test says otherwise */
    int listening;
    int start_due; /* ns_start_at_first_wait: at the next wait */
    int listen_fd;
    int dir_fd;
    int atexit_done;
    char name[24]; /* ID.sock */
    char id[16];
    struct ns_client clients[NS_CLIENTS];
    int sysops;
    int all_gone;
    uint32_t sent_changes, sent_bells;
    struct ns_call_info info;
    char node_dir_raw[1024], node_dir_real[1024];
};

namespace ns_internal {
extern struct ns_state ns;
int64_t now_ms(void);
void drop_client(struct ns_client *c);
void flush_client(struct ns_client *c);
void read_client(struct ns_client *c);
void accept_clients(void);
void queue_screen(struct ns_client *c);
int make_room(struct ns_client *c, size_t n);
extern const struct wt_source ns_source;
} // namespace ns_internal

#endif
