/*
 * Turns screens, changed rows and call details into frames and back: a type byte, the payload's
 * length in two bytes, low byte first, then the payload. The encoders write header and payload
 * into the caller's buffer and return the bytes used; the decoders take the bare payload that
 * nw_frame_at found and return -1 when it is malformed. A rows frame carries only differences, so
 * it makes sense only on top of the screen and rows frames before it, applied in order.
 */
#include "attach/node_wire.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Returns 0 while the frame is incomplete, -1 when its length is over max_len, else the bytes to
// drop from buf. The payload is not copied: f points into buf and is good only until buf changes.
// A key frame K 2 0 with its two bytes gives len 2 and returns 5.
long nw_frame_at(const unsigned char *buf, size_t n, size_t max_len, struct nw_frame *f)
{
    if (n < NW_HEADER)
        return 0;
    size_t len = (size_t)buf[1] | (size_t)buf[2] << 8;
    // Checked before the payload has arrived, so an oversized length is refused at once and not
    // waited for.
    if (len > max_len)
        return -1;
    if (n < NW_HEADER + len)
        return 0;
    f->type = buf[0];
    f->payload = buf + NW_HEADER;
    f->len = len;
    return (long)(NW_HEADER + len);
}

size_t nw_put_header(unsigned char *out, unsigned char type, size_t len)
{
    out[0] = type;
    out[1] = (unsigned char)(len & 0xFF);
    out[2] = (unsigned char)(len >> 8 & 0xFF);
    return NW_HEADER;
}

/* ---- Screen ---- */

static unsigned char cursor_byte(int v, int max)
{
    // Anything outside 1 to max becomes 0, when encoding and when decoding alike, so a reader
    // never gets a cursor beyond the screen.
    return v >= 1 && v <= max ? (unsigned char)v : 0;
}

size_t nw_encode_screen(const struct nw_screen *s, unsigned char *out)
{
    unsigned char *p = out + nw_put_header(out, NW_SCREEN, NW_SCREEN_LEN);
    *p++ = cursor_byte(s->cursor_x, SCR_COLS);
    *p++ = cursor_byte(s->cursor_y, SCR_ROWS);
    for (int i = 0; i < 4; i++)
        *p++ = (unsigned char)(s->bells >> (8 * i) & 0xFF);
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++) {
        *p++ = s->cells[i].ch;
        *p++ = s->cells[i].attr;
    }
    return NW_HEADER + NW_SCREEN_LEN;
}

int nw_decode_screen(const unsigned char *payload, size_t len, struct nw_screen *s)
{
    if (len != NW_SCREEN_LEN)
        return -1;
    const unsigned char *p = payload;
    s->cursor_x = cursor_byte(p[0], SCR_COLS);
    s->cursor_y = cursor_byte(p[1], SCR_ROWS);
    s->bells = (uint32_t)p[2] | (uint32_t)p[3] << 8 | (uint32_t)p[4] << 16 | (uint32_t)p[5] << 24;
    p += 6;
    for (int i = 0; i < SCR_ROWS * SCR_COLS; i++) {
        s->cells[i].ch = *p++;
        s->cells[i].attr = *p++;
    }
    return 0;
}

// Each row that differs from shown is sent whole and copied into shown, so the next call compares
// against this frame. A frame made here must therefore reach the client, or its copy and shown
// drift apart.
size_t nw_encode_rows(const struct nw_screen *s, struct scr_cell *shown, unsigned char *out)
{
    unsigned char *p = out + NW_HEADER;
    *p++ = cursor_byte(s->cursor_x, SCR_COLS);
    *p++ = cursor_byte(s->cursor_y, SCR_ROWS);
    for (int i = 0; i < 4; i++)
        *p++ = (unsigned char)(s->bells >> (8 * i) & 0xFF);
    for (int r = 0; r < SCR_ROWS; r++) {
        const struct scr_cell *now = s->cells + r * SCR_COLS;
        struct scr_cell *was = shown + r * SCR_COLS;
        if (memcmp(now, was, SCR_COLS * sizeof *now) == 0)
            continue;
        memcpy(was, now, SCR_COLS * sizeof *now);
        *p++ = (unsigned char)(r + 1);
        for (int c = 0; c < SCR_COLS; c++) {
            *p++ = now[c].ch;
            *p++ = now[c].attr;
        }
    }
    // The length is known only now that the rows are written, so the header is filled in last.
    // With no row changed it is 6: cursor and bells alone.
    size_t len = (size_t)(p - out) - NW_HEADER;
    nw_put_header(out, NW_ROWS, len);
    return NW_HEADER + len;
}

