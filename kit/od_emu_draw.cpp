/* od_emu: what the emulator draws beyond single cells, the AVATAR area
 * commands and insert mode. The parsers draw text and move the cursor on
 * the local screen directly; the cursor's rows and columns are those of
 * the text window, whose top-left corner is the screen's, while the
 * rectangles of the area commands are in screen coordinates.
 *
 * Areas are cut to the text window. The clear-area and fill-area commands
 * add their counts to the cursor position, and a scroll area comes as four
 * free bytes, so an area may reach past column 80, past the window's last
 * row (into the status line) or past the screen. The part of it outside
 * the window is simply not drawn: the far corner is worked out in full
 * (no wrap in one byte), then every edge is brought inside the window
 * before anything is copied or written. A scroll is carried out on the
 * area that is left after the cut, so the status line below the window
 * never moves. fill_area's row buffer is as wide as the screen, and a cut
 * row is never wider than the window. */
#include "kit/od_emu_draw.h"

#include <string.h>

#include <algorithm>

#include "platform/console/screen.h"

/* Insert mode: the cells from the cursor to column 79 move one right, the
 * cell in column 80 is lost. */
void od_kit_internal::emu_insert_cell(void)
{
    int x, y;
    scr_cursor_abs(&x, &y);
    if (x < SCR_COLS)
        scr_copy_rect(x, y, SCR_COLS - 1, y, x + 1, y);
}

/* The cells right of the cursor move one left; column 80 becomes a space.
 * The cursor stays. */
void od_kit_internal::emu_delete_cell(void)
{
    int x, y;
    scr_cursor_abs(&x, &y);
    if (x < SCR_COLS)
        scr_copy_rect(x + 1, y, SCR_COLS, y, x, y);
    scr_put_cell(SCR_COLS, y, ' ', scr_attr());
}

void od_kit_internal::fill_area(char x1, char y1, char x2, char y2, char ch)
{
    /* The arguments are bytes 0 to 255. */
    int left = (unsigned char)x1, top = (unsigned char)y1;
    int right = (unsigned char)x2, bottom = (unsigned char)y2;
    int wl, wt, wr, wb;
    char row[SCR_COLS];
    int x = scr_where_x();
    int y = scr_where_y();

    scr_get_window(&wl, &wt, &wr, &wb);
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, wr - wl + 1);
    bottom = std::min(bottom, wb - wt + 1);
    if (right < left || bottom < top)
        return;

    int width = right - left + 1;
    memset(row, ch, (size_t)width);
    scr_set_scrolling(0);
    for (int r = top; r <= bottom; r++) {
        scr_goto(left, r);
        scr_write(row, width);
    }
    scr_goto(x, y);
    scr_set_scrolling(1);
}

/* Fills a rectangle given in screen coordinates, however large, with ch in
 * the current attribute. */
static void fill_rect(int x1, int y1, int x2, int y2, unsigned char ch)
{
    int left, top, right, bottom;
    scr_get_window(&left, &top, &right, &bottom);
    /* To window coordinates, each kept within one step of the screen so
     * that it fits fill_area's byte arguments; fill_area cuts the rest. */
    x1 = std::clamp(x1 - left + 1, 0, SCR_COLS + 1);
    x2 = std::clamp(x2 - left + 1, 0, SCR_COLS + 1);
    y1 = std::clamp(y1 - top + 1, 0, SCR_ROWS + 1);
    y2 = std::clamp(y2 - top + 1, 0, SCR_ROWS + 1);
    if (x2 < x1 || y2 < y1)
        return;
    fill_area((char)x1, (char)y1, (char)x2, (char)y2, (char)ch);
}

/* Spaces in the current attribute fill the rows left behind. */
void od_kit_internal::emu_scroll_area(int n, int x1, int y1, int x2, int y2)
{
    int left, top, right, bottom;
    scr_get_window(&left, &top, &right, &bottom);
    x1 = std::max(x1, left);
    y1 = std::max(y1, top);
    x2 = std::min(x2, right);
    y2 = std::min(y2, bottom);
    if (x2 < x1 || y2 < y1)
        return;

    int count = n < 0 ? -n : n;
    if (count == 0 || count > y2 - y1) {
        fill_rect(x1, y1, x2, y2, ' ');
    } else if (n > 0) {
        scr_copy_rect(x1, y1 + count, x2, y2, x1, y1);
        fill_rect(x1, y2 - count + 1, x2, y2, ' ');
    } else {
        scr_copy_rect(x1, y1, x2, y2 - count, x1, y1 + count);
        fill_rect(x1, y1, x2, y1 + count - 1, ' ');
    }
}

/* Clear area and fill area: both ends of the counts are included. */
void od_kit_internal::emu_clear_area(unsigned char attr, unsigned char ch, int lines, int cols)
{
    int x, y;
    scr_set_attr(attr);
    scr_cursor_abs(&x, &y);
    fill_rect(x, y, x + cols, y + lines, ch);
}
