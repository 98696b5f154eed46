/* A door that only shows a file: the kit's own start-up, od_send_file of
 * the named file to the caller, and the kit's shut-down. The file display
 * benchmark runs it against cat.
 *
 *   send_file_door INFO_DIR FILE
 */
#include <string.h>

#include "kit/od_kit.h"

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    strncpy(od_control.info_path, argv[1], sizeof od_control.info_path - 1);
    od_init();
    /* A caller who asked for no page prompts: the file runs through whole. */
    od_control.od_extended_info = 1;
    od_control.user_attribute &= ~0x04;
    int shown = od_send_file(argv[2]);
    od_control.od_extended_info = 0;
    od_exit(shown ? 0 : 1, 0);
}
