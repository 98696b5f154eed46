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
#include "platform/console/console.h"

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

#include "platform/console/console_curses.h"
#include "platform/console/console_state.h"
#include "platform/cp437.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/console/screen.h"
#include "platform/same_file.h"

using namespace con_internal;

struct con_state con_internal::con;
volatile sig_atomic_t con_internal::con_winch;
const struct curses_lib *con_internal::nc;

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
    if (con.caller_on_line && line_is_callers_device(fd, line_mode())) {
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

/* The log's question: whether standard error is the terminal drawn on. */
static int leads_to_console(int fd)
{
    return con_active() && same_file(fd, con_poll_fd());
}

int con_start(void)
{
    if (con.active)
        return 1;
    log_set_stderr_test(LOG_STDERR_CONSOLE, leads_to_console);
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

