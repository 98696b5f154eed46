/*
 * Finds ncursesw at run time and fills one static table with the addresses of its functions and
 * variables. curses_load opens the library and take_all looks up the names through take. The table
 * is handed out only once every name was found, and later calls return it without another lookup.
 */
#include "platform/console/console_curses.h"

#include <dlfcn.h>

/* Debian's ncursesw 6, whose library brings in tinfo. */
static const char library_name[] = "libncursesw.so.6";

static struct curses_lib lib;
static int loaded;

/* One field from the library by its name there: 1 when found. (POSIX
 * gives functions and variables alike as a void pointer.) */
template <typename T> static int take(void *handle, const char *name, T *field)
{
    // dlsym on a handle also searches the libraries it depends on, so names that live in tinfo are
    // found too. For a variable such as LINES it gives the address, so readers see the current
    // value.
    void *address = dlsym(handle, name);
    *field = reinterpret_cast<T>(address);
    return address != NULL;
}

static int take_all(void *handle)
{
    struct curses_lib *l = &lib;
    // The chain stops at the first missing name, so the table is complete only when this returns
    // 1.
    return take(handle, "newterm", &l->newterm) && take(handle, "set_term", &l->set_term) &&
           take(handle, "delscreen", &l->delscreen) && take(handle, "endwin", &l->endwin) &&
           take(handle, "tigetstr", &l->tigetstr) && take(handle, "raw", &l->raw) &&
           take(handle, "noecho", &l->noecho) && take(handle, "nonl", &l->nonl) &&
           take(handle, "keypad", &l->keypad) && take(handle, "nodelay", &l->nodelay) &&
           take(handle, "intrflush", &l->intrflush) && take(handle, "scrollok", &l->scrollok) &&
           take(handle, "leaveok", &l->leaveok) && take(handle, "clearok", &l->clearok) &&
           take(handle, "curs_set", &l->curs_set) &&
           take(handle, "def_prog_mode", &l->def_prog_mode) &&
           take(handle, "reset_prog_mode", &l->reset_prog_mode) &&
           take(handle, "has_colors", &l->has_colors) &&
           take(handle, "start_color", &l->start_color) &&
           take(handle, "init_pair", &l->init_pair) && take(handle, "setcchar", &l->setcchar) &&
           take(handle, "wmove", &l->wmove) && take(handle, "waddch", &l->waddch) &&
           take(handle, "wadd_wch", &l->wadd_wch) && take(handle, "waddnstr", &l->waddnstr) &&
           take(handle, "werase", &l->werase) && take(handle, "wrefresh", &l->wrefresh) &&
           take(handle, "beep", &l->beep) && take(handle, "resize_term", &l->resize_term) &&
           take(handle, "LINES", &l->lines_var) && take(handle, "COLS", &l->cols_var) &&
           take(handle, "COLORS", &l->colors_var) &&
           take(handle, "COLOR_PAIRS", &l->color_pairs_var) &&
           take(handle, "stdscr", &l->stdscr_var) && take(handle, "curscr", &l->curscr_var) &&
           take(handle, "acs_map", &l->acs_map_var);
}

const struct curses_lib *curses_load(const char **why)
{
    if (loaded)
        return &lib;
    // RTLD_NOW makes an unresolved function fail here, not in the middle of drawing.
    void *handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        *why = "libncursesw.so.6 cannot be loaded";
        return NULL;
    }
    if (!take_all(handle)) {
        *why = "libncursesw.so.6 lacks a function the console draws with";
        // loaded stays 0, so the pointers already stored are not handed out and the next call
        // starts again from dlopen.
        dlclose(handle);
        return NULL;
    }
    loaded = 1;
    return &lib;
}
