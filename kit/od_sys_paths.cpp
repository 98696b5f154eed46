/* od_sys: the kit's kept paths, end to end in one buffer. A path is set
 * by moving the ones after it to make room or to close the gap; the
 * buffer holds every path at its longest. */
#include "kit/od_state.h"

#include <limits.h>
#include <string.h>

static size_t start_of(enum kept_path which)
{
    size_t at = 0;
    for (int i = 0; i < which; i++)
        at += strlen(sys.kept_paths + at) + 1;
    return at;
}

const char *od_kit_internal::kept_path(enum kept_path which)
{
    return sys.kept_paths + start_of(which);
}

void od_kit_internal::keep_path(enum kept_path which, const char *path, size_t n)
{
    char *const bytes = sys.kept_paths;
    size_t len = strnlen(path, n);
    if (len > PATH_MAX - 1)
        len = PATH_MAX - 1;
    size_t at = start_of(which);
    size_t old_end = at + strlen(bytes + at) + 1; /* where the next path starts */
    size_t used = start_of(KEPT_PATHS);
    size_t new_end = at + len + 1;
    /* A kept path given as the source moves with the paths after this. */
    int inside = path >= bytes && path < bytes + sizeof sys.kept_paths;
    size_t from = inside ? (size_t)(path - bytes) : 0;
    memmove(bytes + new_end, bytes + old_end, used - old_end);
    if (inside && from >= old_end)
        from = from - old_end + new_end;
    if (new_end < old_end)
        memset(bytes + used - (old_end - new_end), 0, old_end - new_end);
    memmove(bytes + at, inside ? bytes + from : path, len);
    bytes[at + len] = '\0';
}
