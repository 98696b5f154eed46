/* The sysop's local screen and keyboard on a terminal, through ncursesw.
 *
 * con_refresh draws the in-memory screen (screen.h): CP437 glyphs as their
 * Unicode characters (line drawing and ASCII on a terminal whose locale is
 * not UTF-8), 16 foreground and 8 background colours, blink, only what
 * changed since the last refresh. On a terminal smaller than 80x25 the
 * status line (rows 24 and 25) stays at the bottom and the door window
 * shows its part around the cursor. Keys
 * typed at the terminal become BIOS key codes on the keyboard queue
 * (keyboard.h). Without con_start everything here does nothing.
 */
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/console/screen.h"

/* When the console is on. CON_NONE (default): never; the program runs
 * headless, the screen exists in memory only. CON_TTY: the sysop asked for
 * it (--console tty): on standard I/O for a local call, on /dev/tty when a
 * line carries the caller, and never on a terminal that is the caller's
 * line. CON_MEMORY: for tests, a sysop at the in-memory screen and
 * keyboard: counts as a console and draws nowhere. */
enum { CON_NONE = 0, CON_TTY = 1, CON_MEMORY = 2 };
void con_set_mode(int mode);
int con_mode(void);
/* Called by start-up before the line opens; local_call: the drop file
 * says local and no line was given, so standard I/O is the sysop's.
 * Starts the console when the mode asks for it; returns 1 when a sysop is
 * at a console for this call. A console that cannot start says why on the
 * sysop's terminal or standard error, never on the caller's line. */
int con_begin_call(int local_call);
/* Tells the sysop something about the console: on the console's terminal
 * while it is starting, else on standard error unless that is the
 * caller's line. */
void con_say(const char *text);

/* Takes over the terminal (fd 0/1, or /dev/tty); returns 1 on success. */
int con_start(void);
int con_active(void);
/* 1 when a sysop sees the local screen on the console: one that draws,
 * or the tests' in-memory sysop. */
int con_watched(void);
/* Gives the terminal back; safe to call more than once and from exit. */
void con_stop(void);
/* Around the sysop's shell: the terminal in its normal modes, then back
 * with a full redraw. */
void con_suspend(void);
void con_resume(void);

void con_refresh(void);
/* A screen to draw: the in-memory one (con_refresh), or one that came
 * from elsewhere (a running call's, for the attach client). */
struct con_image {
    const struct scr_cell *cells; /* SCR_ROWS x SCR_COLS, row by row */
    int cursor_x, cursor_y;       /* screen coordinates; outside it: hidden */
    uint32_t changes;             /* grows whenever the image changes */
    uint32_t bells;               /* bells rung so far: the terminal rings on growth */
};
/* Draws image as con_refresh draws the in-memory screen. */
void con_show(const struct con_image *image);
/* Reads what the terminal sent and pushes the keys it decodes. */
void con_read_keys(void);
/* Descriptor to poll for the sysop's keys, -1 when none. */
int con_poll_fd(void);

/* Decodes the terminal's bytes at the start of buf into one BIOS key
 * code. Returns the number of bytes used (0 when buf holds only the start
 * of a sequence and more may follow); *code is 0 for a sequence that is
 * no key we know. */
size_t con_decode_key(const unsigned char *buf, size_t n, uint16_t *code);
/* The same when nothing more is coming: a sequence cut short is taken
 * now (ESC alone is Esc). Uses at least one byte when n > 0. */
size_t con_decode_key_final(const unsigned char *buf, size_t n, uint16_t *code);

#endif
