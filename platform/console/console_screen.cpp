/* The sysop console's drawing of the in-memory screen on the terminal,
 * and the terminal's keys read and decoded onto the keyboard queue. */
#include "platform/console/console.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console/console_state.h"
#include "platform/cp437.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"

using namespace con_internal;

static long ms_since(const struct timespec *t);
static void decode_held(int final);

/* ---- Drawing ------------------------------------------------------------ */

/* PC colour numbers (bit 0 blue, bit 1 green, bit 2 red) as curses colours. */
static const short curses_colour[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

/* The colour pair for PC foreground fg (0-15) on background bg (0-7),
 * made when first needed; -1 when the terminal has no more pairs. */
static short pair_for(int fg, int bg)
{
    short p = con.pair_of[fg][bg];
    if (p != 0)
        return p;
    p = -1;
    if (con.next_pair < *nc->color_pairs_var) {
        short f = (short)(curses_colour[fg & 7] + (fg & 8 ? 8 : 0));
        if (nc->init_pair(con.next_pair, f, curses_colour[bg]) == OK)
            p = con.next_pair++;
    }
    con.pair_of[fg][bg] = p;
    return p;
}

/* Curses attributes and pair for a PC text attribute. */
static void style_for(unsigned char attr, attr_t *a, short *pair)
{
    int fg = attr & 0x07, bright = attr & 0x08, bg = (attr >> 4) & 0x07;
    *a = attr & 0x80 ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (con.colour) {
        int f = fg;
        if (bright && con.bright_fg)
            f |= 8;
        else if (bright)
            *a |= A_BOLD;
        short p = pair_for(f, bg);
        if (p > 0) {
            *pair = p;
            return;
        }
    }
    /* monochrome: a coloured background shows as reverse video */
    if (bright)
        *a |= A_BOLD;
    if (bg != 0)
        *a |= A_REVERSE;
}

static void draw_cell(int row, int col, struct scr_cell c)
{
    attr_t a;
    short pair;
    style_for(c.attr, &a, &pair);
    if (con.utf8) {
        wchar_t wc[2] = {(wchar_t)cp437_to_unicode(c.ch), 0};
        cchar_t cc;
        nc->setcchar(&cc, wc, a, pair, NULL);
        nc->wmove(*nc->stdscr_var, row, col);
        nc->wadd_wch(*nc->stdscr_var, &cc);
        return;
    }
    /* ncurses draws an ACS_ character with the terminal's line-drawing
     * set, or as its own ASCII stand-in where the terminal has none */
    chtype ch;
    char acs = cp437_acs(c.ch);
    if (c.ch >= 0x20 && c.ch < 0x7F)
        ch = c.ch;
    else if (acs)
        ch = nc->acs_map_var[(unsigned char)acs]; /* NCURSES_ACS(acs) */
    else
        ch = (unsigned char)cp437_ascii(c.ch);
    nc->wmove(*nc->stdscr_var, row, col);
    nc->waddch(*nc->stdscr_var, ch | a | COLOR_PAIR(pair));
}

/* Takes a new terminal size after SIGWINCH (or a shell). */
static void check_size(void)
{
    struct winsize ws;
    if (ioctl(con.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return;
    if (ws.ws_row != *nc->lines_var || ws.ws_col != *nc->cols_var)
        nc->resize_term(ws.ws_row, ws.ws_col);
    nc->clearok(*nc->curscr_var, TRUE);
    con.full = 1;
}

/* Rows of the terminal left for the door window: all 23 when it has 25,
 * fewer on a smaller one (the status line keeps its two at the bottom). */
static int door_rows_shown(void)
{
    int rows = *nc->lines_var - STATUS_ROWS;
    if (rows > DOOR_ROWS)
        rows = DOOR_ROWS;
    return rows < 0 ? 0 : rows;
}

/* Moves the door window's view the least that shows the cursor (x, y
 * from 1); a redraw of everything when it moved. */
static void follow_cursor(int x, int y)
{
    int rows = door_rows_shown();
    int cols = *nc->cols_var < SCR_COLS ? *nc->cols_var : SCR_COLS;
    int top = con.view_top, left = con.view_left;
    if (y >= 1 && y <= DOOR_ROWS) {
        if (y - 1 < top)
            top = y - 1;
        else if (y - 1 >= top + rows)
            top = y - rows;
        if (x >= 1 && x <= SCR_COLS) {
            if (x - 1 < left)
                left = x - 1;
            else if (x - 1 >= left + cols)
                left = x - cols;
        }
    }
    if (top > DOOR_ROWS - rows)
        top = DOOR_ROWS - rows;
    if (left > SCR_COLS - cols)
        left = SCR_COLS - cols;
    if (top < 0)
        top = 0;
    if (left < 0)
        left = 0;
    if (top != con.view_top || left != con.view_left) {
        con.view_top = top;
        con.view_left = left;
        con.full = 1;
    }
}

/* Where screen cell (r, c), from 0, lands on the terminal; 0 when off it.
 * The status rows are shown from their first column. */
static int place(int r, int c, int *row, int *col)
{
    int rows = door_rows_shown();
    if (r < DOOR_ROWS) {
        *row = r - con.view_top;
        *col = c - con.view_left;
        if (*row < 0 || *row >= rows)
            return 0;
    } else {
        *row = rows + (r - DOOR_ROWS);
        *col = c;
    }
    return *row < *nc->lines_var && *col >= 0 && *col < *nc->cols_var;
}

/* A terminal with no room for a door row: what it needs, said plainly. */
static void draw_too_small(void)
{
    static const char text[] = "The sysop console needs 80x25.";
    WINDOW *win = *nc->stdscr_var;
    nc->werase(win);
    nc->wmove(win, 0, 0);
    nc->waddnstr(win, text, *nc->cols_var);
    nc->curs_set(0);
    nc->wrefresh(win);
}

void con_refresh(void)
{
    if (!con.active || con.suspended)
        return;
    struct con_image image;
    image.cells = scr_cells();
    scr_cursor_abs(&image.cursor_x, &image.cursor_y);
    image.changes = scr_changes();
    image.bells = scr_bells();
    con_show(&image);
}

void con_show(const struct con_image *image)
{
    if (!con.active || con.suspended)
        return;
    nc->set_term(con.screen);
    /* The wait reads keys only when the terminal has sent some; a
     * sequence left cut short is settled here, as the wait calls this on
     * every turn. */
    if (con.nkeys > 0 && ms_since(&con.keys_since) >= PENDING_MS)
        decode_held(1);
    if (con_winch) {
        con_winch = 0;
        check_size();
    }
    uint32_t bells = image->bells;
    if (bells != con.bells) {
        con.bells = bells;
        nc->beep();
    }
    /* A change count says something only of the image it belongs to:
     * another image (the call's screen that attach draws, after the
     * process's own at the start) is drawn whole. */
    if (image->cells != con.drawn) {
        con.drawn = image->cells;
        con.full = 1;
    }
    uint32_t changes = image->changes;
    if (!con.full && changes == con.changes)
        return;
    con.changes = changes;
    if (door_rows_shown() < 1) {
        con.full = 1;
        draw_too_small();
        return;
    }

    int x = image->cursor_x, y = image->cursor_y;
    follow_cursor(x, y);
    const struct scr_cell *cells = image->cells;
    WINDOW *win = *nc->stdscr_var;
    if (con.full)
        nc->werase(win);
    for (int r = 0; r < SCR_ROWS; r++) {
        for (int c = 0; c < SCR_COLS; c++) {
            int row, col;
            if (!place(r, c, &row, &col))
                continue;
            int i = r * SCR_COLS + c;
            struct scr_cell cell = cells[i];
            if (con.full || cell.ch != con.last[i].ch || cell.attr != con.last[i].attr) {
                draw_cell(row, col, cell);
                con.last[i] = cell;
            }
        }
    }
    con.full = 0;

    int row, col;
    if (x >= 1 && y >= 1 && x <= SCR_COLS && y <= SCR_ROWS && place(y - 1, x - 1, &row, &col)) {
        nc->wmove(win, row, col);
        nc->curs_set(1);
    } else {
        nc->curs_set(0);
    }
    nc->wrefresh(win);
}

/* ---- Keys --------------------------------------------------------------- */

static long ms_since(const struct timespec *t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)(now.tv_sec - t->tv_sec) * 1000 + (now.tv_nsec - t->tv_nsec) / 1000000;
}

/* Decodes the bytes held; with final set, a sequence cut short is taken
 * as it stands. A lone ESC at the end of what was read is Esc. */
static void decode_held(int final)
{
    size_t off = 0;
    while (off < con.nkeys) {
        const unsigned char *p = con.keys + off;
        size_t left = con.nkeys - off;
        uint16_t code = 0;
        size_t used = con_decode_key(p, left, &code);
        if (used == 0) {
            if (final || (left == 1 && p[0] == 0x1B) || con.nkeys == sizeof con.keys)
                used = con_decode_key_final(p, left, &code);
            else
                break;
        }
        if (code != 0)
            kbd_push(code);
        off += used;
    }
    memmove(con.keys, con.keys + off, con.nkeys - off);
    con.nkeys -= off;
}

void con_read_keys(void)
{
    if (!con.active || con.suspended || con.input_dead)
        return;
    struct pollfd p;
    p.fd = con.fd;
    p.events = POLLIN;
    p.revents = 0;
    ssize_t got = 0;
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & POLLIN) {
            got = read(con.fd, con.keys + con.nkeys, sizeof con.keys - con.nkeys);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                con.input_dead = 1;
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            con.input_dead = 1;
        }
    }
    if (got > 0) {
        con.nkeys += (size_t)got;
        clock_gettime(CLOCK_MONOTONIC, &con.keys_since);
        decode_held(0);
    } else if (con.nkeys > 0 && (con.input_dead || ms_since(&con.keys_since) >= PENDING_MS)) {
        decode_held(1);
    }
}
