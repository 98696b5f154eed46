/* What the sysop console's files share: its state, the terminal's
 * ncursesw and the window-size flag. Only platform/console/console*.cpp use it. */
#ifndef PLATFORM_CONSOLE_STATE_H
#define PLATFORM_CONSOLE_STATE_H

#include <signal.h>
#include <stdio.h>
#include <time.h>

#include "platform/console/console_curses.h"
#include "platform/console/screen.h"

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

namespace con_internal {
extern struct con_state con;
extern volatile sig_atomic_t con_winch;
/* ncursesw, once a console has started. */
extern const struct curses_lib *nc;
} // namespace con_internal

#endif
