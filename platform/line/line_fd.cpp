/* The stdio and fd:N drivers: the caller on descriptors the door was
 * given, bytes unchanged both ways but for fd:N's line ends. */
#include "platform/line/line_driver.h"
#include "platform/line/line_fdio.h"

static int stdio_open(const char *arg)
{
    (void)arg;
    if (!line_fdio_valid(0) || !line_fdio_valid(1))
        return -1;
    line_fdio_attach(0, 1, 0);
    line_fdio_make_raw(0);
    line_fdio_make_raw(1);
    return 0;
}

const struct line_driver line_stdio_driver =
    line_fdio_driver("stdio", nullptr, stdio_open, nullptr);

static int valid_fd_arg(const char *arg)
{
    return line_fdio_parse(arg) >= 0;
}

const struct line_driver line_fd_driver =
    line_fdio_driver("fd", valid_fd_arg, line_fdio_attach_inherited, line_ends_always_bare);
