/* libvterm as the caller's terminal in tests: an 80 x 25 screen fed the
 * bytes a terminal of today receives (UTF-8), whose cells are read back
 * as code points and PC attributes for comparison with the local screen.
 *
 * Cells become PC attributes so: colour index through the ANSI-to-PC
 * colour order, bold or a bright index as the bright bit, blink as bit 7,
 * the default colours as 7 on 0. Header only: the tests that use it link
 * libvterm themselves. */
#ifndef TESTING_VTERM_SCREEN_H
#define TESTING_VTERM_SCREEN_H

#include <stdint.h>

#include <string>

#include <vterm.h>

#include "platform/cp437.h"
#include "platform/console/screen.h"

/* CP437 bytes as a terminal set to CP437 shows them, for a terminal that
 * takes UTF-8: each of 0x80-0xFF its glyph, one cell each. */
inline std::string cp437_as_utf8(const std::string &bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += (char)b;
            continue;
        }
        uint32_t cp = cp437_to_unicode(b);
        if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
        }
        out += (char)(0x80 | (cp & 0x3F));
    }
    return out;
}

struct vterm_screen {
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;

    vterm_screen()
    {
        vt = vterm_new(SCR_ROWS, SCR_COLS);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        state = vterm_obtain_state(vt);
        vterm_screen_reset(screen, 1);
    }
    ~vterm_screen() { vterm_free(vt); }
    vterm_screen(const vterm_screen &) = delete;
    vterm_screen &operator=(const vterm_screen &) = delete;

    /* Bytes as the terminal receives them. */
    void write(const std::string &bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    /* Cursor from 1, as ours. */
    void cursor(int *x, int *y) const
    {
        VTermPos p;
        vterm_state_get_cursorpos(state, &p);
        *x = p.col + 1;
        *y = p.row + 1;
    }
    VTermScreenCell cell(int x, int y) const
    {
        VTermScreenCell c;
        VTermPos p = {y - 1, x - 1};
        vterm_screen_get_cell(screen, p, &c);
        return c;
    }
    /* The code point shown in a cell (a blank for an empty one). */
    uint32_t code_point(int x, int y) const
    {
        VTermScreenCell c = cell(x, y);
        return c.chars[0] ? c.chars[0] : 0x20;
    }
};

/* ANSI colour number to PC colour number (and back: the map is its own
 * inverse). */
inline int vterm_ansi_to_pc(int ansi)
{
    static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[ansi & 7];
}

/* The PC colour number of a cell's colour, -1 when it is none of the 16. */
inline int vterm_pc_colour(const VTermState *state, VTermColor c, bool fg)
{
    if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c))
        return 7;
    if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c))
        return 0;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return vterm_ansi_to_pc(c.indexed.idx) | (c.indexed.idx >= 8 && c.indexed.idx < 16 ? 8 : 0);
    for (int i = 0; i < 16; i++) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        if (vterm_color_is_equal(&p, &c))
            return vterm_ansi_to_pc(i) | (i >= 8 ? 8 : 0);
    }
    return -1;
}

/* A cell's PC attribute, -1 when its colours are none of the 16. */
inline int vterm_pc_attr(const vterm_screen &v, const VTermScreenCell &c)
{
    int fg = vterm_pc_colour(v.state, c.fg, true);
    int bg = vterm_pc_colour(v.state, c.bg, false);
    if (fg < 0 || bg < 0)
        return -1;
    return (c.attrs.bold ? 0x08 : 0) | fg | ((bg & 7) << 4) | (c.attrs.blink ? 0x80 : 0);
}

#endif
