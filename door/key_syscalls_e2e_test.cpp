// The system calls a key costs the built door at a line input, counted by
// strace: the wait's poll() that wakes for it, the read that takes it and
// the write of its echo, however many supervisor passes the key runs.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

const char strace_path[] = "/usr/bin/strace";

/* strace runs here (installed, and allowed to trace a child). */
bool strace_works(void)
{
    if (access(strace_path, X_OK) != 0)
        return false;
    program_run r = run_program("/", strace_path, {"-o", "/dev/null", "/bin/true"});
    return r.status == 0;
}

/* The system calls from each key's read up to the next key's read, as
 * strace -o wrote them (one a line; a call that slept is split in two,
 * its second half "resumed"). */
std::vector<std::vector<std::string>> calls_per_key(const std::string &log, int line_fd)
{
    std::ifstream in(log);
    std::vector<std::vector<std::string>> keys;
    std::string key_a = "read(" + std::to_string(line_fd) + ", \"a\"";
    std::string key_bs = "read(" + std::to_string(line_fd) + ", \"\\10\"";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key_a, 0) == 0 || line.rfind(key_bs, 0) == 0)
            keys.emplace_back();
        if (!keys.empty() && line.find("resumed>") == std::string::npos)
            keys.back().push_back(line.substr(0, line.find('(')));
    }
    if (!keys.empty())
        keys.pop_back(); /* the last key's calls run on to the end */
    return keys;
}

std::string shown(const std::vector<std::string> &calls)
{
    std::string out;
    for (const std::string &c : calls)
        out += " " + c;
    return out;
}

TEST(KeySyscallsEndToEnd, AKeyAtALineInputIsTheWaitTheReadAndTheWrite)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or cannot trace here (tools/deps.sh --with-tools)";
    struct {
        const char *name;
        const char *line;
        door_link link;
        int fd;
    } cases[] = {
        {"caller on a pseudo-terminal", "stdio", LINK_PTY, 0},
        {"caller on a socket", "fd:3", LINK_SOCKET, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session s; /* only for its scratch directory and drop file */
        s.door_sys("ALICE SMITH", true, 50);
        const std::string log = s.dir + "/strace.log";
        door_process p;
        /* LeakSanitizer cannot run under ptrace: a sanitized door would
         * end with its complaint instead of its exit code. */
        ASSERT_TRUE(p.start(s.dir,
                            {"-qq", "-e", "signal=none", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o",
                             log, VOX_BINARY, "--line", c.line, "--console", "none", s.dir},
                            c.link, strace_path));
        ASSERT_TRUE(p.read_until("[VOXTRELLAN INTERACTIVE VOTING DOOR]"));
        ASSERT_TRUE(p.step(" ", "Make Selection: (50 mins)"));
        ASSERT_TRUE(p.step("A", "TOPIC of your question?\n\r > "));
        /* Each key alone, the door asleep again before the next. */
        for (int i = 0; i < 20; i++) {
            usleep(20000);
            ASSERT_TRUE(i % 2 == 0 ? p.step("a", "a") : p.step("\b", "\b \b")) << i;
        }
        usleep(20000);
        p.send("\r");
        ASSERT_TRUE(p.read_until("Make Selection:"));
        p.send("X");
        EXPECT_EQ(10, p.wait_exit());

        /* A key whose passes run across a turn of the tick asks the line
         * once more (a door that does not wait is asked every tick): on
         * a busy machine one or two of the keys may. */
        std::vector<std::vector<std::string>> keys = calls_per_key(log, c.fd);
        ASSERT_EQ(19u, keys.size());
        int over = 0;
        for (size_t k = 0; k < keys.size(); k++) {
            EXPECT_LE(keys[k].size(), 4u) << "key " << k << ":" << shown(keys[k]);
            over += keys[k].size() > 3;
        }
        EXPECT_LE(over, 2) << "keys that took more than three calls";
    }
}

} // namespace
