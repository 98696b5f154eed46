/* The sysop console: the in-memory screen drawn on a terminal through
 * ncursesw, and the terminal's keys onto the keyboard queue.
 *
 * ncurses runs on a terminal of its own (newterm on FILE streams opened
 * here), never on stdin/stdout directly, so a line that carries the caller
 * on standard I/O is not disturbed. Keypad translation is off: the raw
 * bytes go through con_decode_key, which is pure and tested on its own.
 *
 * The terminal is the sysop's only when the sysop asked for the console:
 * a board runs the door on the caller's terminal, and nothing the drop
 * file says may turn that terminal into the sysop's. A terminal that is
 * the same device as the caller's line is refused whatever the mode.
 */
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console_curses.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/log.h"
#include "platform/screen.h"

/* Bytes of a key sequence cut short by a read wait this long for the rest
 * before they are taken as they stand. */
enum { PENDING_MS = 100 };

/* The door window's rows above the status line's two. */
enum { STATUS_ROWS = 2, DOOR_ROWS = (int)SCR_ROWS - STATUS_ROWS };

struct con_state {
    int mode;
    int caller_on_line; /* a call's caller is on a line: standard I/O may be it */
    int active;
    int suspended;
    int atexit_done;
    SCREEN *screen;
    FILE *in, *out;
    int fd;         /* the terminal: read for keys, handed to the shell */
    int input_dead; /* end of file or error on the terminal */
    int say_fd = -1; /* the terminal being started, for con_say */
    int utf8;       /* the terminal's locale is UTF-8 */

    /* The part of the screen shown on a terminal smaller than 80x25:
     * the door window's first row and column shown (from 0). */
    int view_top, view_left;

    int colour;       /* colour pairs in use */
    int bright_fg;    /* colours 8-15 exist */
    short pair_of[16][8]; /* 0 not made yet, -1 none to be had */
    short next_pair;

    int full;          /* next refresh redraws everything */
    const struct scr_cell *drawn; /* the image last drawn, whose change count... */
    uint32_t changes;  /* ...was this then */
    uint32_t bells;    /* scr_bells() when last rung */
    struct scr_cell last[SCR_ROWS * SCR_COLS];

    unsigned char keys[64];
    size_t nkeys;
    struct timespec keys_since;

    struct sigaction old_winch;
};

static struct con_state con;
static volatile sig_atomic_t con_winch;
/* ncursesw, once a console has started. */
static const struct curses_lib *nc;

void con_set_mode(int mode)
{
    con.mode = mode;
}

int con_mode(void)
{
    return con.mode;
}

int con_active(void)
{
    return con.active;
}

int con_watched(void)
{
    return (con.active && !con.input_dead) || con.mode == CON_MEMORY;
}

int con_poll_fd(void)
{
    if (!con.active || con.suspended || con.input_dead)
        return -1;
    return con.fd;
}

static long ms_since(const struct timespec *t);
static void decode_held(int final);

/* ---- Taking over the terminal ------------------------------------------ */

static void on_winch(int sig)
{
    (void)sig;
    con_winch = 1;
}

/* 1 when the sysop's locale (LC_ALL, LC_CTYPE, LANG) is a UTF-8 one; a
 * UTF-8 locale that is not installed counts by its name. */
static int locale_is_utf8(void)
{
    locale_t loc = newlocale(LC_CTYPE_MASK, "", (locale_t)0);
    if (loc) {
        int utf8 = strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
        freelocale(loc);
        return utf8;
    }
    const char *name = getenv("LC_ALL");
    if (!name || !*name)
        name = getenv("LC_CTYPE");
    if (!name || !*name)
        name = getenv("LANG");
    return name && (strcasestr(name, "utf-8") || strcasestr(name, "utf8"));
}

/* Wide characters need a UTF-8 character type: the user's own locale, or
 * the C library's built-in UTF-8 one when that is not installed. Any other
 * locale leaves the C character type, and the drawing keeps to ASCII and
 * the terminal's line-drawing set. Only LC_CTYPE changes, so numbers
 * print as before (and a single byte's case never changes with it). */
