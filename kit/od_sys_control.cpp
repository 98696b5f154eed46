/* od_sys: the control block and the kit-wide state beside it, which every
 * file of the unit reads and writes. */
#include "kit/od_internal.h"

#include <string.h>

struct od_control_block od_control;

signed char inited;
char default_path[60];
char ipath[80];
char storestr[15][81];
unsigned char exitinfo[476];
unsigned char ext_exitinfo[1017];
int16_t is_sysop, is_cosys;
uint32_t last_activity;
uint32_t last_minute;
uint32_t last_statup;
char od_program_name[40];

void copy_bounded(char *dst, size_t dst_room, const char *src, size_t src_room)
{
    size_t n = strnlen(src, src_room);
    if (n > dst_room - 1)
        n = dst_room - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}
