/* The node socket's server side: listening, the clients, what is sent to
 * them and what is taken from them. It runs inside the wait (wait.h),
 * through the wait's source record, and nowhere else. */
#include "attach/node_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "attach/node_socket_seams.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/log.h"
#include "attach/node_dir.h"
#include "attach/node_socket_state.h"
#include "attach/node_wire.h"
#include "platform/console/screen.h"
#include "platform/scratch.h"
#include "platform/text.h"
#include "platform/program/wait.h"

using namespace ns_internal;

struct ns_state ns_internal::ns;

int64_t ns_internal::now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void ns_set_enabled(int on)
{
    ns.disabled = !on;
}

void ns_set_patience(int ms)
{
    ns.patience_ms = ms;
}

const char *ns_id(void)
{
    return ns.listening ? ns.id : "";
}

int ns_sysops(void)
{
    return ns.sysops;
}

int ns_clients(void)
{
    int n = 0;
    if (!ns.listening)
        return 0;
    for (const struct ns_client &c : ns.clients)
        n += c.fd >= 0;
    return n;
}

int ns_take_all_gone(void)
{
    int gone = ns.all_gone;
    ns.all_gone = 0;
    return gone;
}

void ns_publish(const struct ns_call_info *info)
{
    ns.info = *info;
}

/* ---- Clients ---- */

void ns_internal::drop_client(struct ns_client *c)
{
    if (c->fd < 0)
        return;
    close(c->fd);
    c->fd = -1;
    scratch_give_back(c->room, sizeof *c->room);
    c->room = NULL;
    c->out_off = c->out_len = 0;
    if (c->role == NW_ROLE_ATTACH && --ns.sysops == 0)
        ns.all_gone = 1;
    c->role = 0;
}

/* Writes what is queued, as far as the socket takes it now. */
void ns_internal::flush_client(struct ns_client *c)
{
    while (c->out_off < c->out_len) {
        ssize_t w = send(c->fd, c->room->out + c->out_off, c->out_len - c->out_off, MSG_NOSIGNAL);
        if (w > 0) {
            c->out_off += (size_t)w;
            c->stalled_since_ms = 0;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (c->stalled_since_ms == 0)
                c->stalled_since_ms = now_ms();
            return;
        }
        drop_client(c);
        return;
    }
    c->out_off = c->out_len = 0;
    c->stalled_since_ms = 0;
    if (c->closing)
        drop_client(c);
}

/* Room for n more bytes in the queue; a client past the bound is dropped
 * (returns 0). */
int ns_internal::make_room(struct ns_client *c, size_t n)
{
    if (c->out_off > 0 && c->out_len + n > sizeof c->room->out) {
        memmove(c->room->out, c->room->out + c->out_off, c->out_len - c->out_off);
        c->out_len -= c->out_off;
        c->out_off = 0;
    }
    if (c->out_len + n > sizeof c->room->out) {
        drop_client(c);
        return 0;
    }
    return 1;
}

/* The screen as it is now: whole for a client that has none yet, else
 * the rows that changed since its last. */
void ns_internal::queue_screen(struct ns_client *c)
{
    if (!make_room(c, NW_FRAME_MAX))
        return;
    struct nw_screen *s = &c->room->now;
    memcpy(s->cells, scr_cells(), sizeof s->cells);
    scr_cursor_abs(&s->cursor_x, &s->cursor_y);
    s->bells = scr_bells();
    unsigned char *out = c->room->out + c->out_len;
    if (c->shown_valid) {
        c->out_len += nw_encode_rows(s, c->room->shown, out);
    } else {
        c->out_len += nw_encode_screen(s, out);
        memcpy(c->room->shown, s->cells, sizeof c->room->shown);
        c->shown_valid = 1;
    }
    c->screen_due = 0;
}

/* A client whose queue is empty gets the screen now; one still taking
 * the last gets the newest when it is done. */
static void send_screen_if_due(struct ns_client *c)
{
    if (c->fd < 0 || !c->screen_due || c->out_off < c->out_len)
        return;
    queue_screen(c);
    if (c->fd >= 0)
        flush_client(c);
}

