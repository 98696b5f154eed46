/* The RLogin protocol (RFC 1282) as a door server speaks it, without I/O,
 * for the rlogin line and for tests and fuzzing.
 *
 * A client opens with four NUL-ended pieces: an empty one, the client
 * user, the server user, and the terminal type with its speed
 * ("ansi-bbs/38400"). The server answers one NUL byte; from then on the
 * connection is the caller's bytes both ways, except that the client may
 * put window-size messages into its stream (0xFF 0xFF 's' 's', then rows,
 * columns, width and height in pixels, 16 bits each): those are taken out
 * here, whatever the read boundaries. Nothing else is escaped: a caller's
 * 0xFF is data.
 *
 * Every field is bounded: a handshake that runs past RL_FIELD_MAX
 * characters in one field is refused, so the whole of it never takes more
 * than RL_HANDSHAKE_MAX bytes, however much a peer sends.
 */
#ifndef PLATFORM_RLOGIN_H
#define PLATFORM_RLOGIN_H

#include <stddef.h>

enum {
    RL_FIELD_MAX = 255,                          /* characters of one field */
    RL_HANDSHAKE_MAX = 1 + 3 * (RL_FIELD_MAX + 1), /* the longest handshake */
    RL_WINDOW_MSG = 12,                          /* bytes of a window-size message */
    RL_HELD_MAX = 3,                             /* bytes a filter may hold back */
};

/* The handshake as it is read. */
struct rl_handshake {
    int step;       /* 0: the opening NUL; 1 to 3: the fields; 4: done */
    size_t len;     /* characters of the field being read */
    char client_user[RL_FIELD_MAX + 1];
    char server_user[RL_FIELD_MAX + 1];
    char terminal[RL_FIELD_MAX + 1];  /* type and speed, as sent */
};

enum rl_result {
    RL_MORE,       /* everything taken, the handshake goes on */
    RL_DONE,       /* the handshake is complete */
    RL_BAD_START,  /* the first byte is not NUL: no RLogin client */
    RL_TOO_LONG,   /* a field longer than RL_FIELD_MAX */
};

void rl_handshake_reset(struct rl_handshake *h);
/* Takes bytes of the handshake; *used gets how many were its own (after
 * RL_DONE the rest is the caller's first input). */
enum rl_result rl_handshake_feed(struct rl_handshake *h, const unsigned char *in, size_t n,
                                 size_t *used);

/* What the caller's stream filter holds between reads. */
struct rl_filter {
    int matched;   /* bytes of a window-size message seen so far */
    unsigned rows, cols;  /* the last window size the client sent, 0 when none */
    unsigned char size[8];
};

void rl_filter_reset(struct rl_filter *f);
/* Copies n bytes into out without the window-size messages; out has room
 * for n + RL_HELD_MAX (bytes held back from the last call may come out
 * now). Returns the count written. */
size_t rl_filter_input(struct rl_filter *f, const unsigned char *in, size_t n, unsigned char *out);

#endif
