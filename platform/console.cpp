/* The sysop console: the in-memory screen drawn on a terminal through
 * ncursesw, and the terminal's keys onto the keyboard queue.
 *
 * ncurses runs on a terminal of its own (newterm on FILE streams opened
 * here), never on stdin/stdout directly, so a line that carries the caller
 * on standard I/O is not disturbed. Keypad translation is off: the raw
 * bytes go through con_decode_key, which is pure and tested on its own.
 */
#include "platform/console.h"

#include <curses.h>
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
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"

/* Bytes of a key sequence cut short by a read wait this long for the rest
 * before they are taken as they stand. */
enum { PENDING_MS = 100 };

struct con_state {
    int mode;
    int stdio_taken; /* the call's line is on standard I/O */
    int active;
    int suspended;
    int atexit_done;
    SCREEN *screen;
    FILE *in, *out;
    int fd;         /* the terminal: read for keys, handed to the shell */
    int input_dead; /* end of file or error on the terminal */

    int colour;       /* colour pairs in use */
    int bright_fg;    /* colours 8-15 exist */
    short pair_of[16][8]; /* 0 not made yet, -1 none to be had */
    short next_pair;

    int full;          /* next refresh redraws everything */
    uint32_t changes;  /* scr_changes() when last drawn */
    uint32_t bells;    /* scr_bells() when last rung */
    struct scr_cell last[SCR_ROWS * SCR_COLS];

    unsigned char keys[64];
    size_t nkeys;
    struct timespec keys_since;

    struct sigaction old_winch;
};

static struct con_state con;
static volatile sig_atomic_t con_winch;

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

/* Wide characters need a UTF-8 character type; the user's own locale when
 * it is one, else the C library's built-in UTF-8 locale. Only LC_CTYPE
 * changes, so numbers print as before. */
static void want_utf8_locale(void)
{
    if (setlocale(LC_CTYPE, "") && strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    if (setlocale(LC_CTYPE, "C.UTF-8") || setlocale(LC_CTYPE, "C.utf8") ||
        setlocale(LC_CTYPE, "en_US.UTF-8"))
        return;
    setlocale(LC_CTYPE, "C");
}

/* 1 when descriptor fd is this process's controlling terminal, the one
 * that /dev/tty opens. (Comparing device numbers does not work: an open
 * of /dev/tty reports /dev/tty's own.) */
static int is_controlling_tty(int fd)
{
    if (!isatty(fd))
        return 0;
    pid_t sid = tcgetsid(fd);
    return sid != (pid_t)-1 && sid == getsid(0);
}

/* The sysop's terminal as one read-write descriptor, -1 when there is
 * none that is not the caller's. */
static int open_terminal(void)
{
    if (!con.stdio_taken && isatty(0)) {
        const char *name = ttyname(0);
        int fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (fd < 0)
            fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
        return fd;
    }
    /* The controlling terminal may be the very line the caller is on (a
     * board that starts doors on a pseudo-terminal): never draw there. */
    if (con.stdio_taken && (is_controlling_tty(0) || is_controlling_tty(1)))
        return -1;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!isatty(fd)) {
        close(fd);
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
    if (!has_colors() || start_color() != OK || COLOR_PAIRS < 2 || COLORS < 8)
        return;
    con.colour = 1;
    con.bright_fg = COLORS >= 16;
}

static void release_terminal(void)
{
    if (con.screen) {
        delscreen(con.screen);
        con.screen = NULL;
    }
    if (con.in)
        fclose(con.in);
    if (con.out)
        fclose(con.out);
    con.in = con.out = NULL;
    con.fd = -1;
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

    want_utf8_locale();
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

    con.screen = newterm(NULL, con.out, con.in);
    if (!con.screen) {
        sigaction(SIGWINCH, &con.old_winch, NULL);
        release_terminal();
        return 0;
    }
    set_term(con.screen);
    char *cup = tigetstr((char *)"cup");
    if (cup == NULL || cup == (char *)-1) {
        /* a terminal that cannot place the cursor cannot show a screen */
        endwin();
        sigaction(SIGWINCH, &con.old_winch, NULL);
        release_terminal();
        return 0;
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    setup_colours();

    con.active = 1;
    con.suspended = 0;
    con.input_dead = 0;
    con.nkeys = 0;
    con.full = 1;
    con.bells = scr_bells();
    con_winch = 0;
    if (!con.atexit_done) {
        atexit(stop_at_exit);
        con.atexit_done = 1;
    }
    con_refresh();
    return 1;
}

void con_begin_call(int local_call)
{
    const char *line = line_mode();
    con.stdio_taken = !local_call && line != NULL && strcmp(line, "stdio") == 0;
    switch (con.mode) {
    case CON_NONE:
        return;
    case CON_TTY:
        con_start();
        return;
    default:
        if (local_call && isatty(0))
            con_start();
        return;
    }
}

void con_stop(void)
{
    if (!con.active)
        return;
    set_term(con.screen);
    if (!con.suspended) {
        curs_set(1);
        endwin();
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
    def_prog_mode();
    endwin();
    con.suspended = 1;
}

void con_resume(void)
{
    if (!con.active || !con.suspended)
        return;
    reset_prog_mode();
    con.suspended = 0;
    con.full = 1;
    con_winch = 1; /* the size may have changed meanwhile */
    clearok(curscr, TRUE);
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
    if (con.next_pair < COLOR_PAIRS) {
        short f = (short)(curses_colour[fg & 7] + (fg & 8 ? 8 : 0));
        if (init_pair(con.next_pair, f, curses_colour[bg]) == OK)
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
    wchar_t wc[2] = {(wchar_t)con_cp437_to_unicode(c.ch), 0};
    attr_t a;
    short pair;
    style_for(c.attr, &a, &pair);
    cchar_t cc;
    setcchar(&cc, wc, a, pair, NULL);
    mvadd_wch(row, col, &cc);
}

/* Takes a new terminal size after SIGWINCH (or a shell). */
static void check_size(void)
{
    struct winsize ws;
    if (ioctl(con.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return;
    if (ws.ws_row != LINES || ws.ws_col != COLS)
        resize_term(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
    con.full = 1;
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
    set_term(con.screen);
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
        beep();
    }
    uint32_t changes = image->changes;
    if (!con.full && changes == con.changes)
        return;
    con.changes = changes;

    int rows = LINES < SCR_ROWS ? LINES : SCR_ROWS;
    int cols = COLS < SCR_COLS ? COLS : SCR_COLS;
    const struct scr_cell *cells = image->cells;
    if (con.full)
        erase();
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            int i = r * SCR_COLS + c;
            struct scr_cell cell = cells[i];
            if (con.full || cell.ch != con.last[i].ch || cell.attr != con.last[i].attr) {
                draw_cell(r, c, cell);
                con.last[i] = cell;
            }
        }
    }
    con.full = 0;

    int x = image->cursor_x, y = image->cursor_y;
    if (x >= 1 && y >= 1 && x <= cols && y <= rows) {
        move(y - 1, x - 1);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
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