int nw_apply_rows(const unsigned char *payload, size_t len, struct nw_screen *s)
{
    if (len < 6 || (len - 6) % NW_ROW_LEN != 0)
        return -1;
    // Every row number is checked before anything is stored, so a refused payload leaves s as it
    // was.
    for (size_t at = 6; at < len; at += NW_ROW_LEN)
        if (payload[at] < 1 || payload[at] > SCR_ROWS)
            return -1;
    s->cursor_x = cursor_byte(payload[0], SCR_COLS);
    s->cursor_y = cursor_byte(payload[1], SCR_ROWS);
    s->bells = (uint32_t)payload[2] | (uint32_t)payload[3] << 8 | (uint32_t)payload[4] << 16 |
               (uint32_t)payload[5] << 24;
    for (size_t at = 6; at < len; at += NW_ROW_LEN) {
        struct scr_cell *row = s->cells + (payload[at] - 1) * SCR_COLS;
        const unsigned char *p = payload + at + 1;
        for (int c = 0; c < SCR_COLS; c++) {
            row[c].ch = *p++;
            row[c].attr = *p++;
        }
    }
    return 0;
}

/* ---- Info ---- */

/* Appends text, cut so that it ends before limit, and its NUL (which
 * may fall on limit itself). */
static size_t put_field(unsigned char *out, size_t at, size_t limit, const char *text)
{
    // A cut field puts its NUL on limit, so the next one starts beyond it; without the comparison
    // limit - at would wrap round to a huge size.
    size_t n = strnlen(text, at < limit ? limit - at : 0);
    memcpy(out + at, text, n);
    out[at + n] = '\0';
    return at + n + 1;
}

size_t nw_encode_info(const struct nw_info *info, unsigned char *out, size_t room)
{
    if (room > NW_HEADER + NW_INFO_MAX)
        room = NW_HEADER + NW_INFO_MAX;
    char num[4][24];
    snprintf(num[0], sizeof num[0], "%ld", info->minutes_left);
    snprintf(num[1], sizeof num[1], "%ld", info->idle_seconds);
    snprintf(num[2], sizeof num[2], "%ld", info->sysops);
    snprintf(num[3], sizeof num[3], "%ld", info->node);
    /* The numbers go in whatever the texts take: keep room for them and
     * for the texts' four NULs. */
    size_t numbers = strlen(num[0]) + strlen(num[1]) + strlen(num[2]) + strlen(num[3]) + 4;
    // With limit 100, a long text ends with its NUL at 100 and the three after it shrink to NULs
    // at 101 to 103. The numbers then start at 104, which is room - numbers, and fit exactly.
    size_t texts_room = room - numbers - 4;
    size_t at = NW_HEADER;
    at = put_field(out, at, texts_room, info->id);
    at = put_field(out, at, texts_room, info->node_dir);
    at = put_field(out, at, texts_room, info->caller);
    at = put_field(out, at, texts_room, info->line);
    for (int i = 0; i < 4; i++)
        at = put_field(out, at, room - 1, num[i]);
    nw_put_header(out, NW_INFO, at - NW_HEADER);
    return at;
}

/* The next NUL-ended field at *at, copied into dst (cut to fit); -1 when
 * the payload ends first. */
static int take_field(const unsigned char *p, size_t len, size_t *at, char *dst, size_t room)
{
    const unsigned char *end = (const unsigned char *)memchr(p + *at, '\0', len - *at);
    if (!end)
        return -1;
    size_t n = (size_t)(end - (p + *at));
    // A field too long for dst is cut, yet *at moves past all of it, so the next field is still
    // read from its own start.
    size_t keep = n < room - 1 ? n : room - 1;
    memcpy(dst, p + *at, keep);
    dst[keep] = '\0';
    *at += n + 1;
    return 0;
}

static int take_number(const unsigned char *p, size_t len, size_t *at, long *value)
{
    char text[24];
    if (take_field(p, len, at, text, sizeof text) != 0)
        return -1;
    char *end;
    errno = 0;
    *value = strtol(text, &end, 10);
    // Refuses an empty field, trailing characters and a value out of range; strtol reports the
    // last only through errno, hence the clearing before it.
    return end == text || *end != '\0' || errno != 0 ? -1 : 0;
}

int nw_decode_info(const unsigned char *payload, size_t len, struct nw_info *info)
{
    memset(info, 0, sizeof *info);
    size_t at = 0;
    if (take_field(payload, len, &at, info->id, sizeof info->id) != 0 ||
        take_field(payload, len, &at, info->node_dir, sizeof info->node_dir) != 0 ||
        take_field(payload, len, &at, info->caller, sizeof info->caller) != 0 ||
        take_field(payload, len, &at, info->line, sizeof info->line) != 0 ||
        take_number(payload, len, &at, &info->minutes_left) != 0 ||
        take_number(payload, len, &at, &info->idle_seconds) != 0 ||
        take_number(payload, len, &at, &info->sysops) != 0 ||
        take_number(payload, len, &at, &info->node) != 0)
        return -1;
    // Bytes left over after the eighth field make the payload malformed too.
    return at == len ? 0 : -1;
}
