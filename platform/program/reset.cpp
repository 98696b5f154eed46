#include "platform/program/reset.h"

#include "platform/dos.h"
#include "platform/console/keyboard.h"
#include "platform/line/line_core.h"
#include "platform/log.h"
#include "platform/console/screen.h"
#include "platform/signals.h"
#include "platform/wait_source.h"

/* Every unit's reset. The line's also resets its character set and its
 * drivers; the console ends with its call (dos_exit) and keeps nothing
 * for the next but its mode, which every start sets. */
static void (*const resets[])(void) = {
    scr_reset, kbd_flush, line_reset_state, sig_clear, dos_reset,
    log_reset, wt_reset_sources,
};

void plat_reset(void)
{
    for (void (*reset)(void) : resets)
        reset();
}
