/* od_sys: the control block and the kit-wide state beside it, which every
 * file of the unit reads and writes. */
#include "kit/od_state.h"

#include <string.h>

#include "kit/od_emu.h"
#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "attach/node_socket.h"
#include "platform/log.h"
#include "platform/program/reset.h"
#include "platform/text.h"

struct od_control_block od_control;

char od_program_name[40];
struct sys_state od_kit_internal::sys;

void od_kit_internal::od_sys_reset(void)
{
    memset(&od_control, 0, sizeof od_control);
    memset(od_program_name, 0, sizeof od_program_name);
    memset(&sys, 0, sizeof sys);
}

void od_kit_internal::od_kit_reset(void)
{
    static void (*const resets[])(void) = {od_sys_reset, od_door_reset, od_emu_reset,
                                            ns_reset, plat_reset};
    for (void (*reset)(void) : resets)
        reset();
}

void od_kit_internal::name_the_log(void)
{
    /* The name may fill all 40 bytes with no terminator. */
    char name[sizeof od_program_name + 1];
    txt_copy_n(name, sizeof name, od_program_name, sizeof od_program_name);
    log_set_name(name);
}
