/*
 * txt_copy measures its source and leaves the cutting to txt_copy_n.
 */
#include "platform/text.h"

#include <string.h>

int txt_copy_n(char *dst, size_t room, const char *src, size_t src_room)
{
    if (room == 0)
        return 0;
    size_t n = strnlen(src, src_room);
    // Strictly less: the terminator needs a byte too, so "doors" in 5 is cut to "door".
    int whole = n < room;
    if (!whole)
        n = room - 1;
    memmove(dst, src, n);
    dst[n] = '\0';
    return whole;
}

int txt_copy(char *dst, size_t room, const char *src)
{
    return txt_copy_n(dst, room, src, strlen(src));
}