static void choose_locale(void)
{
    con.utf8 = locale_is_utf8();
    if (!con.utf8) {
        setlocale(LC_CTYPE, "C");
        return;
    }
    if (setlocale(LC_CTYPE, "") && strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    if (setlocale(LC_CTYPE, "C.UTF-8") || setlocale(LC_CTYPE, "C.utf8"))
        return;
    con.utf8 = 0;
    setlocale(LC_CTYPE, "C");
}

void con_say(const char *text)
{
    if (con.say_fd >= 0) {
        char line[256];
        int n = snprintf(line, sizeof line, "voxtrellan: %s\r\n", text);
        if (n > 0 && write(con.say_fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1) < 0) {
            /* the log below has it all the same */
        }
    }
    log_msg(LOG_WARNING, "%s", text);
}

/* The sysop's terminal as one read-write descriptor, -1 when there is
 * none that is not the caller's: standard I/O's terminal when no caller
 * is on a line (a local call, the attach client), else the controlling
 * terminal (/dev/tty). */
static int open_terminal(void)
{
    int fd = -1;
    if (!con.caller_on_line && isatty(0)) {
        const char *name = ttyname(0);
        fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (fd < 0)
            fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    } else {
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && !isatty(fd)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        con_say("no terminal for the sysop console; the door runs without it");
        return -1;
    }
    /* A board that starts the door on a pseudo-terminal makes it the
     * controlling one: /dev/tty is then the caller's line. */
    if (con.caller_on_line && con_is_callers_line(fd, line_mode())) {
        close(fd);
        con_say("the sysop console's terminal is the caller's line; the door runs without it");
        return -1;
    }
    return fd;
}

static void setup_colours(void)
{
    con.colour = 0;
    con.bright_fg = 0;
    memset(con.pair_of, 0, sizeof con.pair_of);
    con.next_pair = 1;
    if (!nc->has_colors() || nc->start_color() != OK || *nc->color_pairs_var < 2 ||
        *nc->colors_var < 8)
        return;
    con.colour = 1;
    con.bright_fg = *nc->colors_var >= 16;
}

static void release_terminal(void)
{
    if (con.screen) {
        nc->delscreen(con.screen);
        con.screen = NULL;
    }
    if (con.in)
        fclose(con.in);
    if (con.out)
        fclose(con.out);
    con.in = con.out = NULL;
    con.fd = -1;
}

/* Says on the terminal itself (the sysop's) that it cannot be drawn on. */
static void say_cannot_draw(int fd)
{
    const char *term = getenv("TERM");
    char shown[41] = "unset";
    if (term) {
        size_t n = 0;
        for (; term[n] && n < sizeof shown - 1; n++)
            shown[n] = term[n] > 0x20 && term[n] < 0x7F ? term[n] : '?';
        shown[n] = '\0';
    }
    char text[160];
    snprintf(text, sizeof text,
             "the sysop console cannot draw on this terminal (TERM=%s); "
             "the door runs without it", shown);
    con.say_fd = fd;
    con_say(text);
    con.say_fd = -1;
}

static void stop_at_exit(void)
{
    con_stop();
}

int con_start(void)
{
    if (con.active)
        return 1;
    int fd = open_terminal();
    if (fd < 0)
        return 0;
    int fd2 = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    con.fd = fd;
    con.in = fdopen(fd, "r");
    con.out = fd2 >= 0 ? fdopen(fd2, "w") : NULL;
    if (!con.in || !con.out) {
        if (!con.in)
            close(fd);
        if (!con.out && fd2 >= 0)
            close(fd2);
        release_terminal();
        return 0;
    }

    const char *why = NULL;
    nc = curses_load(&why);
    if (nc == NULL) {
        char text[160];
        snprintf(text, sizeof text, "the sysop console cannot draw: %s; the door runs without it",
                 why);
        con.say_fd = fd;
        con_say(text);
        con.say_fd = -1;
        release_terminal();
        return 0;
    }

    choose_locale();
    /* Our handler before newterm, so ncurses leaves SIGWINCH to us: the
     * size is checked on the next refresh. SA_RESTART keeps the other
     * blocking calls of the program from failing with EINTR; poll() in
     * the wait returns all the same (it is never restarted), so the
     * redraw comes at once. */
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &con.old_winch);

    con.screen = nc->newterm(NULL, con.out, con.in);
    char *cup = NULL;
    if (con.screen) {
        nc->set_term(con.screen);
        cup = nc->tigetstr("cup");
    }
    if (cup == NULL || cup == (char *)-1) {
        /* a terminal that cannot place the cursor cannot show a screen */
        if (con.screen)
            nc->endwin();
        sigaction(SIGWINCH, &con.old_winch, NULL);
        say_cannot_draw(fd);
        release_terminal();
        return 0;
    }
    WINDOW *win = *nc->stdscr_var;
    nc->raw();
    nc->noecho();
    nc->nonl();
    nc->keypad(win, FALSE);
    nc->nodelay(win, TRUE);
    nc->intrflush(win, FALSE);
    nc->scrollok(win, FALSE);
    nc->leaveok(win, FALSE);
    setup_colours();

    con.active = 1;
    con.suspended = 0;
    con.input_dead = 0;
    con.nkeys = 0;
    con.full = 1;
    con.view_top = con.view_left = 0;
    con.bells = scr_bells();
    con_winch = 0;
    if (!con.atexit_done) {
        atexit(stop_at_exit);
        con.atexit_done = 1;
    }
    con_refresh();
    return 1;
}

int con_begin_call(int local_call)
{
    con.caller_on_line = !local_call;
    switch (con.mode) {
    case CON_TTY:
        return con_start();
    case CON_MEMORY:
        return 1;
    default:
        return 0;
    }
}

void con_stop(void)
{
    if (!con.active)
        return;
    nc->set_term(con.screen);
    if (!con.suspended) {
        nc->curs_set(1);
        nc->endwin();
    }
    sigaction(SIGWINCH, &con.old_winch, NULL);
    release_terminal();
    con.active = 0;
    con.suspended = 0;
}

void con_suspend(void)
{
    if (!con.active || con.suspended)
        return;
    nc->def_prog_mode();
    nc->endwin();
    con.suspended = 1;
}

void con_resume(void)
{
    if (!con.active || !con.suspended)
        return;
    nc->reset_prog_mode();
    con.suspended = 0;
    con.full = 1;
    con_winch = 1; /* the size may have changed meanwhile */
    nc->clearok(*nc->curscr_var, TRUE);
    con_refresh();
}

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
