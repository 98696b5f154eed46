/* A door that only shows a file: the kit's own start-up, od_send_file of
 * the named file to the caller, and the kit's shut-down. The file display
 * benchmark runs it against cat.
 *
 *   send_file_door INFO_DIR FILE [STAMP_FILE]
 *
 * With STAMP_FILE, the monotonic time in microseconds just before
 * od_send_file is written there (8 bytes, a double), so that the reader
 * can time the call alone.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kit/od_kit.h"

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    od_set_info_path(argv[1]);
    od_init();
    /* A caller who asked for no page prompts: the file runs through whole. */
    od_control.od_extended_info = 1;
    od_control.user_attribute &= ~0x04;
    if (argc > 3) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        double us = (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
        FILE *f = fopen(argv[3], "wb");
        if (f) {
            fwrite(&us, sizeof us, 1, f);
            fclose(f);
        }
    }
    int shown = od_send_file(argv[2]);
    /* The board's drop file is left as it was: no rewrite (and its sync
     * to disk) between the display and its last bytes leaving. */
    od_control.od_extended_info = 0;
    od_control.od_info_type = OD_INFO_NONE;
    od_exit(shown ? 0 : 1, 0);
}
