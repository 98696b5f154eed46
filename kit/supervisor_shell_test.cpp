// The sysop's DOS shell, run by the supervisor on its key: the door put
// aside and brought back, the caller told first, the hooks, and a shell
// that takes long.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/kernal_steps_test.h"
#include "kit/od_kit.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "testing/session.h"
#include "testing/virtual_clock.h"

namespace {

/* What the shell hooks saw: the caller's output and the door's first row
 * at the moment each ran. */
std::vector<std::string> hook_log;
const session *hooked_session;

void log_before_shell()
{
    hook_log.push_back("before");
    hook_log.push_back(hooked_session->output());
}

void log_after_shell()
{
    hook_log.push_back("after");
    hook_log.push_back(hooked_session->output());
}

TEST(Supervisor, DosShellRunsTheInterpreterAndPutsTheDoorBack)
{
    session s;
    hook_log.clear();
    hooked_session = &s;
    s.door_sys();
    s.write_file("shell.sh", "#!/bin/sh\necho ran > ran.txt\n");
    ASSERT_EQ(0, chmod((s.dir + "/shell.sh").c_str(), 0755));
    ASSERT_EQ(0, setenv("COMSPEC", (s.dir + "/shell.sh").c_str(), 1));
    s.caller(15, "typed before");
    s.sysop(20, KBD_ALT_J);
    std::vector<std::string> status_before, status_after;
    std::string input_after, row1_after, attrs1_after;
    std::string cwd_before, cwd_after;
    int x_after = 0, y_after = 0;
    unsigned char attr_after = 0;
    int code = s.run_code([&] {
        od_init();
        od_control.od_cbefore_shell = log_before_shell;
        od_control.od_cafter_shell = log_after_shell;
        od_set_attrib(0x1E);
        od_disp_str("door text");
        passes_until(s, 19);
        for (int y = 24; y <= 25; y++)
            status_before.push_back(s.row(y) + s.attrs(y));
        char buf[4096];
        cwd_before = getcwd(buf, sizeof buf);
        passes_until(s, 21);
        cwd_after = getcwd(buf, sizeof buf);
        input_after = buffered_input();
        x_after = scr_where_x();
        y_after = scr_where_y();
        attr_after = scr_attr();
        row1_after = s.row(1);
        attrs1_after = s.attrs(1);
        for (int y = 24; y <= 25; y++)
            status_after.push_back(s.row(y) + s.attrs(y));
    });
    unsetenv("COMSPEC");
    EXPECT_EQ(-1, code);
    EXPECT_TRUE(s.file_exists("ran.txt"));
    const std::string wait_text = "\n\rPlease wait a moment...\n\r";
    const std::string thanks_text = "\n\r...Thanks for waiting\n\r\n\r";
    std::string out = s.output();
    size_t wait_at = out.find(wait_text);
    ASSERT_NE(std::string::npos, wait_at) << show_bytes(out);
    EXPECT_EQ(wait_at + wait_text.size(), out.find(thanks_text)) << show_bytes(out);
    ASSERT_EQ(4u, hook_log.size());
    EXPECT_EQ("before", hook_log[0]);
    EXPECT_EQ(std::string::npos, hook_log[1].find(wait_text));
    EXPECT_EQ("after", hook_log[2]);
    EXPECT_NE(std::string::npos, hook_log[3].find(thanks_text));
    EXPECT_EQ("", input_after); /* typed before the shell: thrown away */
    EXPECT_EQ(cwd_before, cwd_after);
    /* The door's screen, attribute and cursor are back: its text, the
     * status line, and the after-shell text where the door left off. */
    EXPECT_EQ("door text", row1_after.substr(0, 9));
    EXPECT_EQ(std::string(9, '\x1e'), attrs1_after.substr(0, 9));
    EXPECT_EQ(status_before, status_after);
    EXPECT_EQ(0x1E, attr_after);
    EXPECT_EQ(1, x_after);
    EXPECT_EQ(6, y_after);
}

/* The sysop's shell with the caller on a real socket: the caller hears
 * "Please wait" before the shell starts, and the keys typed while it runs
 * are there after it. A thread plays the caller while the door waits for
 * the shell; the shell waits until the thread has read what it can and
 * typed (or given up after ten seconds). */
TEST(Supervisor, DosShellTellsTheCallerFirstAndKeepsWhatIsTypedMeanwhile)
{
    session s;
    s.door_sys();
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    s.line = "fd:" + std::to_string(sv[0]);
    s.write_file("shell.sh", "#!/bin/sh\ni=0\n"
                             "while [ ! -e go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n");
    ASSERT_EQ(0, chmod((s.dir + "/shell.sh").c_str(), 0755));
    ASSERT_EQ(0, setenv("COMSPEC", (s.dir + "/shell.sh").c_str(), 1));
    s.sysop(20, KBD_ALT_J);
    const std::string wait_text = "\n\rPlease wait a moment...\n\r";
    std::string heard; /* what the caller got before typing */
    std::thread caller([&] {
        for (int turns = 0; turns < 100 && heard.find(wait_text) == std::string::npos; turns++) {
            struct pollfd p = {sv[1], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0)
                break;
            heard.append(buf, (size_t)n);
        }
        if (write(sv[1], "xy", 2) != 2)
            heard += "(could not type)";
        std::ofstream go(s.dir + "/go");
    });
    std::string input_after;
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 21);
        /* a door that has sent everything reads the line on every pass */
        line_flush();
        passes_until(s, 22);
        input_after = buffered_input();
    });
    caller.join();
    unsetenv("COMSPEC");
    close(sv[0]);
    close(sv[1]);
    EXPECT_EQ(-1, code);
    EXPECT_NE(std::string::npos, heard.find(wait_text)) << show_bytes(heard);
    EXPECT_EQ(std::string::npos, heard.find("Thanks for waiting")) << show_bytes(heard);
    EXPECT_EQ("xy", input_after) << show_bytes(heard);
}

TEST(Supervisor, DosShellWithoutInterpreterStillRunsTheSequence)
{
    session s;
    s.door_sys();
    unsetenv("COMSPEC");
    std::string shell = getenv("SHELL") ? getenv("SHELL") : "";
    unsetenv("SHELL");
    s.sysop(20, KBD_ALT_J);
    hook_log.clear();
    hooked_session = &s;
    int code = s.run_code([&] {
        od_init();
        od_control.od_cafter_shell = log_after_shell;
        passes_until(s, 21);
    });
    if (!shell.empty())
        setenv("SHELL", shell.c_str(), 1);
    EXPECT_EQ(-1, code);
    ASSERT_EQ(2u, hook_log.size());
    EXPECT_EQ("after", hook_log[0]);
    std::string out = s.output();
    EXPECT_NE(std::string::npos, out.find("Please wait a moment..."));
    EXPECT_NE(std::string::npos, out.find("...Thanks for waiting"));
}

TEST(Supervisor, FirstPassAfterLongShellEndsForInactivity)
{
    session s;
    s.door_sys();
    s.write_file("shell.sh", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(0, chmod((s.dir + "/shell.sh").c_str(), 0755));
    ASSERT_EQ(0, setenv("COMSPEC", (s.dir + "/shell.sh").c_str(), 1));
    s.sysop(20, KBD_ALT_J);
    int code = s.run_code([&] {
        od_init();
        od_control.od_cafter_shell = [] { clk_advance(4000); }; /* a long shell */
        passes_until(s, 100000);
    });
    unsetenv("COMSPEC");
    EXPECT_EQ(4, code);
    EXPECT_EQ(4021u, s.now()); /* the first pass after the shell */
}

} // namespace
