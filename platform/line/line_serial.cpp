/* The serial driver: a serial port through termios, carrier from DCD,
 * hang-up by lowering DTR, line parameters from the kit's speed codes. */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line/line.h"
#include "platform/line/line_driver.h"
#include "platform/line/line_fdio.h"

/* The speeds the kit can set, with their line-parameter codes; every code
 * means 8 data bits, no parity, 1 stop bit. */
static const struct {
    unsigned long baud;
    unsigned char code;
    speed_t speed;
} speeds[] = {
    {300, 0x43, B300},    {600, 0x63, B600},    {1200, 0x83, B1200},   {2400, 0xA3, B2400},
    {4800, 0xC3, B4800},  {9600, 0xE3, B9600},  {19200, 0x03, B19200}, {38400, 0x23, B38400},
};

unsigned char line_speed_code(unsigned long baud)
{
    for (const auto &s : speeds)
        if (s.baud == baud)
            return s.code;
    return 0;
}

/* The modes the port had, given back at close. */
static struct termios saved_port;

static int valid_device(const char *arg)
{
    return arg[0] != '\0';
}

static int serial_open(const char *dev)
{
    int fd = open(dev, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return -1;
    }
    line_fdio_attach(fd, fd, 1);
    saved_port = t;
    /* Raw 8-bit bytes; the modem lines are read here (TIOCMGET) rather
     * than left to the kernel, and closing never lowers DTR by itself. */
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(tcflag_t)HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return 0;
}

static void serial_close(void)
{
    /* HUPCL stays off so that closing the port does not drop a caller
     * who goes back to the board. */
    saved_port.c_cflag &= ~(tcflag_t)HUPCL;
    tcsetattr(line_fdio_in(), TCSANOW, &saved_port);
    line_fdio_close();
}

/* Carrier from DCD. A device without modem lines (a pseudo-terminal)
 * has its carrier for as long as it is open. */
static int serial_carrier(void)
{
    int bits = 0;
    if (ioctl(line_fdio_in(), TIOCMGET, &bits) != 0)
        return 1;
    return (bits & TIOCM_CD) != 0;
}

static void serial_set_params(unsigned char code)
{
    for (const auto &s : speeds) {
        if (s.code != code)
            continue;
        struct termios t;
        if (tcgetattr(line_fdio_in(), &t) != 0)
            return;
        cfsetispeed(&t, s.speed);
        cfsetospeed(&t, s.speed);
        t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB);
        t.c_cflag |= CS8;
        tcsetattr(line_fdio_in(), TCSADRAIN, &t);
        return;
    }
}

static void set_dtr(int up)
{
    int bit = TIOCM_DTR;
    ioctl(line_fdio_in(), up ? TIOCMBIS : TIOCMBIC, &bit);
}

/* Lowering DTR makes the modem drop the call; the carrier then follows DCD. */
static int serial_hangup(void)
{
    set_dtr(0);
    return 0;
}

static void serial_raise_dtr(void)
{
    set_dtr(1);
}

const struct line_driver line_serial_driver = {
    .prefix = "serial",
    .valid_arg = valid_device,
    .open = serial_open,
    .close = serial_close,
    .reset = line_fdio_reset,
    .read = line_fdio_read,
    .write = line_fdio_write,
    .carrier = serial_carrier,
    .set_params = serial_set_params,
    .hangup = serial_hangup,
    .raise_dtr = serial_raise_dtr,
    .poll_fd = line_fdio_poll_fd,
    .input_polled = line_fdio_input_polled,
    .poll_out_fd = line_fdio_poll_out_fd,
    .bare_line_ends = line_ends_always_bare,
    .carrier_loss_is_silent = 1,
};
