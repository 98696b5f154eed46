/* Fuzz target of what either side of a node socket reads: any bytes, cut
 * into frames as the call cuts a client's (payloads of 2 bytes at most)
 * and as a client cuts the call's, each frame decoded by its type into
 * the info and the screen a client keeps. A frame's length never reaches
 * past the bytes, decoded texts always end within their fields, the
 * cursor is on the screen or 0, and a payload that is refused leaves the
 * screen as it was. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "attach/node_wire.h"

static void check_text(const char *text, size_t room)
{
    if (memchr(text, '\0', room) == NULL)
        abort();
}

static void read_stream(const uint8_t *data, size_t size, size_t max_len)
{
    static struct nw_screen screen, before;
    memset(&screen, 0, sizeof screen);
    size_t at = 0;
    while (at < size) {
        struct nw_frame f;
        long used = nw_frame_at(data + at, size - at, max_len, &f);
        if (used <= 0)
            return;
        if ((size_t)used > size - at || f.len > max_len || f.payload + f.len > data + size)
            abort();
        at += (size_t)used;
        before = screen;
        int r = -1;
        if (f.type == NW_SCREEN) {
            r = nw_decode_screen(f.payload, f.len, &screen);
        } else if (f.type == NW_ROWS) {
            r = nw_apply_rows(f.payload, f.len, &screen);
        } else if (f.type == NW_INFO) {
            struct nw_info info;
            if (nw_decode_info(f.payload, f.len, &info) == 0) {
                check_text(info.id, sizeof info.id);
                check_text(info.node_dir, sizeof info.node_dir);
                check_text(info.caller, sizeof info.caller);
                check_text(info.line, sizeof info.line);
            }
        }
        if (r != 0 && memcmp(&screen, &before, sizeof screen) != 0)
            abort();
        if (screen.cursor_x < 0 || screen.cursor_x > SCR_COLS || screen.cursor_y < 0 ||
            screen.cursor_y > SCR_ROWS)
            abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    read_stream(data, size, 2);
    read_stream(data, size, NW_FRAME_MAX - NW_HEADER);
    return 0;
}