static void fill_info(struct nw_info *info)
{
    memset(info, 0, sizeof *info);
    txt_copy(info->id, sizeof info->id, ns.id);
    const char *dir = ns.info.node_dir ? ns.info.node_dir : "";
    if (strcmp(dir, ns.node_dir_raw) != 0 || !ns.node_dir_real[0]) {
        txt_copy(ns.node_dir_raw, sizeof ns.node_dir_raw, dir);
        char *real = dir[0] ? realpath(dir, NULL) : NULL;
        txt_copy(ns.node_dir_real, sizeof ns.node_dir_real, real ? real : dir);
        free(real);
    }
    txt_copy(info->node_dir, sizeof info->node_dir, ns.node_dir_real);
    txt_copy(info->caller, sizeof info->caller, ns.info.caller ? ns.info.caller : "");
    txt_copy(info->line, sizeof info->line, ns.info.line ? ns.info.line : "");
    info->minutes_left = ns.info.minutes_left;
    uint32_t idle_ticks = clk_ticks() - ns.info.last_caller_key;
    info->idle_seconds = (long)((uint64_t)idle_ticks * 10 / 182);
    info->sysops = ns.sysops;
    info->node = ns.info.node;
}

static void on_hello(struct ns_client *c, unsigned char role)
{
    if (role == NW_ROLE_ATTACH) {
        c->role = NW_ROLE_ATTACH;
        ns.sysops++;
        c->screen_due = 1;
        send_screen_if_due(c);
        return;
    }
    if (role != NW_ROLE_QUERY) {
        drop_client(c);
        return;
    }
    c->role = NW_ROLE_QUERY;
    /* Built in the client's own queue: nothing of the answer stays in
     * the call once the client has gone. */
    struct nw_info info;
    fill_info(&info);
    if (!make_room(c, NW_HEADER + NW_INFO_MAX))
        return;
    c->out_len += nw_encode_info(&info, c->room->out + c->out_len, NW_HEADER + NW_INFO_MAX);
    c->closing = 1;
    flush_client(c);
}

/* Acts on the whole frames in the client's buffer; anything that is not
 * a frame this side expects drops the client. */
static void take_frames(struct ns_client *c)
{
    size_t off = 0;
    while (c->fd >= 0) {
        struct nw_frame f;
        long used = nw_frame_at(c->in + off, c->nin - off, CLIENT_FRAME_MAX, &f);
        if (used == 0)
            break;
        if (used < 0) {
            drop_client(c);
            return;
        }
        off += (size_t)used;
        if (c->role == 0 && f.type == NW_HELLO && f.len == 1) {
            on_hello(c, f.payload[0]);
        } else if (c->role == NW_ROLE_ATTACH && f.type == NW_KEY && f.len == 2) {
            uint16_t code = (uint16_t)(f.payload[0] | f.payload[1] << 8);
            if (code != 0)
                kbd_push(code);
        } else {
            drop_client(c);
            return;
        }
    }
    memmove(c->in, c->in + off, c->nin - off);
    c->nin -= off;
}

void ns_internal::read_client(struct ns_client *c)
{
    size_t taken = 0;
    while (c->fd >= 0 && !c->closing && taken < READ_PER_TURN) {
        ssize_t r = recv(c->fd, c->in + c->nin, sizeof c->in - c->nin, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (r <= 0) {
            drop_client(c);
            return;
        }
        taken += (size_t)r;
        c->nin += (size_t)r;
        take_frames(c);
    }
}

/* Only this user and root may be served: the directory's mode keeps
 * others away already, the credentials make sure. */
static int peer_allowed(int fd)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return 0;
    return cred.uid == geteuid() || cred.uid == 0;
}

