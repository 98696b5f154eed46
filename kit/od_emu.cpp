/* od_emu: the local terminal emulator. Draws ANSI and AVATAR codes of a
 * displayed file on the local screen, passes the bytes on to the caller,
 * and expands the substitution codes. */
#include "kit/od_internal.h"
