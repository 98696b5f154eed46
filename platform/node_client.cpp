/*
 * Finds the running calls of a door through the sockets in its node directory, and lets a sysop
 * watch one and type into it. Every connection opens with a hello frame that carries the role: a
 * query reads back one info frame, while an attachment exchanges screens and keys until one side
 * ends it. Listing tries each socket by connecting to it, and finding a node searches that list.
 * The attachment keeps its connection, input buffer and screen in one static state, so a process
 * can hold one attachment at a time.
 */
#include "platform/node_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

/* A sent frame; the socket takes it whole or the key is lost (a call
 * that stopped reading its socket has a full buffer). */
static int send_frame(int fd, unsigned char type, const unsigned char *payload, size_t len)
{
    // The room is for the longest payload sent from here, the two bytes of a key; a hello has one.
    // Longer payloads are refused before anything is copied.
    unsigned char frame[NW_HEADER + 2];
    if (len > 2)
        return -1;
    nw_put_header(frame, type, len);
    memcpy(frame + NW_HEADER, payload, len);
    ssize_t w;
    do
        w = send(fd, frame, NW_HEADER + len, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (w < 0 && errno == EINTR);
    // A short send counts as a failure, as does a peer that has gone: MSG_NOSIGNAL turns that into
    // an error instead of a SIGPIPE that could end the process.
    return w == (ssize_t)(NW_HEADER + len) ? 0 : -1;
}

static int connect_name(int dir_fd, const char *dir_path, const char *name, unsigned char role)
{
    struct sockaddr_un addr;
    socklen_t len;
    if (nw_address(dir_fd, dir_path, name, &addr, &len) != 0)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int r;
    do
        r = connect(fd, (const struct sockaddr *)&addr, len);
    while (r != 0 && errno == EINTR);
    // The hello has to be the first frame, and a connection on which it could not be sent is
    // closed, so a returned descriptor has its role already sent.
    if (r != 0 || send_frame(fd, NW_HELLO, &role, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/* An id is what the call made it: digits only, so that a name given on
 * the command line can never lead out of the node directory. */
static int valid_id(const char *id)
{
    // Nine digits at most also keeps the number within a 32-bit long, so by_id can convert it with
    // atol without overflow.
    size_t n = strlen(id);
    if (n == 0 || n > 9)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (id[i] < '0' || id[i] > '9')
            return 0;
    return 1;
}

int nc_connect(const char *door_dir, const char *id, unsigned char role)
{
    if (!valid_id(id))
        return -1;
    int dir_fd = nw_open_dir(door_dir, 0);
    if (dir_fd < 0)
        return -1;
    char dir_path[4096], name[32];
    nw_dir_path(door_dir, dir_path, sizeof dir_path);
    snprintf(name, sizeof name, "%s%s", id, NW_SUFFIX);
    int fd = connect_name(dir_fd, dir_path, name, role);
    // The directory is needed only to reach the socket; the connection outlives it.
    close(dir_fd);
    return fd;
}

static long ms_between(const struct timespec *a, const struct timespec *b)
{
    // The nanosecond part may be negative: from 1.9 s to 3.1 s it is 2000 - 800 = 1200 ms.
    return (long)(b->tv_sec - a->tv_sec) * 1000 + (b->tv_nsec - a->tv_nsec) / 1000000;
}

/* Reads the info frame a queried call sends; 0 when it came. */
static int read_info(int fd, struct nw_info *info)
{
    unsigned char buf[NW_HEADER + NW_INFO_MAX];
    size_t n = 0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct nw_frame f;
        // A positive result is the length of a whole frame, 0 means more bytes are needed, and a
        // negative one means the bytes are no frame.
        long used = nw_frame_at(buf, n, NW_INFO_MAX, &f);
        if (used > 0)
            return f.type == NW_INFO && nw_decode_info(f.payload, f.len, info) == 0 ? 0 : -1;
        // A full buffer without a frame must stop here, because a read with no room left would
        // return 0 and look like a closed connection.
        if (used < 0 || n == sizeof buf)
            return -1;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The limit covers the whole answer, not each read, so a call that sends a byte now and
        // then cannot stretch the wait.
        long left = NC_ANSWER_MS - ms_between(&start, &now);
        struct pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, (int)left) <= 0)
            return -1;
        ssize_t r = read(fd, buf + n, sizeof buf - n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return -1;
        n += (size_t)r;
    }
}

static bool by_id(const struct nc_node &a, const struct nc_node &b)
{
    // Ids sort as numbers, so 9 comes before 10. Equal numbers such as 07 and 7 fall back to their
    // text, which keeps the order definite.
    long x = atol(a.info.id), y = atol(b.info.id);
    return x != y ? x < y : strcmp(a.info.id, b.info.id) < 0;
}

int nc_list(const char *door_dir, struct nc_node *out, int room)
{
    int dir_fd = nw_open_dir(door_dir, 0);
    // A missing directory means an empty list, not an error.
    if (dir_fd < 0)
        return errno == ENOENT ? 0 : -1;
    char dir_path[4096];
    nw_dir_path(door_dir, dir_path, sizeof dir_path);
    // closedir also closes the descriptor that fdopendir was given. The copy leaves dir_fd open
    // for the connections made while reading the directory.
    int list_fd = dup(dir_fd);
    DIR *d = list_fd >= 0 ? fdopendir(list_fd) : NULL;
    if (!d) {
        if (list_fd >= 0)
            close(list_fd);
        close(dir_fd);
        return -1;
    }
    int count = 0;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        size_t len = strlen(e->d_name), suffix = strlen(NW_SUFFIX);
        // The length test comes first, so that the subtraction cannot wrap and a bare suffix is
        // not taken for a node.
        if (len <= suffix || strcmp(e->d_name + len - suffix, NW_SUFFIX) != 0)
            continue;
        char id[16];
        if (len - suffix >= sizeof id)
            continue;
        memcpy(id, e->d_name, len - suffix);
        id[len - suffix] = '\0';
        if (!valid_id(id))
            continue;
        int fd = connect_name(dir_fd, dir_path, e->d_name, NW_ROLE_QUERY);
        if (fd < 0)
            continue; /* stale: nobody listens on it */
        struct nc_node node;
        memset(&node, 0, sizeof node);
        // A call that accepts but does not answer in time stays in the list with answered at 0.
        // The nodes are asked one after another, so such waits add up.
        node.answered = read_info(fd, &node.info) == 0;
        close(fd);
        // The id comes from the socket's name in either case, since that is the name a later
        // connection needs.
        snprintf(node.info.id, sizeof node.info.id, "%s", id);
        // Counting goes on past the room, so the result may exceed what was stored: with room for
        // 64 and 70 calls, 64 are kept and 70 is returned. Callers must limit their loops to the
        // room.
        if (count < room)
            out[count] = node;
        count++;
    }
    closedir(d);
    close(dir_fd);
    std::sort(out, out + std::min(count, room), by_id);
    return count;
}

int nc_find(const char *door_dir, const char *node, struct nc_node *found)
{
    // The table is shared between calls; the match is copied out, so the caller's result survives
    // the next search.
    static struct nc_node nodes[64];
    int n = nc_list(door_dir, nodes, 64);
    if (n < 0)
        return -2;
    if (n > 64)
        n = 64;
    // realpath gives NULL when the argument is no existing path, and then only ids are compared.
    // The list is sorted, so the match with the lowest id wins.
    char *want = realpath(node, NULL);
    int result = -1;
    for (int i = 0; i < n && result < 0; i++) {
        if (strcmp(nodes[i].info.id, node) == 0 ||
            (nodes[i].answered && want && strcmp(nodes[i].info.node_dir, want) == 0)) {
            *found = nodes[i];
            result = 0;
        }
    }
    free(want);
    return result;
}

/* ---- Attached ---- */

struct attach_state {
    int fd;
    // Between reads this holds at most the start of one frame. Room for two leaves space for the
    // next read, which must not ask for 0 bytes.
    unsigned char in[2 * NW_FRAME_MAX];
    size_t nin;
    struct nw_screen screen;
    struct con_image image;
    int have_screen;
    uint32_t first_bells; /* bells rung before we came: not rung again */
    int end_code;         /* -1 until the call says it ended */
};

static struct attach_state at;

/* Takes the frames read so far; -1 when the call sent what is no frame. */
static int take_frames(void)
{
    size_t off = 0;
    int result = 0;
    for (;;) {
        struct nw_frame f;
        long used = nw_frame_at(at.in + off, at.nin - off, NW_FRAME_MAX - NW_HEADER, &f);
        if (used == 0)
            break;
        if (used < 0) {
            result = -1;
            break;
        }
        off += (size_t)used;
        // Changed rows make sense only on top of a full screen, so rows that arrive before the
        // first one end the connection like an unknown frame.
        if ((f.type == NW_SCREEN && nw_decode_screen(f.payload, f.len, &at.screen) == 0) ||
            (f.type == NW_ROWS && at.have_screen && nw_apply_rows(f.payload, f.len, &at.screen) == 0)) {
            // The first screen sets the base for bells: if it says 7 and a later one 9, the image
            // shows 2.
            if (!at.have_screen)
                at.first_bells = at.screen.bells;
            at.have_screen = 1;
            at.image.changes++;
            at.image.bells = at.screen.bells - at.first_bells;
            at.image.cursor_x = at.screen.cursor_x;
            at.image.cursor_y = at.screen.cursor_y;
        } else if (f.type == NW_END && f.len == 1) {
            at.end_code = f.payload[0];
        } else {
            result = -1;
            break;
        }
    }
    // The start of an unfinished frame moves to the front, where the next read continues it. The
    // areas may overlap, hence memmove.
    memmove(at.in, at.in + off, at.nin - off);
    at.nin -= off;
    return result;
}

/* Sends the keys the console decoded; 1 when the sysop asked to detach. */
static int send_keys(void)
{
    while (kbd_hit()) {
        uint16_t code = kbd_get();
        // Only the low byte decides. Keys queued before the detach key have been sent by now;
        // those behind it are not.
        if ((code & 0xFF) == NC_DETACH_KEY)
            return 1;
        // The low byte goes first: code 0x4B00 is sent as 00, 4B. A key that cannot be sent does
        // not end the attachment.
        unsigned char key[2] = {(unsigned char)(code & 0xFF), (unsigned char)(code >> 8)};
        send_frame(at.fd, NW_KEY, key, 2);
    }
    return 0;
}

/* Reads what the call sent; 0 while the connection lasts, 1 when it has
 * ended (at.end_code says whether with a word). */
static int read_call(void)
{
    ssize_t r = read(at.fd, at.in + at.nin, sizeof at.in - at.nin);
    if (r < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    if (r <= 0)
        return 1;
    at.nin += (size_t)r;
    // The frames are taken before the end is tested, so a last screen that arrives together with
    // the end frame is still decoded.
    return take_frames() != 0 || at.end_code >= 0;
}

int nc_attach(const char *door_dir, const char *id)
{
    memset(&at, 0, sizeof at);
    // 0 is a valid end code, so the cleared state needs -1 to mean that no end was announced.
    at.end_code = -1;
    // The image draws straight from the decoded screen's cells. This must follow the memset, which
    // would clear the pointer.
    at.image.cells = at.screen.cells;
    at.fd = nc_connect(door_dir, id, NW_ROLE_ATTACH);
    if (at.fd < 0)
        return NC_FAILED;
    // Keys typed before the attachment are thrown away instead of going to the call.
    kbd_flush();
    if (!con_start()) {
        close(at.fd);
        return NC_FAILED;
    }
    int result = NC_LOST;
    int settling = 0;
    for (;;) {
        if (sig_pending() || con_poll_fd() < 0) {
            result = NC_DETACHED; /* told to end, or the terminal is gone */
            break;
        }
        struct pollfd fds[3] = {
            {at.fd, POLLIN, 0},
            {con_poll_fd(), POLLIN, 0},
            {sig_poll_fd(), POLLIN, 0},
        };
        /* After keys, the console may hold a sequence cut short, which it
         * settles when it draws a while later: look again then. */
        poll(fds, 3, settling ? 150 : -1);
        settling = 0;
        // Any event counts, a hangup included, so that the console code gets to read from a
        // terminal that has gone. If poll was interrupted the events stay 0, and the top of the
        // loop looks for a signal.
        if (fds[1].revents) {
            con_read_keys();
            settling = 1;
        }
        if (send_keys()) {
            result = NC_DETACHED;
            break;
        }
        if (fds[0].revents && read_call()) {
            result = at.end_code >= 0 ? at.end_code : NC_LOST;
            break;
        }
        if (at.have_screen)
            con_show(&at.image);
        // Drawing may have settled a cut sequence into keys, so they are sent now instead of
        // waiting for the next event.
        if (send_keys()) {
            result = NC_DETACHED;
            break;
        }
    }
    // The loop can end before the newest screen was drawn, so it is shown once more while the
    // console still runs.
    if (at.have_screen)
        con_show(&at.image);
    con_stop();
    close(at.fd);
    at.fd = -1;
    return result;
}
