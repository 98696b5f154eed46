/* What waiting costs: the CPU time of the built door idle at the main menu
 * (a caller on a pseudo-terminal), and the time from a caller's keystroke
 * to its echo (line input at the page's reason prompt).
 *
 * Not part of the CMake build. After building voxtrellan and the test
 * support library in a build directory B:
 *   g++ -std=c++20 -O2 -I. -DVOX_BINARY="\"$PWD/B/voxtrellan\"" kit/supervisor_bench.cpp \
 *       B/libvox_testing.a B/libvox_door.a B/libvox_kit.a B/libvox_platform.a \
 *       $(pkg-config --libs ncursesw libtelnet) -lgtest -pthread -o /tmp/supervisor_bench
 *   /tmp/supervisor_bench
 */
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/process.h"
#include "testing/session.h"

namespace {

/* Starts the door for a 45-minute ANSI caller and brings it to the menu. */
bool to_menu(session &s, door_process &p)
{
    s.door_sys("JOHN DOE", true, 45);
    if (!p.start(s.dir, {"--line", "stdio", "--console", "none", s.dir}, LINK_PTY))
        return false;
    if (!p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"))
        return false;
    p.send(" ");
    return p.read_until("Make Selection: (45 mins)");
}

/* CPU time in microseconds of a whole call that idles at the menu. */
long call_cpu_us(int idle_seconds)
{
    session s;
    door_process p;
    if (!to_menu(s, p))
        return -1;
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    p.send("X");
    p.wait_exit();
    return p.cpu_us;
}

/* Reads exactly the bytes of want from the door; false on anything else. */
bool read_echo(door_process &p, const std::string &want)
{
    std::string got;
    while (got.size() < want.size()) {
        struct pollfd pf = {p.fd, POLLIN, 0};
        if (poll(&pf, 1, 1000) <= 0)
            return false;
        char buf[64];
        ssize_t n = read(p.fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, (size_t)n);
    }
    return got == want;
}

} // namespace

int main()
{
    /* The idle cost is the difference of two calls, so that start-up and
     * shut-down cancel out. */
    long base = call_cpu_us(0);
    long idle10 = call_cpu_us(10);
    printf("CPU of 10 s idle at the menu: %ld us (call with 10 s idle %ld us, without %ld us)\n",
           idle10 - base, idle10, base);

    session s;
    door_process p;
    if (!to_menu(s, p))
        return 1;
    p.send("P");
    if (!p.read_until("Why would you like to chat?") || !p.read_until("\n\r "))
        return 1;
    std::vector<double> us;
    for (int i = 0; i < 2000; i++) {
        /* A letter, then a backspace that erases it: the line never fills. */
        const char *key = i % 2 ? "\b" : "a";
        const char *echo = i % 2 ? "\b \b" : "a";
        auto t0 = std::chrono::steady_clock::now();
        p.send(key);
        if (!read_echo(p, echo)) {
            printf("unexpected echo after %d keys\n", i);
            return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    printf("keystroke to echo over %zu keys: median %.1f us, 99th percentile %.1f us, max %.1f us\n",
           us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back());
    kill(p.pid, SIGTERM);
    p.wait_exit();
    return 0;
}
