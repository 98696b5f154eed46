#include "platform/console/screen.h"

#include <string.h>

/* The text screen as a DOS text window works: the cursor lives in window
 * coordinates, but is kept here in screen coordinates (cur_x, cur_y), always
 * inside the window. Every write goes through put_at(), which checks the
 * bounds, or writes a run or a rectangle already clipped to the screen, so
 * no argument can reach outside the array. */
struct scr_state {
    struct scr_cell cells[SCR_ROWS * SCR_COLS];
    int left, top, right, bottom; /* window, screen coordinates, inclusive */
    int cur_x, cur_y;             /* cursor, screen coordinates */
    unsigned char attr;
    int scrolling;
    uint32_t changes;
    uint32_t bells;
    int loaded; /* 0 until the first call sets up the state at load */
};

static struct scr_state scr;

static void load(void)
{
    if (!scr.loaded)
        scr_reset();
}

static void changed(void)
{
    scr.changes++;
}

static int on_screen(int x, int y)
{
    return x >= 1 && x <= SCR_COLS && y >= 1 && y <= SCR_ROWS;
}

static struct scr_cell *cell_at(int x, int y)
{
    return &scr.cells[(y - 1) * SCR_COLS + (x - 1)];
}

static void put_at(int x, int y, unsigned char ch, unsigned char attr)
{
    if (!on_screen(x, y))
        return;
    struct scr_cell *c = cell_at(x, y);
    c->ch = ch;
    c->attr = attr;
}

/* Clamps a rectangle to the screen; returns 0 when nothing of it is left. */
static int clip(int *left, int *top, int *right, int *bottom)
{
    if (*left < 1)
        *left = 1;
    if (*top < 1)
        *top = 1;
    if (*right > SCR_COLS)
        *right = SCR_COLS;
    if (*bottom > SCR_ROWS)
        *bottom = SCR_ROWS;
    return *left <= *right && *top <= *bottom;
}

/* Once clipped, the rectangle is on the screen: its first row is written
 * cell by cell and copied into the rows below, with no check per cell.
 * Clearing the screen is the commonest drawing a call does. */
static void fill(int left, int top, int right, int bottom, unsigned char ch, unsigned char attr)
{
    if (!clip(&left, &top, &right, &bottom))
        return;
    size_t width = (size_t)(right - left + 1);
    struct scr_cell *first = cell_at(left, top);
    for (size_t x = 0; x < width; x++) {
        first[x].ch = ch;
        first[x].attr = attr;
    }
    for (int y = top + 1; y <= bottom; y++)
        memcpy(cell_at(left, y), first, width * sizeof *first);
    changed();
}

/* Moves the window's rows up by one and blanks its bottom row. */
static void scroll_window_up(void)
{
    int width = scr.right - scr.left + 1;
    for (int y = scr.top; y < scr.bottom; y++)
        memmove(cell_at(scr.left, y), cell_at(scr.left, y + 1), (size_t)width * sizeof(struct scr_cell));
    fill(scr.left, scr.bottom, scr.right, scr.bottom, ' ', scr.attr);
}

/* The cursor moves one row down; below the bottom row the window scrolls
 * (or, with scrolling off, the cursor stays on the bottom row). */
static void line_down(void)
{
    if (scr.cur_y < scr.bottom) {
        scr.cur_y++;
    } else if (scr.scrolling) {
        scroll_window_up();
    }
}

void scr_reset(void)
{
    fill(1, 1, SCR_COLS, SCR_ROWS, ' ', 0x07);
    scr.left = 1;
    scr.top = 1;
    scr.right = SCR_COLS;
    scr.bottom = SCR_ROWS;
    scr.cur_x = 1;
    scr.cur_y = 1;
    scr.attr = 0x07;
    scr.scrolling = 1;
    scr.bells = 0;
    scr.loaded = 1;
}

