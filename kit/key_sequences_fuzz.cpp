/* Fuzz target of the key sequence reader against the table of the keys
 * real terminals send (terminal_keys_test.h): a caller types letters and
 * those keys into od_input_str, at the ticks the input says, and the text
 * stored is the letters alone, in order. No key of the table leaves a
 * byte behind or takes a letter typed after it, however soon.
 *
 * Layout: steps until the input ends, each a byte and what it needs:
 *   low two bits 0  a key of the table: the next byte picks it
 *                1  a letter: the next byte, as one of 0x20-0x7E
 *                2  the Esc key alone, then a pause of 8 to 23 ticks
 *                   (the next byte), past the wait for the rest of a
 *                   sequence
 *                3  a pause of 0 to 31 ticks (the next byte); none
 *                   once 2000 ticks have gone, so that the inactivity
 *                   limit never ends the call
 *   the byte 0xFF  the rest of the input typed as it is: then only the
 *                  end of the text is checked (Enter always ends it).
 * Enter follows the last step. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/harness.h"
#include "kit/od_kit.h"
#include "kit/terminal_keys_test.h"
#include "testing/fixtures.h"

enum { MAX_TEXT = 200 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fz_reset();
    fz_clear_dir();
    std::string info = door_sys_text("FUZZY CALLER", true, 60);
    fz_write_file("DOOR.SYS", info.data(), info.size());

    fz_reader r = {data, size, 0};
    std::string letters;
    uint32_t at = 1;
    int checked = 1;
    while (fz_left(&r) > 0) {
        uint8_t step = fz_byte(&r);
        if (step == 0xFF) {
            fz_caller(at, r.p + r.at, fz_left(&r));
            r.at = r.n;
            checked = 0;
            break;
        }
        uint8_t arg = fz_byte(&r);
        switch (step & 3) {
        case 0: {
            const char *bytes = terminal_keys[arg % terminal_key_count].bytes;
            fz_caller(at, bytes, strlen(bytes));
            break;
        }
        case 1: {
            char c = (char)(0x20 + arg % 95);
            letters += c;
            fz_caller(at, &c, 1);
            break;
        }
        case 2:
            fz_caller(at, "\x1b", 1);
            at += 8 + arg % 16;
            break;
        default:
            /* Pauses stop well inside the inactivity limit. */
            if (at < 2000)
                at += arg % 32;
            break;
        }
    }
    fz_caller(at, "\r", 1);

    static char text[MAX_TEXT + 1];
    text[0] = '\0';
    int code = fz_run([] {
        od_init();
        od_input_str(text, MAX_TEXT, 0x20, 0xFE);
    });
    if (code != -1) {
        fprintf(stderr, "the text never ended (exit code %d)\n", code);
        abort();
    }
    if (checked && letters.substr(0, MAX_TEXT) != text) {
        fprintf(stderr, "typed \"%s\", stored \"%s\"\n", letters.c_str(), text);
        abort();
    }
    return 0;
}
