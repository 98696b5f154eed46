/* What a running call and a sysop's client say to each other over the
 * call's node socket (node_dir.h says where the sockets are and who may
 * reach them).
 *
 * Every message is a frame: a type byte, a 16-bit little-endian payload
 * length, then the payload.
 *   client -> call
 *     'H' hello   1 byte: 'A' attach (screen and keys until either side
 *                 leaves) or 'Q' query (one info frame, then the call
 *                 closes). The first frame; nothing is sent before it.
 *     'K' key     2 bytes: a BIOS key code, pushed as the sysop's key.
 *   call -> client
 *     'I' info    fields, each ended by a NUL: id, node directory, caller,
 *                 line mode, minutes left, seconds since the caller's last
 *                 key, sysops attached, the board's node number
 *                 (numbers in decimal).
 *     'S' screen  cursor column and row in screen coordinates (1 byte
 *                 each), the number of bells rung so far (4 bytes), then
 *                 25 x 80 cells of (CP437 code, attribute), row by row.
 *     'R' rows    what changed since the screen last sent to this client:
 *                 cursor and bells as in 'S', then for each changed row its
 *                 number (1-25) and its 80 cells. (A keystroke's echo is a
 *                 row, not a screen.)
 *     'E' end     1 byte: the exit code the call ended with.
 * Anything else, or a length a type cannot have, ends the connection.
 */
#ifndef PLATFORM_NODE_WIRE_H
#define PLATFORM_NODE_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/console/screen.h"

enum {
    NW_HEADER = 3,
    NW_HELLO = 'H',
    NW_KEY = 'K',
    NW_INFO = 'I',
    NW_SCREEN = 'S',
    NW_ROWS = 'R',
    NW_END = 'E',
    NW_ROLE_ATTACH = 'A',
    NW_ROLE_QUERY = 'Q',
    NW_SCREEN_LEN = 6 + SCR_ROWS * SCR_COLS * 2,
    NW_ROW_LEN = 1 + SCR_COLS * 2,
    NW_ROWS_MAX = 6 + SCR_ROWS * NW_ROW_LEN,
    NW_INFO_MAX = 1400,
    /* The longest frame either side sends. */
    NW_FRAME_MAX = NW_HEADER + NW_ROWS_MAX,
};

/* One frame found at the start of a buffer. */
struct nw_frame {
    unsigned char type;
    const unsigned char *payload;
    size_t len;
};

/* Looks for a whole frame at the start of buf (n bytes): returns its size
 * and fills *f, 0 when the frame is not complete yet, -1 when its length
 * is above max_len (the connection is to be dropped). */
long nw_frame_at(const unsigned char *buf, size_t n, size_t max_len, struct nw_frame *f);
/* Writes a header for a payload of len bytes; returns NW_HEADER. */
size_t nw_put_header(unsigned char *out, unsigned char type, size_t len);

struct nw_screen {
    int cursor_x, cursor_y; /* 1-based; 0 when outside the screen */
    uint32_t bells;
    struct scr_cell cells[SCR_ROWS * SCR_COLS];
};
/* The whole screen frame into out (NW_HEADER + NW_SCREEN_LEN bytes). */
size_t nw_encode_screen(const struct nw_screen *s, unsigned char *out);
/* 0 when the payload is a screen, -1 when not. */
int nw_decode_screen(const unsigned char *payload, size_t len, struct nw_screen *s);
/* The rows frame into out (up to NW_HEADER + NW_ROWS_MAX bytes) for a
 * client that was last sent shown: the rows of s that differ from it;
 * shown becomes s. */
size_t nw_encode_rows(const struct nw_screen *s, struct scr_cell *shown, unsigned char *out);
/* Applies a rows payload to s; -1 (s unchanged) when it is no rows frame. */
int nw_apply_rows(const unsigned char *payload, size_t len, struct nw_screen *s);

struct nw_info {
    char id[16];
    char node_dir[1024];
    char caller[64];
    char line[64];
    long minutes_left;
    long idle_seconds;
    long sysops;
    long node; /* the board's node number (the drop file's, or --node) */
};
/* The info frame into out (room bytes, at least NW_HEADER + NW_INFO_MAX);
 * text too long for its field is cut. Returns the frame's size. */
size_t nw_encode_info(const struct nw_info *info, unsigned char *out, size_t room);
/* 0 when the payload holds the eight fields, -1 when not. */
int nw_decode_info(const unsigned char *payload, size_t len, struct nw_info *info);

#endif
