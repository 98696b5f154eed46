/* The sysop's client: connecting to a call, and the attached terminal. */
#include "attach/node_client.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "attach/node_dir.h"
#include "platform/signals.h"

long long nc_now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* A sent frame; the socket takes it whole or the key is lost (a call
 * that stopped reading its socket has a full buffer). */
int nc_send_frame(int fd, unsigned char type, const unsigned char *payload, size_t len)
{
    unsigned char frame[NW_HEADER + 2];
    if (len > 2)
        return -1;
    nw_put_header(frame, type, len);
    memcpy(frame + NW_HEADER, payload, len);
    ssize_t w;
    do
        w = send(fd, frame, NW_HEADER + len, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (w < 0 && errno == EINTR);
    return w == (ssize_t)(NW_HEADER + len) ? 0 : -1;
}

int nc_valid_id(const char *id)
{
    size_t n = strlen(id);
    if (n == 0 || n > 9)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (id[i] < '0' || id[i] > '9')
            return 0;
    return 1;
}

int nc_try_connect(int dir_fd, const char *name, int fd)
{
    struct sockaddr_un addr;
    socklen_t len;
    if (nw_address(dir_fd, name, &addr, &len) != 0)
        return -1;
    /* Non-blocking: a Unix socket whose listener takes no connections (a
     * stopped call) answers EAGAIN once its queue is full, where a
     * blocking connect would wait for ever. */
    int r;
    do
        r = connect(fd, (const struct sockaddr *)&addr, len);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return 0;
    return errno == EAGAIN ? 1 : -1;
}

/* Waits ms for a signal; 1 when one came. */
static int signalled_within(int ms)
{
    struct pollfd p = {sig_poll_fd(), POLLIN, 0};
    if (sig_pending())
        return 1;
    poll(&p, p.fd >= 0 ? 1 : 0, ms);
    return sig_pending() != 0;
}

int nc_connect(const char *door_dir, const char *id, unsigned char role)
{
    if (!nc_valid_id(id))
        return -1;
    int dir_fd = nw_open_dir(door_dir, 0, NULL, 0);
    if (dir_fd < 0)
        return -1;
    char name[32];
    snprintf(name, sizeof name, "%s%s", id, NW_SUFFIX);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    long long give_up = nc_now_ms() + NC_ANSWER_MS;
    int r = fd < 0 ? -1 : nc_try_connect(dir_fd, name, fd);
    while (r == 1 && nc_now_ms() < give_up && !signalled_within(10))
        r = nc_try_connect(dir_fd, name, fd);
    close(dir_fd);
    /* A call with every client slot taken accepts and closes at once,
     * maybe before the hello goes: that connection is still handed back,
     * and the read that follows finds it ended without a word (turned
     * away), not refused. */
    if (r != 0 || (nc_send_frame(fd, NW_HELLO, &role, 1) != 0 && errno != EPIPE &&
                   errno != ECONNRESET)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

/* ---- Attached ---- */

struct attach_state {
    int fd;
    unsigned char in[2 * NW_FRAME_MAX];
    size_t nin;
    struct nw_screen screen;
    struct con_image image;
    int have_screen;
    uint32_t first_bells; /* bells rung before we came: not rung again */
    int end_code;         /* -1 until the call says it ended */
    int heard;            /* the call has sent something */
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
        if ((f.type == NW_SCREEN && nw_decode_screen(f.payload, f.len, &at.screen) == 0) ||
            (f.type == NW_ROWS && at.have_screen && nw_apply_rows(f.payload, f.len, &at.screen) == 0)) {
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
    memmove(at.in, at.in + off, at.nin - off);
    at.nin -= off;
    return result;
}

/* Sends the keys the console decoded; 1 when the sysop asked to detach. */
static int send_keys(void)
{
    while (kbd_hit()) {
        uint16_t code = kbd_get();
        if ((code & 0xFF) == NC_DETACH_KEY)
            return 1;
        unsigned char key[2] = {(unsigned char)(code & 0xFF), (unsigned char)(code >> 8)};
        nc_send_frame(at.fd, NW_KEY, key, 2);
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
    at.heard = 1;
    at.nin += (size_t)r;
    return take_frames() != 0 || at.end_code >= 0;
}

int nc_attach(const char *door_dir, const char *id)
{
    memset(&at, 0, sizeof at);
    at.end_code = -1;
    at.image.cells = at.screen.cells;
    at.fd = nc_connect(door_dir, id, NW_ROLE_ATTACH);
    if (at.fd < 0)
        return NC_FAILED;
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
        if (fds[1].revents) {
            con_read_keys();
            settling = 1;
        }
        if (send_keys()) {
            result = NC_DETACHED;
            break;
        }
        if (fds[0].revents && read_call()) {
            result = at.end_code >= 0 ? at.end_code : at.heard ? NC_LOST : NC_REFUSED;
            break;
        }
        if (at.have_screen)
            con_show(&at.image);
        if (send_keys()) {
            result = NC_DETACHED;
            break;
        }
    }
    if (at.have_screen)
        con_show(&at.image);
    con_stop();
    close(at.fd);
    at.fd = -1;
    return result;
}
