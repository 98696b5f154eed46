/* The sysop's client: the calls running in a door directory, asked all at
 * once so that a listing takes about as long as its slowest call, and
 * never longer than NC_ANSWER_MS a window of them. */
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "attach/node_client.h"
#include "attach/node_dir.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace {

/* One call being asked. */
struct query {
    std::string name;      /* ID.sock */
    int fd = -1;
    int connected = 0;     /* 0 while the call's queue of connections is full */
    long long give_up = 0; /* when it counts as not answering */
    unsigned char buf[NW_HEADER + NW_INFO_MAX];
    size_t n = 0;
};

enum { RETRY_CONNECT_MS = 10 };

/* The ids' socket names in the directory; ids only, nothing else. */
int socket_names(int dir_fd, std::vector<std::string> *names)
{
    int list_fd = dup(dir_fd);
    DIR *d = list_fd >= 0 ? fdopendir(list_fd) : NULL;
    if (!d) {
        if (list_fd >= 0)
            close(list_fd);
        return -1;
    }
    struct dirent *e;
    size_t suffix = strlen(NW_SUFFIX);
    while ((e = readdir(d)) != NULL) {
        size_t len = strlen(e->d_name);
        if (len <= suffix || len - suffix >= sizeof(nw_info::id) ||
            strcmp(e->d_name + len - suffix, NW_SUFFIX) != 0)
            continue;
        std::string id(e->d_name, len - suffix);
        if (nc_valid_id(id.c_str()))
            names->push_back(e->d_name);
    }
    closedir(d);
    return 0;
}

/* A query comes to its end: the node it found, when the call lives. */
void finish(query *q, enum nc_answer answer, const struct nw_info *info, std::vector<struct nc_node> *out)
{
    struct nc_node node;
    memset(&node, 0, sizeof node);
    if (info)
        node.info = *info;
    node.answer = answer;
    snprintf(node.info.id, sizeof node.info.id, "%.*s", (int)(q->name.size() - strlen(NW_SUFFIX)),
             q->name.c_str());
    out->push_back(node);
    close(q->fd);
    q->fd = -1;
}

/* Starts the query, or moves a waiting connection on; -1 when nobody
 * listens on the socket (left by a killed call: not listed). */
int advance_connect(int dir_fd, query *q, std::vector<struct nc_node> *out)
{
    int r = nc_try_connect(dir_fd, q->name.c_str(), q->fd);
    if (r < 0) {
        close(q->fd);
        q->fd = -1;
        return -1;
    }
    if (r == 0) {
        q->connected = 1;
        const unsigned char role = NW_ROLE_QUERY;
        /* A call that took the connection and closed it at once (every
         * slot taken) lives, and is listed so. */
        if (nc_send_frame(q->fd, NW_HELLO, &role, 1) != 0)
            finish(q, NC_TURNED_AWAY, NULL, out);
    }
    return 0;
}

/* Takes what the call sent; 1 when the query has come to its end. */
int take_answer(query *q, std::vector<struct nc_node> *out)
{
    ssize_t r = recv(q->fd, q->buf + q->n, sizeof q->buf - q->n, MSG_DONTWAIT);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    if (r <= 0) {
        finish(q, NC_TURNED_AWAY, NULL, out);
        return 1;
    }
    q->n += (size_t)r;
    struct nw_frame f;
    long used = nw_frame_at(q->buf, q->n, NW_INFO_MAX, &f);
    if (used == 0 && q->n < sizeof q->buf)
        return 0;
    static struct nw_info info;
    if (used > 0 && f.type == NW_INFO && nw_decode_info(f.payload, f.len, &info) == 0)
        finish(q, NC_ANSWERED, &info, out);
    else
        finish(q, NC_SILENT, NULL, out); /* what it said is no answer */
    return 1;
}

bool by_id(const struct nc_node &a, const struct nc_node &b)
{
    long x = atol(a.info.id), y = atol(b.info.id);
    return x != y ? x < y : strcmp(a.info.id, b.info.id) < 0;
}

/* Asks every call of names, NC_QUERIES_AT_ONCE at a time; -1 (EINTR) when
 * a signal came. */
