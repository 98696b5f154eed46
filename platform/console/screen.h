/* The local text screen: 80 x 25 cells of (character, attribute) in memory.
 *
 * This is what the kit draws on; the sysop console (console.h) shows it on
 * a terminal. It is plain data and code, the same in production and tests.
 *
 * Coordinates are counted from 1. The text window is given in screen
 * coordinates; the cursor is reported and placed relative to the window's
 * top-left corner (as a DOS text window works). Whatever the arguments,
 * nothing is ever written outside the 80 x 25 array.
 */
#ifndef PLATFORM_SCREEN_H
#define PLATFORM_SCREEN_H

#include <stdint.h>

enum { SCR_COLS = 80, SCR_ROWS = 25 };

struct scr_cell {
    unsigned char ch;   /* CP437 code */
    unsigned char attr; /* PC text attribute */
};

/* Whole screen blank in attribute 0x07, window = whole screen, cursor at
 * 1,1, attribute 0x07, scrolling on, no bell rung. The state at program
 * load is the same. */
void scr_reset(void);

/* Sets the text window (screen coordinates, inclusive). A window that is
 * empty or reaches outside the screen is ignored. The cursor goes to the
 * window's top-left corner. */
void scr_set_window(int left, int top, int right, int bottom);
void scr_get_window(int *left, int *top, int *right, int *bottom);

void scr_set_attr(unsigned char attr);
unsigned char scr_attr(void);

/* Cursor relative to the window, from 1. */
int scr_where_x(void);
int scr_where_y(void);
/* Moves the cursor within the window; a position outside it leaves the
 * cursor where it is. */
void scr_goto(int x, int y);

/* Writes one byte at the cursor in the current attribute: BEL rings (see
 * scr_bells) and moves nothing; BS moves left unless at the window's left
 * edge, erasing nothing; LF moves down in the same column; CR goes to the
 * window's left edge; every other byte is drawn as its glyph and the cursor
 * advances, wrapping past the window's right edge. Moving below the
 * window's bottom row scrolls the window up one row, unless scrolling is
 * switched off (then the cursor stays on the bottom row). */
void scr_putc(unsigned char c);
void scr_write(const void *bytes, int n);
/* scr_write up to the first byte below 0x20 other than BEL, BS, LF and CR,
 * which is left unwritten; returns how many bytes were written. (A text
 * run for the terminal emulator, which treats such bytes as commands.) */
int scr_write_text(const void *bytes, int n);

void scr_set_scrolling(int on);
int scr_scrolling(void);

/* Clears the window in the current attribute; cursor to 1,1. */
void scr_clear_window(void);
/* Clears from the cursor to the window's right edge in the current
 * attribute; the cursor stays. */
void scr_clear_eol(void);

/* Rectangles in screen coordinates, inclusive. Parts outside the screen
 * are cut. buf holds (right-left+1)*(bottom-top+1) cells, row by row. */
void scr_save_rect(int left, int top, int right, int bottom, struct scr_cell *buf);
void scr_restore_rect(int left, int top, int right, int bottom, const struct scr_cell *buf);
/* Copies a rectangle to a new top-left corner; overlapping copies come out
 * right. Cells that would land outside the screen are dropped. */
void scr_copy_rect(int left, int top, int right, int bottom, int to_left, int to_top);
/* Writes one cell (screen coordinates) without moving the cursor and
 * without scrolling; outside the screen it does nothing. */
void scr_put_cell(int x, int y, unsigned char ch, unsigned char attr);
struct scr_cell scr_get_cell(int x, int y);

/* Row-major 25 x 80 cells, for the console and for tests. */
const struct scr_cell *scr_cells(void);
/* Cursor in screen coordinates. */
void scr_cursor_abs(int *x, int *y);
/* Grows on every change of a cell, the cursor or the window. */
uint32_t scr_changes(void);
/* Number of BEL bytes written so far. */
uint32_t scr_bells(void);

#endif
