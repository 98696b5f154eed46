/* The sysop's local screen and keyboard on a terminal, through ncursesw.
 *
 * con_refresh draws the in-memory screen (screen.h): CP437 glyphs as their
 * Unicode characters, 16 foreground and 8 background colours, blink, only
 * what changed since the last refresh, clipped on a small terminal. Keys
 * typed at the terminal become BIOS key codes on the keyboard queue
 * (keyboard.h). Without con_start everything here does nothing.
 */
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/screen.h"

/* When the console is on: CON_AUTO (default) starts it for a local call
 * when standard input is a terminal; CON_TTY always (on /dev/tty when
 * standard I/O carries the caller); CON_NONE never (headless: the screen
 * exists in memory only). */
enum { CON_AUTO = 0, CON_TTY = 1, CON_NONE = 2 };
void con_set_mode(int mode);
int con_mode(void);
/* Called by start-up once it knows whether the call is local; starts the
 * console when the mode says so. */
void con_begin_call(int local_call);

/* Takes over the terminal (fd 0/1, or /dev/tty); returns 1 on success. */
int con_start(void);
int con_active(void);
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

/* The Unicode code point that shows CP437 code c (control codes as their
 * CP437 pictures: 0x01 is U+263A, 0x0D is U+266A ...). */
uint32_t con_cp437_to_unicode(unsigned char c);
/* The CP437 code whose glyph is code point cp (ASCII as itself); -1 when
 * CP437 has none. */
int con_unicode_to_cp437(uint32_t cp);

#endif