int ask_all(int dir_fd, const std::vector<std::string> &names, std::vector<struct nc_node> *out)
{
    static query window[NC_QUERIES_AT_ONCE];
    size_t next = 0;
    int busy = 0;
    for (query &q : window)
        q.fd = -1;
    struct pollfd fds[NC_QUERIES_AT_ONCE + 1];
    int at[NC_QUERIES_AT_ONCE + 1];
    for (;;) {
        for (query &q : window) {
            while (q.fd < 0 && next < names.size()) {
                q.name = names[next++];
                q.n = 0;
                q.connected = 0;
                q.give_up = nc_now_ms() + NC_ANSWER_MS;
                q.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (q.fd >= 0)
                    advance_connect(dir_fd, &q, out);
            }
        }
        long long now = nc_now_ms();
        int nfds = 0, timeout = -1;
        busy = 0;
        for (int i = 0; i < NC_QUERIES_AT_ONCE; i++) {
            query &q = window[i];
            if (q.fd < 0)
                continue;
            if (now >= q.give_up) {
                finish(&q, NC_SILENT, NULL, out);
                continue;
            }
            busy = 1;
            int left = (int)(q.give_up - now);
            if (!q.connected)
                left = std::min(left, (int)RETRY_CONNECT_MS);
            timeout = timeout < 0 ? left : std::min(timeout, left);
            if (q.connected) {
                fds[nfds] = {q.fd, POLLIN, 0};
                at[nfds++] = i;
            }
        }
        if (!busy && next >= names.size())
            return 0;
        if (!busy)
            continue; /* queries just finished: start the next ones */
        fds[nfds] = {sig_poll_fd(), POLLIN, 0};
        at[nfds] = -1;
        int polled = nfds + (fds[nfds].fd >= 0);
        if (sig_pending()) {
            for (query &q : window)
                if (q.fd >= 0) {
                    close(q.fd);
                    q.fd = -1;
                }
            errno = EINTR;
            return -1;
        }
        if (poll(fds, (nfds_t)polled, timeout) < 0 && errno != EINTR)
            return -1;
        for (int k = 0; k < nfds; k++)
            if (fds[k].revents)
                take_answer(&window[at[k]], out);
        for (query &q : window)
            if (q.fd >= 0 && !q.connected)
                advance_connect(dir_fd, &q, out);
    }
}

} // namespace

int nc_list(const char *door_dir, std::vector<struct nc_node> *out, char *why, size_t room)
{
    out->clear();
    int dir_fd = nw_open_dir(door_dir, 0, why, room);
    if (dir_fd < 0)
        return errno == ENOENT ? 0 : -1;
    std::vector<std::string> names;
    int r = socket_names(dir_fd, &names);
    if (r == 0)
        r = ask_all(dir_fd, names, out);
    int e = errno;
    close(dir_fd);
    if (r != 0) {
        if (why && room > 0)
            txt_copy(why, room, strerror(e));
        errno = e;
        return -1;
    }
    std::sort(out->begin(), out->end(), by_id);
    return (int)out->size();
}

int nc_find(const char *door_dir, const char *node, struct nc_node *found, enum nc_found_by *by,
            char *why, size_t room)
{
    std::vector<struct nc_node> nodes;
    if (nc_list(door_dir, &nodes, why, room) < 0)
        return -2;
    char *want = realpath(node, NULL);
    long number = nc_valid_id(node) ? atol(node) : -1;
    const enum nc_found_by ways[] = {NC_BY_ID, NC_BY_NODE_NUMBER, NC_BY_NODE_DIR};
    int result = -1;
    for (enum nc_found_by way : ways) {
        for (size_t i = 0; i < nodes.size() && result < 0; i++) {
            const struct nw_info *f = &nodes[i].info;
            bool answered = nodes[i].answer == NC_ANSWERED;
            bool match = way == NC_BY_ID           ? strcmp(f->id, node) == 0
                         : way == NC_BY_NODE_NUMBER ? answered && number > 0 && f->node == number
                                                    : answered && want && strcmp(f->node_dir, want) == 0;
            if (match) {
                *found = nodes[i];
                *by = way;
                result = 0;
            }
        }
    }
    free(want);
    return result;
}
