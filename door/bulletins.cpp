#include "door/bulletins.h"

#include <errno.h>
#include <limits.h>
#include <string.h>

#include <string>

#include "door/poll_outputs.h"
#include "platform/dos.h"
#include "platform/log.h"
#include "platform/files/safefile.h"

static const char *bulletins_dir;

void bulletins_set_dir(const char *dir)
{
    bulletins_dir = dir;
}

/* A bulletin is the door's own file for everyone to read, whatever stood
 * under its name before: a file another user planted there with set-id or
 * world-writable bits must not hand them on to ours. */
enum { BULLETIN_MODE = 0644 };

static void put(const char *name, const std::string &bytes)
{
    char path[PATH_MAX];
    /* A path too long for the system is not cut to a name that is not
     * the bulletin's. */
    char shown[2 * PATH_MAX + 2];
    if (dos_join(path, sizeof path, bulletins_dir, name) != 0) {
        log_msg(LOG_WARNING, "bulletin %s not written: the directory %s is too long a path for it",
                name, dos_log_path(shown, sizeof shown, bulletins_dir, NULL));
        return;
    }
    if (sf_replace_mode(path, bytes.data(), bytes.size(), BULLETIN_MODE) != 0) {
        int err = errno;
        log_msg(LOG_WARNING, "bulletin not written: %s: %s",
                dos_log_path(shown, sizeof shown, path, NULL), strerror(err));
    }
}

void bulletins_write(const struct poll_data *p)
{
    // Checked before any rendering, so a call without a directory does no work and put never joins
    // a null one.
    if (bulletins_dir == NULL)
        return;
    put("voxtrellan.ans", poll_bulletin(p, BULLETIN_ANSI));
    put("voxtrellan.asc", poll_bulletin(p, BULLETIN_ASCII));
    put("voxtrellan.html", poll_bulletin(p, BULLETIN_HTML));
    put("voxtrellan.json", poll_export(p));
}
