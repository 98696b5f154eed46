/* The sysop console on a real pseudo-terminal, for its tests
 * (console_test.cpp, console_terminal_test.cpp): a forked child draws,
 * libvterm plays the sysop's terminal and the test reads its cells. */
#ifndef PLATFORM_CONSOLE_CONSOLE_TEST_H
#define PLATFORM_CONSOLE_CONSOLE_TEST_H

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/console/screen.h"


typedef void (*paint_fn)(void);

/* Commands to the child on its control pipe. */
enum : char {
    CMD_PAINT = 'p', /* run the second painter, refresh */
    CMD_KEYS = 'k',  /* read keys from the terminal, report them */
    CMD_SUSPEND = 's',
    CMD_RESUME = 'r',
    CMD_QUIT = 'q', /* con_stop, report whether the modes came back */
};

struct pty_console {
    pid_t pid = -1;
    int master = -1;
    int report = -1;  /* child -> test */
    int control = -1; /* test -> child */
    VTerm *vt = nullptr;
    VTermScreen *vs = nullptr;
    std::string transcript; /* every byte the child drew */
    int rows = 0, cols = 0;

    ~pty_console()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, report, control})
            if (fd >= 0)
                close(fd);
        if (vt)
            vterm_free(vt);
    }

    /* The child's side: never returns. */
    /* How the child starts its console. */
    int mode = CON_TTY;
    int local_call = 1;
    bool stdio_elsewhere = false; /* fd 0 and 1 on /dev/null, the pty stays controlling */
    const char *line = nullptr;   /* the line mode chosen, as --line would */
    const char *lang = "C.UTF-8";
    int line_copy = -1;           /* the terminal also on this descriptor */

    [[noreturn]] void child(int rep, int ctl, const char *term, paint_fn first, paint_fn second)
    {
        setenv("TERM", term, 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang, 1);
        log_set_syslog_path(nullptr); /* the console's words stay out of the system log */
        /* The test's pipes may have been given the descriptor the copy
         * takes (a process that has run other tests may have more open):
         * they move off it first. */
        if (rep == line_copy)
            rep = fcntl(rep, F_DUPFD, line_copy + 1);
        if (ctl == line_copy)
            ctl = fcntl(ctl, F_DUPFD, line_copy + 1);
        if (line_copy >= 0 && dup2(0, line_copy) != line_copy)
            _exit(3);
        if (line) {
            /* "TTY" in the mode names this terminal's device */
            std::string m = line;
            size_t at = m.find("TTY");
            if (at != std::string::npos)
                m.replace(at, 3, ttyname(0) ? ttyname(0) : "");
            if (line_choose(m.c_str()) != 0)
                _exit(3);
        }
        struct termios before;
        tcgetattr(2, &before);
        scr_reset();
        if (first)
            first();
        if (stdio_elsewhere) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
        }
        con_set_mode(mode);
        con_begin_call(local_call);
        char ok = con_active() ? 'D' : 'F';
        con_refresh();
        if (write(rep, &ok, 1) != 1)
            _exit(2);
        char cmd;
        for (;;) {
            ssize_t r = read(ctl, &cmd, 1);
            if (r < 0 && errno == EINTR)
                continue; /* SIGWINCH from a resize */
            if (r != 1)
                break;
            std::string out;
            switch (cmd) {
            case CMD_PAINT:
                if (second)
                    second();
                con_refresh();
                out = "D";
                break;
            case CMD_KEYS: {
                /* the number of keys wanted follows; wait for them as the
                 * program's wait would, or give up */
                char want = 0;
                if (read(ctl, &want, 1) != 1)
                    _exit(2);
                int got = 0;
                for (int turns = 0; turns < 50 && got < want; turns++) {
                    struct pollfd p = {con_poll_fd(), POLLIN, 0};
                    poll(&p, 1, 100);
                    con_read_keys();
                    con_refresh();
                    while (kbd_hit()) {
                        uint16_t k = kbd_get();
                        char hex[8];
                        snprintf(hex, sizeof hex, "%04X ", k);
                        out += hex;
                        got++;
                    }
                }
                out += ".";
                break;
            }
            case CMD_SUSPEND:
                con_suspend();
                out = "D";
                break;
            case CMD_RESUME:
                con_resume();
                out = "D";
                break;
            case CMD_QUIT: {
                con_stop();
                con_stop(); /* twice is harmless */
                struct termios after;
                tcgetattr(2, &after);
                bool same = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                            after.c_oflag == before.c_oflag;
                out = same ? "R" : "X";
                break;
            }
            default:
                out = "?";
            }
            if (write(rep, out.data(), out.size()) != (ssize_t)out.size())
                _exit(2);
            if (cmd == CMD_QUIT)
                _exit(0);
        }
        _exit(0);
    }

    bool start(int r, int c, const char *term, paint_fn first, paint_fn second = nullptr)
    {
        rows = r;
        cols = c;
        int rp[2], cp[2];
        if (pipe(rp) != 0 || pipe(cp) != 0)
            return false;
        struct winsize ws = {};
        ws.ws_row = (unsigned short)r;
        ws.ws_col = (unsigned short)c;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0)
            return false;
        if (pid == 0) {
            close(rp[0]);
            close(cp[1]);
            child(rp[1], cp[0], term, first, second);
        }
        close(rp[1]);
        close(cp[0]);
        report = rp[0];
        control = cp[1];
        vt = vterm_new(r, c);
        vterm_set_utf8(vt, 1);
        vs = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(vs, 1);
        vterm_screen_reset(vs, 1);
        return true;
    }

    /* Reads the terminal output into libvterm until the child reports
     * something ending in `end`; then takes what is still in flight. */
    std::string await(char end)
    {
        std::string got;
        for (int turns = 0; turns < 200; turns++) {
            struct pollfd p[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
            if (poll(p, 2, 100) < 0 && errno != EINTR)
                break;
            if (p[0].revents & POLLIN)
                take_output();
            if (p[1].revents & POLLIN) {
                char buf[256];
                ssize_t n = read(report, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, (size_t)n);
                if (got.back() == end || got == "F")
                    break;
            }
        }
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN))
            if (!take_output())
                break;
        return got;
    }

    bool take_output()
    {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            return false;
        transcript.append(buf, (size_t)n);
        vterm_input_write(vt, buf, (size_t)n);
        return true;
    }

    std::string command(char cmd, char end)
    {
        if (write(control, &cmd, 1) != 1)
            return "";
        return await(end);
    }

    VTermScreenCell cell(int row, int col) const
    {
        VTermScreenCell c;
        VTermPos pos = {row, col};
        vterm_screen_get_cell(vs, pos, &c);
        return c;
    }

    /* The terminal's row as UTF-32 text. */
    std::u32string row_text(int row) const
    {
        std::u32string s;
        for (int c = 0; c < cols; c++) {
            uint32_t ch = cell(row, c).chars[0];
            s += (char32_t)(ch ? ch : ' ');
        }
        return s;
    }
};

inline int indexed(const VTermColor &c)
{
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

inline void paint_colours(void)
{
    scr_put_cell(1, 1, 'A', 0x1E);  /* bright yellow on blue */
    scr_put_cell(2, 1, 0xC4, 0x4F); /* box line, bright white on red */
    scr_put_cell(3, 1, 0x01, 0x07); /* smiley, light grey on black */
    scr_put_cell(4, 1, 'b', 0x87);  /* blinking */
    scr_put_cell(5, 1, 'c', 0x62);  /* green on brown */
    scr_goto(10, 5);
}

#endif
