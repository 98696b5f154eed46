/* ncursesw as the sysop console uses it, loaded when the console starts.
 *
 * A board runs a copy of the door for every caller, and only a sysop at a
 * terminal (--console tty) ever draws on one: loading and relocating
 * ncursesw and tinfo in every call cost each call its private memory and
 * its start-up. The library is loaded the first time the console starts
 * and kept for the rest of the program; nothing else calls it.
 */
#ifndef PLATFORM_CONSOLE_CURSES_H
#define PLATFORM_CONSOLE_CURSES_H

#include <curses.h>

/* The functions and variables of the library the console draws with, by
 * their names in it (the variables as pointers to them). */
struct curses_lib {
    SCREEN *(*newterm)(const char *type, FILE *out, FILE *in);
    SCREEN *(*set_term)(SCREEN *screen);
    void (*delscreen)(SCREEN *screen);
    int (*endwin)(void);
    char *(*tigetstr)(const char *capability);
    int (*raw)(void);
    int (*noecho)(void);
    int (*nonl)(void);
    int (*keypad)(WINDOW *win, bool on);
    int (*nodelay)(WINDOW *win, bool on);
    int (*intrflush)(WINDOW *win, bool on);
    int (*scrollok)(WINDOW *win, bool on);
    int (*leaveok)(WINDOW *win, bool on);
    int (*clearok)(WINDOW *win, bool on);
    int (*curs_set)(int visibility);
    int (*def_prog_mode)(void);
    int (*reset_prog_mode)(void);
    bool (*has_colors)(void);
    int (*start_color)(void);
    int (*init_pair)(short pair, short fg, short bg);
    int (*setcchar)(cchar_t *out, const wchar_t *text, attr_t attrs, short pair, const void *opts);
    int (*wmove)(WINDOW *win, int row, int col);
    int (*waddch)(WINDOW *win, chtype ch);
    int (*wadd_wch)(WINDOW *win, const cchar_t *ch);
    int (*waddnstr)(WINDOW *win, const char *text, int n);
    int (*werase)(WINDOW *win);
    int (*wrefresh)(WINDOW *win);
    int (*beep)(void);
    int (*resize_term)(int rows, int cols);
    int *lines_var;        /* LINES */
    int *cols_var;         /* COLS */
    int *colors_var;       /* COLORS */
    int *color_pairs_var;  /* COLOR_PAIRS */
    WINDOW **stdscr_var;   /* stdscr */
    WINDOW **curscr_var;   /* curscr */
    chtype *acs_map_var;   /* acs_map, what NCURSES_ACS reads */
};

/* The library, loaded on the first call; NULL when it cannot be had (*why
 * then says why, for the sysop). */
const struct curses_lib *curses_load(const char **why);

#endif