void ns_internal::accept_clients(void)
{
    for (int turn = 0; turn < NS_CLIENTS; turn++) {
        int fd = accept4(ns.listen_fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        struct ns_client *slot = NULL;
        for (int i = 0; i < NS_CLIENTS && !slot; i++)
            if (ns.clients[i].fd < 0)
                slot = &ns.clients[i];
        struct ns_client_room *room = NULL;
        if (!slot || !peer_allowed(fd) ||
            !(room = static_cast<struct ns_client_room *>(scratch_take(sizeof *room)))) {
            close(fd);
            continue;
        }
        int size = SEND_BUFFER;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        memset(slot, 0, sizeof *slot);
        slot->fd = fd;
        slot->room = room;
        slot->connected_ms = now_ms();
    }
}

/* ---- The wait's source ---- */

/* A change goes to the sysops this long after the wait that saw it: the
 * caller's bytes, flushed by that same wait, go first, and waking a
 * sysop's terminal never stands in the way of the caller's echo. */
enum { DEFER_MS = 1 };

static void before_wait(void)
{
    if (ns.start_due) {
        ns.start_due = 0;
        ns_start();
    }
    if (!ns.listening)
        return;
    uint32_t changes = scr_changes(), bells = scr_bells();
    int changed = changes != ns.sent_changes || bells != ns.sent_bells;
    ns.sent_changes = changes;
    ns.sent_bells = bells;
    int64_t now = 0;
    for (int i = 0; i < NS_CLIENTS; i++) {
        struct ns_client *c = &ns.clients[i];
        if (c->fd < 0)
            continue;
        if (now == 0)
            now = now_ms();
        if (c->stalled_since_ms != 0 || c->role == 0) {
            int64_t since = c->role == 0 ? c->connected_ms : c->stalled_since_ms;
            if (now - since > (ns.patience_ms > 0 ? ns.patience_ms : NS_STALL_MS)) {
                drop_client(c);
                continue;
            }
        }
        if (c->role != NW_ROLE_ATTACH)
            continue;
        if (changed && !c->screen_due) {
            c->screen_due = 1;
            c->due_since_ms = now;
        } else if (c->screen_due && now - c->due_since_ms >= DEFER_MS) {
            /* A busy door whose waits never sleep still sends. */
            send_screen_if_due(c);
        }
    }
}

/* A sysop's screen is due: the wait sleeps no longer than its moment. */
static int soon_ms(void)
{
    for (int i = 0; i < NS_CLIENTS; i++) {
        const struct ns_client *c = &ns.clients[i];
        if (c->fd >= 0 && c->role == NW_ROLE_ATTACH && c->screen_due && c->out_off == c->out_len)
            return DEFER_MS;
    }
    return -1;
}

static int fill_fds(struct pollfd *fds, int room)
{
    if (!ns.listening || room < 1)
        return 0;
    int n = 0;
    fds[n].fd = ns.listen_fd;
    fds[n].events = POLLIN;
    n++;
    for (int i = 0; i < NS_CLIENTS && n < room; i++) {
        struct ns_client *c = &ns.clients[i];
        if (c->fd < 0)
            continue;
        fds[n].fd = c->fd;
        fds[n].events = (short)((c->closing ? 0 : POLLIN) | (c->out_off < c->out_len ? POLLOUT : 0));
        n++;
    }
    return n;
}

static void on_ready(const struct pollfd *fds, int n)
{
    for (int k = 0; k < n; k++) {
        if (fds[k].revents == 0)
            continue;
        if (fds[k].fd == ns.listen_fd) {
            accept_clients();
            continue;
        }
        for (int i = 0; i < NS_CLIENTS; i++) {
            struct ns_client *c = &ns.clients[i];
            if (c->fd != fds[k].fd)
                continue;
            if (fds[k].revents & POLLOUT)
                flush_client(c);
            if (c->fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                read_client(c);
            if (c->fd >= 0 && (fds[k].revents & (POLLERR | POLLNVAL)))
                drop_client(c);
            break;
        }
    }
    /* The wait's moment for the screens that are due (or a wake-up that
     * came first): they go now. */
    for (int i = 0; i < NS_CLIENTS; i++)
        if (ns.clients[i].fd >= 0 && ns.clients[i].role == NW_ROLE_ATTACH)
            send_screen_if_due(&ns.clients[i]);
}

const struct wt_source ns_internal::ns_source = {
    .before = before_wait,
    .fill = fill_fds,
    .ready = on_ready,
    .soon_ms = soon_ms,
};

void ns_service(int timeout_ms)
{
    before_wait();
    struct pollfd fds[WT_SOURCE_FDS];
    int n = fill_fds(fds, WT_SOURCE_FDS);
    for (int i = 0; i < n; i++)
        fds[i].revents = 0;
    if (n > 0 && poll(fds, (nfds_t)n, timeout_ms) >= 0)
        on_ready(fds, n);
}

