/* The RLogin handshake and the caller's stream filter (rlogin.h). */
#include "platform/line/rlogin.h"

#include <string.h>

void rl_handshake_reset(struct rl_handshake *h)
{
    memset(h, 0, sizeof *h);
}

enum rl_result rl_handshake_feed(struct rl_handshake *h, const unsigned char *in, size_t n,
                                 size_t *used)
{
    char *fields[3] = {h->client_user, h->server_user, h->terminal};
    for (size_t i = 0; i < n; i++) {
        unsigned char b = in[i];
        if (h->step == 0) {
            if (b != 0) {
                *used = i;
                return RL_BAD_START;
            }
            h->step = 1;
            h->len = 0;
            continue;
        }
        char *field = fields[h->step - 1];
        if (b == 0) {
            field[h->len] = '\0';
            h->len = 0;
            if (++h->step == 4) {
                *used = i + 1;
                return RL_DONE;
            }
            continue;
        }
        if (h->len == RL_FIELD_MAX) {
            *used = i;
            return RL_TOO_LONG;
        }
        field[h->len++] = (char)b;
    }
    *used = n;
    return RL_MORE;
}

static const unsigned char magic[4] = {0xFF, 0xFF, 's', 's'};

void rl_filter_reset(struct rl_filter *f)
{
    memset(f, 0, sizeof *f);
}

/* One byte through the filter. The bytes held back are always the first
 * matched bytes of the magic, so they need no store of their own: when
 * the next byte does not go on with it, the first of them was data, and
 * the others are looked at again, as is the byte. */
static void filter_byte(struct rl_filter *f, unsigned char b, unsigned char *out, size_t *o)
{
    if (f->matched >= 4) { /* the size itself */
        f->size[f->matched - 4] = b;
        if (++f->matched == RL_WINDOW_MSG) {
            f->matched = 0;
            f->rows = (unsigned)f->size[0] << 8 | f->size[1];
            f->cols = (unsigned)f->size[2] << 8 | f->size[3];
        }
        return;
    }
    if (b == magic[f->matched]) {
        f->matched++;
        return;
    }
    if (f->matched == 0) {
        out[(*o)++] = b;
        return;
    }
    int again = f->matched - 1;
    f->matched = 0;
    out[(*o)++] = magic[0];
    for (int i = 1; i <= again; i++)
        filter_byte(f, magic[i], out, o);
    filter_byte(f, b, out, o);
}

size_t rl_filter_input(struct rl_filter *f, const unsigned char *in, size_t n, unsigned char *out)
{
    size_t o = 0;
    for (size_t i = 0; i < n; i++)
        filter_byte(f, in[i], out, &o);
    return o;
}
