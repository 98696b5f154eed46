/* A terminal of 25 x 80 that a process draws on (the caller's, a sysop's
 * attached), read back through libvterm, and a process on a pseudo-
 * terminal with such a terminal, for the end-to-end tests of attaching.
 * Header only: the tests that use it link libvterm themselves. */
#ifndef TESTING_ATTACH_TERMINAL_H
#define TESTING_ATTACH_TERMINAL_H

#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/cp437.h"
#include "platform/console/screen.h"
#include "testing/process.h"

namespace attach_test {

/* ANSI colour number to PC colour number (the map is its own inverse). */
const int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* A terminal of 25 x 80 that a process draws on, read back cell by cell
 * as CP437 codes and PC attributes. */
struct terminal {
    VTerm *vt;
    VTermScreen *vs;
    VTermState *st;
    bool cp437; /* the bytes are CP437 (the caller's), not UTF-8 */

    explicit terminal(bool cp437_bytes) : cp437(cp437_bytes)
    {
        vt = vterm_new(SCR_ROWS, SCR_COLS);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        st = vterm_obtain_state(vt);
        vterm_screen_enable_altscreen(vs, 1);
        vterm_screen_reset(vs, 1);
    }
    ~terminal() { vterm_free(vt); }
    terminal(const terminal &) = delete;
    terminal &operator=(const terminal &) = delete;

    void feed(const std::string &bytes)
    {
        std::string v;
        if (!cp437) {
            v = bytes;
        } else {
            /* Escape sequences and BEL, BS, LF, CR pass; other bytes are
             * their CP437 glyphs. */
            int seq = 0;
            for (unsigned char b : bytes) {
                if (seq == 1) {
                    v += (char)b;
                    seq = b == '[' ? 2 : 0;
                } else if (seq == 2) {
                    v += (char)b;
                    if (b >= 0x40 && b <= 0x7E)
                        seq = 0;
                } else if (b == 0x0C) {
                    v += "\x1b[H\x1b[2J"; /* form feed: a BBS terminal clears */
                } else if (b == 0x1B || b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) {
                    v += (char)b;
                    seq = b == 0x1B;
                } else {
                    uint32_t cp = cp437_to_unicode(b);
                    if (cp < 0x80) {
                        v += (char)cp;
                    } else if (cp < 0x800) {
                        v += (char)(0xC0 | cp >> 6);
                        v += (char)(0x80 | (cp & 0x3F));
                    } else {
                        v += (char)(0xE0 | cp >> 12);
                        v += (char)(0x80 | (cp >> 6 & 0x3F));
                        v += (char)(0x80 | (cp & 0x3F));
                    }
                }
            }
        }
        vterm_input_write(vt, v.data(), v.size());
    }
    VTermScreenCell cell(int x, int y) const
    {
        VTermScreenCell c;
        vterm_screen_get_cell(vs, VTermPos{y - 1, x - 1}, &c);
        return c;
    }
    int ch(int x, int y) const
    {
        uint32_t cp = cell(x, y).chars[0];
        return cp == 0 ? ' ' : cp437_from_unicode(cp);
    }
    int colour(VTermColor c, bool fg) const
    {
        if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c))
            return 7;
        if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c))
            return 0;
        if (VTERM_COLOR_IS_INDEXED(&c))
            return ansi_to_pc[c.indexed.idx & 7] | (c.indexed.idx >= 8 && c.indexed.idx < 16 ? 8 : 0);
        for (int i = 0; i < 16; i++) {
            VTermColor p;
            vterm_state_get_palette_color(st, i, &p);
            if (vterm_color_is_equal(&p, &c))
                return ansi_to_pc[i & 7] | (i >= 8 ? 8 : 0);
        }
        return -1;
    }
    int attr(int x, int y) const
    {
        VTermScreenCell c = cell(x, y);
        int fg = colour(c.fg, true), bg = colour(c.bg, false);
        if (c.attrs.reverse)
            std::swap(fg, bg);
        return (c.attrs.bold ? 0x08 : 0) | fg | (bg & 7) << 4 | (c.attrs.blink ? 0x80 : 0);
    }
    std::string row(int y) const
    {
        std::string t;
        for (int x = 1; x <= SCR_COLS; x++) {
            int c = ch(x, y);
            t += c >= 0x20 && c < 0x7F ? (char)c : '?';
        }
        return t;
    }
    bool shows(const std::string &text) const
    {
        for (int y = 1; y <= SCR_ROWS; y++)
            if (row(y).find(text) != std::string::npos)
                return true;
        return false;
    }
};

/* A process on a pseudo-terminal and the terminal it draws on. */
struct on_terminal {
    door_process p;
    terminal t;
    explicit on_terminal(bool cp437) : t(cp437) {}

    /* Reads for up to ms, until done says the screen is right. */
    bool until(const std::function<bool(const terminal &)> &done, int ms = 10000)
    {
        long end = now_ms() + ms;
        for (;;) {
            if (done(t))
                return true;
            long left = end - now_ms();
            if (left <= 0 || p.fd < 0)
                return false;
            struct pollfd f = {p.fd, POLLIN, 0};
            if (poll(&f, 1, (int)std::min(left, 50L)) <= 0)
                continue;
            char buf[65536];
            ssize_t n = read(p.fd, buf, sizeof buf);
            if (n <= 0)
                return done(t);
            p.transcript.append(buf, (size_t)n);
            t.feed(std::string(buf, (size_t)n));
        }
    }
    bool shows(const std::string &text, int ms = 10000)
    {
        return until([&](const terminal &screen) { return screen.shows(text); }, ms);
    }
    /* The bytes came, whatever is on the screen now. */
    bool sent(const std::string &text, int ms = 10000)
    {
        return until([&](const terminal &) { return p.transcript.find(text) != std::string::npos; }, ms);
    }
};


} // namespace attach_test

#endif
