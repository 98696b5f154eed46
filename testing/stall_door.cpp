/* The door program as door/main.cpp builds it, with a stall limit of one
 * second instead of a minute, so that end-to-end tests can show a caller
 * who stops reading being dropped without waiting a minute per test.
 * VOX_TEST_STALL_MS sets another limit: a test that must show something
 * happening during a stall, well before it ends, makes it long. */
#include <stdlib.h>

#include "door/command_line.h"
#include "door/door.h"
#include "kit/od_kit.h"
#include "platform/program/cmdline.h"
#include "platform/line/line.h"
#include "platform/seams.h"
#include "platform/signals.h"

int main(int argc, char **argv)
{
    struct cmd_options opt;
    if (cmd_parse(argc, argv, &opt) != 0)
        return booth_print_cmd_line(&opt, argv[0]);
    od_use_options(&opt);
    sig_install();
    const char *limit = getenv("VOX_TEST_STALL_MS");
    line_set_stall_limit_ms(limit ? atoi(limit) : 1000);
    return door_main(opt.door_argc, opt.door_argv);
}
