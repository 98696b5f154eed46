/* od_sys: the control block and the kit-wide state beside it, which every
 * file of the unit reads and writes. */
#include "kit/od_internal.h"

#include <string.h>

struct od_control_block od_control;

signed char od_kit_internal::inited;
char od_kit_internal::default_path[60];
char od_kit_internal::ipath[80];
char od_kit_internal::storestr[15][81];
unsigned char od_kit_internal::exitinfo[476];
unsigned char od_kit_internal::ext_exitinfo[1017];
int16_t od_kit_internal::is_sysop, od_kit_internal::is_cosys;
uint32_t od_kit_internal::last_activity;
uint32_t od_kit_internal::last_minute;
uint32_t od_kit_internal::last_statup;
char od_program_name[40];

void od_kit_internal::od_sys_reset(void)
{
    memset(&od_control, 0, sizeof od_control);
    inited = 0;
    memset(default_path, 0, sizeof default_path);
    memset(ipath, 0, sizeof ipath);
    memset(storestr, 0, sizeof storestr);
    memset(exitinfo, 0, sizeof exitinfo);
    memset(ext_exitinfo, 0, sizeof ext_exitinfo);
    is_sysop = is_cosys = 0;
    last_activity = last_minute = last_statup = 0;
    last_caller_key = 0;
    memset(od_program_name, 0, sizeof od_program_name);
    kernal_active = warned = last_status = in_chat = help_line = 0;
}

void od_kit_internal::copy_bounded(char *dst, size_t dst_room, const char *src, size_t src_room)
{
    size_t n = strnlen(src, src_room);
    if (n > dst_room - 1)
        n = dst_room - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}
