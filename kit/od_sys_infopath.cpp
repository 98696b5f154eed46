/* od_sys: the information path the door gives, kept whole. The control
 * block's info_path holds 59 characters, and a node directory is often
 * longer: cutting it would read a neighbour's drop file (".../node10"
 * cut to ".../node1"), so the kit keeps the whole path itself and puts
 * into info_path only a path that fits there. */
#include "kit/od_dropfile.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/text.h"

#include <errno.h>
#include <string.h>

int od_set_info_path(const char *path)
{
    if (!path)
        path = "";
    size_t n = strlen(path);
    if (n >= PATH_MAX) {
        keep_path(KEPT_INFO_PATH, "", 0);
        sys.info_path_too_long = n;
        od_control.info_path[0] = '\0';
        sys.info_path_shown[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    /* path may be the kept one (od_info_path's), which stays in place. */
    keep_path(KEPT_INFO_PATH, path, n);
    sys.info_path_too_long = 0;
    od_control.info_path[0] = '\0';
    sys.info_path_shown[0] = '\0';
    /* A door that reads info_path finds the path or nothing, never a cut
     * one. */
    if (n < sizeof od_control.info_path)
        memcpy(od_control.info_path, path, n + 1);
    memcpy(sys.info_path_shown, od_control.info_path, sizeof sys.info_path_shown);
    return 0;
}

/* The door wrote info_path itself since od_set_info_path (or never called
 * it): then info_path is what the door means. */
static int door_wrote_info_path(void)
{
    return memcmp(od_control.info_path, sys.info_path_shown, sizeof sys.info_path_shown) != 0;
}

const char *od_kit_internal::info_path_in_use(void)
{
    if (!door_wrote_info_path())
        return kept_path(KEPT_INFO_PATH);
    /* The member need not be terminated within its 60 bytes. */
    static char own[sizeof od_control.info_path + 1];
    txt_copy_n(own, sizeof own, od_control.info_path, sizeof od_control.info_path);
    return own;
}

int od_kit_internal::info_path_refused(size_t *length)
{
    *length = sys.info_path_too_long;
    return sys.info_path_too_long != 0 && !door_wrote_info_path();
}

const char *od_info_path(void)
{
    return info_path_in_use();
}
