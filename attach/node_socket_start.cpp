/* The node socket's start and stop: a free id bound in the node
 * directory, the wait's source registered, and at the end the sysops
 * told how the call ended before the socket goes. */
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

#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/log.h"
#include "attach/node_dir.h"
#include "attach/node_socket_state.h"
#include "attach/node_wire.h"
#include "platform/console/screen.h"
#include "platform/program/dos_program.h"
#include "platform/program/wait.h"
#include "platform/text.h"

using namespace ns_internal;

/* ---- Starting and stopping ---- */

/* 1 when a socket at this address is answered (a live call holds it). */
static int someone_listens(const struct sockaddr_un *addr, socklen_t len)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    int r = connect(fd, (const struct sockaddr *)addr, len);
    int e = errno;
    close(fd);
    return r == 0 || e == EAGAIN || e == EINPROGRESS;
}

/* Binds a new listening socket under the lowest free id. The directory
 * is locked meanwhile, so that calls starting together never take one id
 * twice nor remove each other's fresh sockets. */
static int bind_free_id(void)
{
    flock(ns.dir_fd, LOCK_EX);
    int fd = -1;
    for (int id = 1; id <= MAX_ID && fd < 0; id++) {
        char name[sizeof ns.name];
        snprintf(name, sizeof name, "%d%s", id, NW_SUFFIX);
        struct sockaddr_un addr;
        socklen_t len;
        if (nw_address(ns.dir_fd, name, &addr, &len) != 0)
            break;
        struct stat st;
        if (fstatat(ns.dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISSOCK(st.st_mode) || someone_listens(&addr, len))
                continue;
            unlinkat(ns.dir_fd, name, 0); /* left by a call that was killed */
        }
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0)
            break;
        mode_t old = umask(0177);
        int bound = bind(s, (const struct sockaddr *)&addr, len);
        umask(old);
        if (bound != 0 || fchmodat(ns.dir_fd, name, 0600, 0) != 0 || listen(s, NS_CLIENTS) != 0) {
            if (bound == 0)
                unlinkat(ns.dir_fd, name, 0);
            close(s);
            continue;
        }
        fd = s;
        txt_copy(ns.name, sizeof ns.name, name);
        snprintf(ns.id, sizeof ns.id, "%d", id);
    }
    flock(ns.dir_fd, LOCK_UN);
    return fd;
}

static void stop_at_exit(void)
{
    ns_stop(-1);
}

/* The warning that the call goes on without a socket, naming the
 * directory: why it could not be used, or (why NULL) that it has no
 * free name. The directory's path is made only here: a call that gets
 * its socket keeps no page for it. */
static __attribute__((noinline)) void log_no_socket(const char *why)
{
    char dir_path[4096];
    nw_dir_path(NULL, dir_path, sizeof dir_path);
    if (why)
        log_msg(LOG_WARNING, "no node socket for this call: %s %s", dir_path[0] ? dir_path : NW_DIR, why);
    else
        log_msg(LOG_WARNING, "no node socket: none free in %s", dir_path);
}

int ns_start(void)
{
    if (ns.disabled)
        return 0;
    if (ns.listening)
        return 1;
    for (int i = 0; i < NS_CLIENTS; i++)
        ns.clients[i].fd = -1;
    ns.sysops = 0;
    ns.all_gone = 0;
    char why[128];
    ns.dir_fd = nw_open_dir(NULL, 1, why, sizeof why);
    if (ns.dir_fd < 0) {
        /* Someone else's directory, or one others may write, could hand
         * the sysop's keys to whoever put a socket there: the call goes
         * on without one. */
        log_no_socket(why);
        return 0;
    }
    ns.listen_fd = bind_free_id();
    if (ns.listen_fd < 0) {
        log_no_socket(NULL);
        close(ns.dir_fd);
        ns.dir_fd = -1;
        return 0;
    }
    ns.listening = 1;
    /* Sent as soon as someone attaches, not before. */
    ns.sent_changes = scr_changes();
    ns.sent_bells = scr_bells();
    wt_set_source(&ns_source);
    /* The program's exit tells attached sysops how the call ended. */
    dos_on_exit(ns_stop);
    if (!ns.atexit_done) {
        atexit(stop_at_exit);
        ns.atexit_done = 1;
    }
    return 1;
}

void ns_start_at_first_wait(void)
{
    if (ns.disabled || ns.listening)
        return;
    ns.start_due = 1;
    wt_set_source(&ns_source);
}

/* The clients with bytes still queued get until the farewell's end to
 * take them (the final screen and the ending, or a `nodes` answer). */
static void see_off(int64_t until_ms)
{
    for (;;) {
        struct pollfd fds[NS_CLIENTS];
        struct ns_client *whose[NS_CLIENTS];
        nfds_t n = 0;
        for (struct ns_client &c : ns.clients) {
            if (c.fd >= 0 && c.out_off < c.out_len) {
                fds[n] = {c.fd, POLLOUT, 0};
                whose[n++] = &c;
            }
        }
        int64_t left = until_ms - now_ms();
        if (n == 0 || left <= 0)
            return;
        if (poll(fds, n, (int)left) < 0 && errno != EINTR)
            return;
        for (nfds_t k = 0; k < n; k++)
            if (fds[k].revents != 0)
                flush_client(whose[k]);
    }
}

void ns_stop(int exit_code)
{
    ns.start_due = 0;
    if (!ns.listening)
        return;
    ns.listening = 0;
    wt_set_source(NULL);
    unlinkat(ns.dir_fd, ns.name, 0);
    if (exit_code >= 0) {
        /* A sysop who attached a moment ago (still in the listening queue,
         * or yet to say hello) is told how the call ended too. */
        accept_clients();
        for (struct ns_client &c : ns.clients)
            if (c.fd >= 0 && c.role == 0)
                read_client(&c);
    }
    close(ns.listen_fd);
    ns.listen_fd = -1;
    for (int i = 0; i < NS_CLIENTS; i++) {
        struct ns_client *c = &ns.clients[i];
        if (c->fd < 0)
            continue;
        if (c->role == NW_ROLE_ATTACH && exit_code >= 0) {
            /* The screen as the call left it, then how it ended: queued
             * behind what the client has not taken yet, if it fits. */
            queue_screen(c);
            if (c->fd >= 0 && make_room(c, NW_HEADER + 1)) {
                c->out_len += nw_put_header(c->room->out + c->out_len, NW_END, 1);
                c->room->out[c->out_len++] = (unsigned char)(exit_code & 0xFF);
            }
        }
        if (c->fd >= 0) {
            c->closing = 0;
            flush_client(c);
        }
    }
    /* A short, bounded moment for what the sockets did not take at once
     * (a sysop's terminal busy drawing): the attach would otherwise
     * find the call gone without a word. */
    if (exit_code >= 0)
        see_off(now_ms() + NS_FAREWELL_MS);
    for (struct ns_client &c : ns.clients)
        drop_client(&c);
    close(ns.dir_fd);
    ns.dir_fd = -1;
    ns.all_gone = 0;
    ns.id[0] = '\0';
}

void ns_reset(void)
{
    ns_stop(-1);
    int atexit_done = ns.atexit_done; /* the handler stays registered */
    memset(&ns, 0, sizeof ns); /* as the program's load left it */
    ns.atexit_done = atexit_done;
}
