/* Helpers of the local terminal emulator's tests (emulator_test.cpp,
 * emulator_codes_test.cpp): the screen a case starts on, the bytes fed,
 * what reached the caller and what a row shows. */
#ifndef KIT_EMULATOR_TEST_H
#define KIT_EMULATOR_TEST_H

#include <stddef.h>

#include <string>

#include "kit/od_emu.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"

/* The screen every case starts on: row y of the door window holds the
 * letter 'a' + y - 1 in attribute 0x07; the two status rows hold '#' in
 * 0x70, so a case sees at once if anything reached them. */
inline void fill_screen()
{
    scr_reset();
    for (int y = 1; y <= SCR_ROWS; y++)
        for (int x = 1; x <= SCR_COLS; x++) {
            if (y <= 23)
                scr_put_cell(x, y, (unsigned char)('a' + y - 1), 0x07);
            else
                scr_put_cell(x, y, '#', 0x70);
        }
    scr_set_window(1, 1, 80, 23);
}

inline void feed(const std::string &bytes)
{
    for (char c : bytes)
        od_emulate(c);
}

inline std::string sent()
{
    size_t n = 0;
    const unsigned char *p = line_mem_output(&n);
    return std::string((const char *)p, n);
}

inline std::string row_text(int y)
{
    std::string r;
    for (int x = 1; x <= SCR_COLS; x++)
        r += (char)scr_get_cell(x, y).ch;
    return r;
}

#endif
