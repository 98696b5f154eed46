/* od_sys: who the caller, the sysop and the board are, where a format
 * names them on lines its table keeps as they were read: the sysop on
 * WWIV's DOOR.SYS line 35 and CHAIN.TXT line 23, the board on DOOR32.SYS
 * line 4, and the caller's handle beside the real name (DOOR.SYS line 36
 * against line 10, CHAIN.TXT line 2 against 3, DOOR32.SYS line 7 against
 * 6), which the sysop may choose as the caller's name: a voter is then
 * the same whichever of the board's files the door reads. */
#include "kit/od_dropfile.h"
#include "kit/od_dropformat.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/text.h"

#include <string.h>

/* Lines from 1; 0: the format has none. */
static const struct {
    unsigned char type;
    int sysop, board, handle;
} names_at[] = {
    { OD_INFO_DOORSYS, 35, 0, 36 },
    { OD_INFO_CHAIN, 23, 0, 2 },
    { OD_INFO_DOOR32, 0, 4, 7 },
};

int od_kit_internal::info_line(int n, char *out, size_t room)
{
    struct info_as_read *in = &sys.info_read;
    if (n < 1 || room == 0)
        return 0;
    if (n <= in->count) {
        txt_copy(out, room, info_raw(n - 1));
        return 1;
    }
    /* Past the table: the (n - count)-th line of the bytes kept after it. */
    const char *tail = in->text + in->tail_at;
    size_t at = 0;
    for (int skip = n - in->count - 1; skip > 0; skip--) {
        const char *lf = static_cast<const char *>(memchr(tail + at, '\n', in->tail_len - at));
        if (!lf)
            return 0;
        at = (size_t)(lf - tail) + 1;
    }
    if (at >= in->tail_len || tail[at] == 0x1A)
        return 0;
    size_t end = at;
    while (end < in->tail_len && tail[end] != '\n' && tail[end] != 0x1A)
        end++;
    size_t len = end - at;
    if (len > 0 && end < in->tail_len && tail[end] == '\n' && tail[end - 1] == '\r')
        len--;
    txt_copy_n(out, room, tail + at, len);
    return 1;
}

/* Line n of the file into the member of room bytes, when the file has it
 * and it is not blank: by the name rule (name), else as written; cleaned
 * as every name from a board's file is. */
static void take_name(int n, char *member, size_t room, int name)
{
    char line[INFO_LINE_MAX + 1];
    if (n == 0 || !info_line(n, line, sizeof line) || name_is_blank(line, sizeof line))
        return;
    if (name)
        toname(line);
    txt_copy_n(member, room, line, sizeof line);
    clean_name(member);
}

void od_kit_internal::read_info_names(void)
{
    for (const auto &at : names_at) {
        if (at.type != od_control.od_info_type)
            continue;
        take_name(at.sysop, od_control.sysop_name, sizeof od_control.sysop_name, 1);
        take_name(at.board, od_control.system_name, sizeof od_control.system_name, 0);
        if (sys.caller_name == OD_CALLER_HANDLE)
            take_name(at.handle, od_control.user_name, sizeof od_control.user_name, 1);
    }
}

void od_set_caller_name(int which)
{
    sys.caller_name = which == OD_CALLER_HANDLE ? OD_CALLER_HANDLE : OD_CALLER_REAL;
}
