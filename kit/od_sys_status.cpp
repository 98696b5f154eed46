/* od_sys: the local status line in rows 24 and 25 of the sysop's screen,
 * and putting the door's text state aside while it is drawn. */
#include "kit/od_status.h"

#include <stdio.h>
#include <string.h>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/console/screen.h"

/* The bottom-right cell, written directly: writing it through the cursor
 * would scroll the screen. */
static const struct scr_cell block = {0x20, 0x70};

void od_kit_internal::store_cursor(void)
{
    scr_get_window(&sys.user_text.left, &sys.user_text.top, &sys.user_text.right, &sys.user_text.bottom);
    sys.user_text.attr = scr_attr();
    sys.user_text.x = scr_where_x();
    sys.user_text.y = scr_where_y();
}

void od_kit_internal::restore_cursor(void)
{
    scr_set_window(sys.user_text.left, sys.user_text.top, sys.user_text.right, sys.user_text.bottom);
    scr_set_attr(sys.user_text.attr);
    scr_goto(sys.user_text.x, sys.user_text.y);
}

/* The door's text state aside, the whole screen as window, attribute
 * 0x70 and no scrolling, whatever is written. */
static void status_begin(void)
{
    store_cursor();
    sys.user_scrolling = scr_scrolling();
    scr_set_scrolling(0);
    scr_set_attr(0x70);
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
}

static void status_end(void)
{
    scr_set_scrolling(sys.user_scrolling);
    restore_cursor();
}

/* Writes text at column x of row y in the current attribute; what would
 * run past the end of the row is cut. */
static void status_put(int x, int y, const char *text)
{
    int n = (int)strlen(text);
    if (n > SCR_COLS + 1 - x)
        n = SCR_COLS + 1 - x;
    scr_goto(x, y);
    scr_write(text, n);
}

/* Draws the whole status line in rows 24 and 25. */
void od_kit_internal::status_create(void)
{
    struct od_control_block *c = &od_control;
    char text[120];

    if (!c->od_status_on)
        return;
    status_begin();
    status_put(1, 24, "                                                                                ");
    /* The node (1 when none is known, as start-up takes it): "[Line: 255]"
     * still ends in column 80. */
    snprintf(text, sizeof text, "[Line: %u]", c->od_rbbs_node ? (unsigned)c->od_rbbs_node : 1u);
    status_put(70, 24, text);
    snprintf(text, sizeof text, "%.35s of %.25s at %u baud", c->user_name, c->user_location,
             (unsigned)c->baud);
    status_put(1, 24, text);
    status_put(1, 25, "Security:        Time:                                               [F9]=Help ");
    scr_put_cell(SCR_COLS, SCR_ROWS, block.ch, block.attr);
    snprintf(text, sizeof text, "%u", (unsigned)c->user_security);
    status_put(11, 25, text);
    snprintf(text, sizeof text, "%d mins", c->caller_timelimit);
    status_put(24, 25, text);
    if (c->caller_ansi)
        status_put(40, 25, "[ANSI]");
    if (c->od_avatar)
        status_put(47, 25, "[AVT]");
    if (c->ra_sysop_next)
        status_put(35, 25, "[SN]");
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    }
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    }
    status_end();
}

/* Redraws the fields of the status line that change during a call. */
void od_kit_internal::status_refresh(void)
{
    struct od_control_block *c = &od_control;
    char text[40];

    status_begin();
    snprintf(text, sizeof text, "%d mins   ", c->caller_timelimit);
    status_put(24, 25, text);
    snprintf(text, sizeof text, "%s%s%s", c->ra_sysop_next ? "[SN] " : "     ",
             c->caller_ansi ? "[ANSI] " : "       ", c->od_avatar ? "[AVT] " : "      ");
    status_put(35, 25, text);
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    } else {
        status_put(58, 24, "          ");
    }
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    } else {
        scr_set_attr(0x70);
        status_put(57, 25, "           ");
    }
    status_end();
}

/* Shows the help text in place of the first status row. */
void od_kit_internal::status_help(void)
{
    status_begin();
    if (od_control.od_help_text)
        status_put(1, 24, od_control.od_help_text);
    status_end();
}
