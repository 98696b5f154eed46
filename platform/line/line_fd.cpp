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

const struct line_driver line_stdio_driver = {
    .prefix = "stdio",
    .open = stdio_open,
    .close = line_fdio_close,
    .reset = line_fdio_reset,
    .read = line_fdio_read,
    .write = line_fdio_write,
    .hangup = line_fdio_hangup,
    .poll_fd = line_fdio_poll_fd,
    .input_polled = line_fdio_input_polled,
    .poll_out_fd = line_fdio_poll_out_fd,
};

static int valid_fd_arg(const char *arg)
{
    return line_fdio_parse(arg) >= 0;
}

const struct line_driver line_fd_driver = {
    .prefix = "fd",
    .valid_arg = valid_fd_arg,
    .open = line_fdio_attach_inherited,
    .close = line_fdio_close,
    .reset = line_fdio_reset,
    .read = line_fdio_read,
    .write = line_fdio_write,
    .hangup = line_fdio_hangup,
    .poll_fd = line_fdio_poll_fd,
    .input_polled = line_fdio_input_polled,
    .poll_out_fd = line_fdio_poll_out_fd,
    .bare_line_ends = line_ends_always_bare,
};
