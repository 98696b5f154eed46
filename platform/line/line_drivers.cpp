/* The line's drivers: the table of those built in, the one a test adds,
 * and the choice of one by its mode. */
#include <string.h>

#include "platform/line/line_core.h"
#include "platform/line/line_driver.h"
#include "platform/seams.h"

/* The drivers, by mode prefix; the first is the default. */
static const struct line_driver *const drivers[] = {
    &line_stdio_driver,  &line_fd_driver,        &line_telnet_driver,
    &line_telnet_passive_driver, &line_connect_driver, &line_serial_driver,
    &line_rlogin_stdio_driver,   &line_rlogin_driver,
};
enum { BUILT_IN_DRIVERS = sizeof drivers / sizeof drivers[0] };

/* The one driver a test adds (seams.h); none in the shipped program. */
static const struct line_driver *added_driver;

void line_add_driver(const struct line_driver *driver)
{
    added_driver = driver;
}

const struct line_driver *line_driver_at(size_t i)
{
    if (i < BUILT_IN_DRIVERS)
        return drivers[i];
    return i == BUILT_IN_DRIVERS ? added_driver : NULL;
}

const struct line_driver *line_find_driver(const char *mode, const char **arg)
{
    const char *colon = strchr(mode, ':');
    size_t len = colon ? (size_t)(colon - mode) : strlen(mode);
    const struct line_driver *d;
    for (size_t i = 0; (d = line_driver_at(i)) != NULL; i++) {
        if (strlen(d->prefix) != len || strncmp(d->prefix, mode, len) != 0)
            continue;
        if (!d->valid_arg) {
            if (colon)
                continue;
            *arg = NULL;
            return d;
        }
        if (!colon || !d->valid_arg(colon + 1))
            continue;
        *arg = colon + 1;
        return d;
    }
    return NULL;
}

