/* The least a program can do to echo a caller's keys: its terminal in raw
 * mode, one blocking read() and one write() per keystroke. The echo
 * benchmark measures it beside the door, as the floor the door is held to.
 *
 * Puts standard input in raw mode, writes "R" once it is, then echoes
 * every byte unchanged until end of file; the modes are restored at the
 * end. */
#include <termios.h>
#include <unistd.h>

int main(void)
{
    struct termios saved, raw;
    int is_tty = tcgetattr(0, &saved) == 0;
    if (is_tty) {
        raw = saved;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    if (write(1, "R", 1) != 1)
        return 1;
    unsigned char buf[256];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0)
            break;
        if (write(1, buf, (size_t)n) != n)
            break;
    }
    if (is_tty)
        tcsetattr(0, TCSANOW, &saved);
    return 0;
}