void scr_set_window(int left, int top, int right, int bottom)
{
    load();
    if (left < 1 || top < 1 || right > SCR_COLS || bottom > SCR_ROWS || left > right || top > bottom)
        return;
    scr.left = left;
    scr.top = top;
    scr.right = right;
    scr.bottom = bottom;
    scr.cur_x = left;
    scr.cur_y = top;
    changed();
}

void scr_get_window(int *left, int *top, int *right, int *bottom)
{
    load();
    *left = scr.left;
    *top = scr.top;
    *right = scr.right;
    *bottom = scr.bottom;
}

void scr_set_attr(unsigned char attr)
{
    load();
    scr.attr = attr;
}

unsigned char scr_attr(void)
{
    load();
    return scr.attr;
}

int scr_where_x(void)
{
    load();
    return scr.cur_x - scr.left + 1;
}

int scr_where_y(void)
{
    load();
    return scr.cur_y - scr.top + 1;
}

void scr_goto(int x, int y)
{
    load();
    /* Compare before adding so that huge arguments cannot overflow. */
    if (x < 1 || y < 1 || x > scr.right - scr.left + 1 || y > scr.bottom - scr.top + 1)
        return;
    scr.cur_x = scr.left + x - 1;
    scr.cur_y = scr.top + y - 1;
    changed();
}

/* 1 for a byte that scr_putc draws as its glyph. */
static int is_glyph(unsigned char c)
{
    return c != 0x07 && c != 0x08 && c != 0x0A && c != 0x0D;
}

void scr_putc(unsigned char c)
{
    load();
    /* The common case first: a glyph left of the window's right edge (the
     * cursor is always inside the window, so the cell is on the screen). */
    if (is_glyph(c) && scr.cur_x < scr.right) {
        struct scr_cell *cell = cell_at(scr.cur_x, scr.cur_y);
        cell->ch = c;
        cell->attr = scr.attr;
        scr.cur_x++;
        changed();
        return;
    }
    switch (c) {
    case 0x07: /* BEL */
        scr.bells++;
        break;
    case 0x08: /* BS */
        if (scr.cur_x > scr.left)
            scr.cur_x--;
        break;
    case 0x0A: /* LF */
        line_down();
        break;
    case 0x0D: /* CR */
        scr.cur_x = scr.left;
        break;
    default:
        put_at(scr.cur_x, scr.cur_y, c, scr.attr);
        /* The wrap happens as soon as the right edge is written, as on a
         * DOS screen: the bottom-right cell of a scrolling window cannot be
         * written through the cursor without scrolling. */
        if (scr.cur_x < scr.right) {
            scr.cur_x++;
        } else {
            scr.cur_x = scr.left;
            line_down();
        }
        break;
    }
    changed();
}

/* 1 for a byte below 0x20 that scr_putc draws as its glyph. */
static int is_control_glyph(unsigned char c)
{
    return c < 0x20 && is_glyph(c);
}

/* The same as scr_putc for each byte, with runs of glyphs that stay left
 * of the window's right edge written straight into their row (the cursor
 * is always inside the window, so the run is too); the last cell of a
 * row, with its wrap, and the control bytes go through scr_putc. With
 * stop set, the first control byte that would be drawn as a glyph ends
 * the writing, unwritten. Returns the count written. */
static int write_bytes(const unsigned char *p, int n, int stop)
{
    load();
    int i = 0;
    while (i < n) {
        int room = scr.right - scr.cur_x;
        int end = n - i < room ? n : i + room;
        struct scr_cell *c = cell_at(scr.cur_x, scr.cur_y);
        unsigned char attr = scr.attr;
        int j = i;
        for (; j < end && (p[j] >= 0x20 || (!stop && is_glyph(p[j]))); j++, c++) {
            c->ch = p[j];
            c->attr = attr;
        }
        if (j == i) {
            if (stop && is_control_glyph(p[i]))
                return i;
            scr_putc(p[i++]);
            continue;
        }
        scr.cur_x += j - i;
        changed();
        i = j;
    }
    return n;
}

