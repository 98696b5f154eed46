/* Fuzz target of the local terminal emulator: any bytes of a displayed
 * file, after a fill_area with arguments from the input, on a started kit
 * (no information file) whose text fields are filled to their last byte
 * without a terminating zero, for a remote ANSI caller so that every byte
 * passed on reaches the memory line. Ctrl-K X ends the call: the exit
 * comes back as an exception.
 *
 * The bytes go through twice, from the same start: one at a time through
 * od_emulate, and in pieces through od_emulate_buf (what the file display
 * uses), the piece sizes taken from the fill_area bytes. Both must leave
 * the same screen, cursor, window, attribute and scrolling, send the
 * caller the same bytes and end the same way. Afterwards the cursor is
 * inside the screen, the window is the door's, and the status rows below
 * it are as start-up drew them (nothing the emulator draws may reach
 * them; only a substitution code, through the console's supervisor pass,
 * may bring them up to date). Between the runs and between inputs
 * fz_reset puts the kit, the screen and the emulator back as at load.
 *
 * Layout: bytes 0-4 are fill_area's x1, y1, x2, y2 and character; the
 * rest is the file. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/harness.h"
#include "kit/od_emu.h"
#include "kit/od_emu_draw.h"
#include "kit/od_kit.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"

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

/* What a run left behind. */
struct emu_result {
    scr_cell cells[SCR_COLS * SCR_ROWS];
    scr_cell status[2 * SCR_COLS]; /* rows 24 and 25 right after start-up */
    int x, y, left, top, right, bottom, scrolling;
    unsigned char attr;
    int code;
    std::string sent;
};

static void run(const uint8_t *data, size_t size, int in_pieces, emu_result *res)
{
    fz_reset();
    od_control.od_disable = OD_DISABLE_INFO_FILE;
    od_control.caller_ansi = 1;
    res->code = fz_run([&] {
        od_init();
        fill_fields();
        od_control.baud = 38400;
        od_control.port = 0;
        if (line_init(0) != LINE_FOSSIL_OK)
            abort();
        scr_save_rect(1, 24, SCR_COLS, 25, res->status);

        fill_area((char)data[0], (char)data[1], (char)data[2], (char)data[3], (char)data[4]);
        od_emu_reset();
        const char *file = reinterpret_cast<const char *>(data + 5);
        size_t n = size - 5;
        if (!in_pieces) {
            for (size_t i = 0; i < n; i++)
                od_emulate(file[i]);
            return;
        }
        for (size_t at = 0, k = 0; at < n; k++) {
            size_t take = data[k % 5] % 40 + 1;
            if (take > n - at)
                take = n - at;
            od_emulate_buf(file + at, (int)take);
            at += take;
        }
    });
    scr_save_rect(1, 1, SCR_COLS, SCR_ROWS, res->cells);
    scr_cursor_abs(&res->x, &res->y);
    scr_get_window(&res->left, &res->top, &res->right, &res->bottom);
    res->scrolling = scr_scrolling();
    res->attr = scr_attr();
    res->sent = fz_output();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static emu_result one, pieces;
    if (size < 5)
        return 0;
    run(data, size, 0, &one);
    run(data, size, 1, &pieces);

    if (one.x < 1 || one.x > SCR_COLS || one.y < 1 || one.y > SCR_ROWS)
        abort();
    if (one.code == -1 &&
        (one.left != 1 || one.top != 1 || one.right != SCR_COLS || one.bottom != 23))
        abort();
    int substitutions = memchr(data + 5, 0x06, size - 5) || memchr(data + 5, 0x0B, size - 5);
    if (one.code == -1 && !substitutions &&
        memcmp(one.cells + 23 * SCR_COLS, one.status, sizeof one.status) != 0)
        abort();

    if (memcmp(one.cells, pieces.cells, sizeof one.cells) != 0 || one.x != pieces.x ||
        one.y != pieces.y || one.left != pieces.left || one.top != pieces.top ||
        one.right != pieces.right || one.bottom != pieces.bottom ||
        one.scrolling != pieces.scrolling || one.attr != pieces.attr ||
        one.code != pieces.code || one.sent != pieces.sent) {
        fprintf(stderr, "od_emulate_buf in pieces differs from od_emulate byte by byte\n");
        if (getenv("VOX_FUZZ_TRACE")) {
            const emu_result *both[2] = {&one, &pieces};
            for (const emu_result *e : both) {
                fprintf(stderr, "cursor %d,%d window %d,%d-%d,%d attr %02x scrolling %d code %d\n",
                        e->x, e->y, e->left, e->top, e->right, e->bottom, e->attr, e->scrolling,
                        e->code);
                for (int i = 0; i < SCR_COLS * SCR_ROWS; i++)
                    if (memcmp(&one.cells[i], &pieces.cells[i], sizeof one.cells[i]) != 0)
                        fprintf(stderr, "  cell %d,%d: %02x/%02x\n", i % SCR_COLS + 1,
                                i / SCR_COLS + 1, e->cells[i].ch, e->cells[i].attr);
            }
        }
        abort();
    }
    return 0;
}
