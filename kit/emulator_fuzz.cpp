/* Fuzz target of the local terminal emulator: any bytes of a displayed
 * file through od_emulate, after an fill_area with arguments from the
 * input, on a started kit (no information file) whose text fields are
 * filled to their last byte without a terminating zero, for a remote
 * ANSI caller so that every byte passed on reaches the memory line.
 * Ctrl-K X ends the call: the exit comes back as an exception.
 *
 * Afterwards the cursor is inside the screen, the window is the door's,
 * and the status rows below it are as start-up drew them (nothing the
 * emulator draws may reach them; only a substitution code, through the
 * console's supervisor pass, may bring them up to date). Between inputs fz_reset puts the
 * kit, the screen and the emulator back as at load. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/harness.h"
#include "kit/od_internal.h"
#include "platform/line.h"
#include "platform/screen.h"

#define FILL(field, c) memset(od_control.field, (c), sizeof od_control.field)

/* Every text field that a substitution code shows, with no zero at all. */
static void fill_fields(void)
{
    FILL(ra_userhandle, 'h');
    FILL(ra_firstcall, 'f');
    FILL(ra_birthday, 'b');
    FILL(ra_subdate, 's');
    FILL(user_name, 'N');
    FILL(user_location, 'L');
    FILL(user_password, 'P');
    FILL(user_dataphone, 'D');
    FILL(user_homephone, 'H');
    FILL(user_lastdate, 'd');
    FILL(user_lasttime, 't');
    FILL(system_last_caller, 'c');
    FILL(event_starttime, 'e');
    od_control.user_name[5] = ' ';
    od_control.system_calls = -1;
    od_control.user_credit = 0xFFFF;
    od_control.user_time_used = 0xFFFF;
    od_control.caller_timelimit = -32768;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    fz_reset();
    od_control.od_disable = OD_DISABLE_INFO_FILE;
    od_control.caller_ansi = 1;
    fz_run([&] {
        od_init();
        fill_fields();
        od_control.baud = 38400;
        od_control.port = 0;
        if (line_init(0) != LINE_FOSSIL_OK)
            abort();
        scr_cell status[2 * SCR_COLS];
        scr_save_rect(1, 24, SCR_COLS, 25, status);

        fill_area((char)data[0], (char)data[1], (char)data[2], (char)data[3], (char)data[4]);
        od_emu_reset();
        for (size_t i = 5; i < size; i++)
            od_emulate((char)data[i]);

        int x, y, l, t, r, b;
        scr_cursor_abs(&x, &y);
        scr_get_window(&l, &t, &r, &b);
        if (x < 1 || x > SCR_COLS || y < 1 || y > SCR_ROWS)
            abort();
        if (l != 1 || t != 1 || r != SCR_COLS || b != 23)
            abort();
        /* A substitution code goes out through the console, whose
         * supervisor pass may bring the status line up to date. */
        int substitutions = memchr(data + 5, 0x06, size - 5) || memchr(data + 5, 0x0B, size - 5);
        scr_cell now[2 * SCR_COLS];
        scr_save_rect(1, 24, SCR_COLS, 25, now);
        if (!substitutions && memcmp(now, status, sizeof now) != 0)
            abort();
    });
    return 0;
}