void scr_write(const void *bytes, int n)
{
    write_bytes((const unsigned char *)bytes, n, 0);
}

int scr_write_text(const void *bytes, int n)
{
    return write_bytes((const unsigned char *)bytes, n, 1);
}

void scr_set_scrolling(int on)
{
    load();
    scr.scrolling = on != 0;
}

int scr_scrolling(void)
{
    load();
    return scr.scrolling;
}

void scr_clear_window(void)
{
    load();
    fill(scr.left, scr.top, scr.right, scr.bottom, ' ', scr.attr);
    scr.cur_x = scr.left;
    scr.cur_y = scr.top;
    changed();
}

void scr_clear_eol(void)
{
    load();
    fill(scr.cur_x, scr.cur_y, scr.right, scr.cur_y, ' ', scr.attr);
}

/* Index in a row-by-row buffer of the whole rectangle of the cell x, y.
 * Computed in 64 bits: the rectangle's width comes from the caller and may
 * be huge. */
static int64_t rect_index(int left, int top, int right, int x, int y)
{
    int64_t width = (int64_t)right - left + 1;
    return ((int64_t)y - top) * width + ((int64_t)x - left);
}

void scr_save_rect(int left, int top, int right, int bottom, struct scr_cell *buf)
{
    load();
    int l = left, t = top, r = right, b = bottom;
    if (!clip(&l, &t, &r, &b))
        return;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++)
            buf[rect_index(left, top, right, x, y)] = *cell_at(x, y);
}

void scr_restore_rect(int left, int top, int right, int bottom, const struct scr_cell *buf)
{
    load();
    int l = left, t = top, r = right, b = bottom;
    if (!clip(&l, &t, &r, &b))
        return;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++)
            *cell_at(x, y) = buf[rect_index(left, top, right, x, y)];
    changed();
}

void scr_copy_rect(int left, int top, int right, int bottom, int to_left, int to_top)
{
    load();
    int l = left, t = top, r = right, b = bottom;
    if (!clip(&l, &t, &r, &b))
        return;
    /* In place, as memmove copies: the rows from the side the copy moves
     * towards, and within a row that stays the row the cells from that
     * side, so that every cell is read before anything lands on it. An
     * overlapping copy then comes out as from a snapshot of the screen. */
    int64_t dx = (int64_t)to_left - left, dy = (int64_t)to_top - top;
    int y0 = dy > 0 ? b : t, y_step = dy > 0 ? -1 : 1;
    int x0 = dy == 0 && dx > 0 ? r : l, x_step = dy == 0 && dx > 0 ? -1 : 1;
    for (int y = y0; y >= t && y <= b; y += y_step) {
        for (int x = x0; x >= l && x <= r; x += x_step) {
            int64_t nx = x + dx, ny = y + dy;
            if (nx >= 1 && nx <= SCR_COLS && ny >= 1 && ny <= SCR_ROWS)
                *cell_at((int)nx, (int)ny) = *cell_at(x, y);
        }
    }
    changed();
}

void scr_put_cell(int x, int y, unsigned char ch, unsigned char attr)
{
    load();
    if (!on_screen(x, y))
        return;
    put_at(x, y, ch, attr);
    changed();
}

struct scr_cell scr_get_cell(int x, int y)
{
    load();
    if (!on_screen(x, y)) {
        struct scr_cell none = {' ', 0x07};
        return none;
    }
    return *cell_at(x, y);
}

const struct scr_cell *scr_cells(void)
{
    load();
    return scr.cells;
}

void scr_cursor_abs(int *x, int *y)
{
    load();
    *x = scr.cur_x;
    *y = scr.cur_y;
}

uint32_t scr_changes(void)
{
    load();
    return scr.changes;
}

uint32_t scr_bells(void)
{
    load();
    return scr.bells;
}
