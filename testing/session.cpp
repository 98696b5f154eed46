/*
 * Runs door or kit code inside the test process against a scripted caller and sysop, and gives
 * back what they would have seen. A test first writes drop files into the scratch directory and
 * queues events; these go into one script, which is played when the run starts. The run applies
 * the console, line, character set and clock settings held in the session, so they must be set
 * beforehand. Afterwards output and screen are read from the memory line and the screen cells,
 * which are shared by the whole process rather than held per session.
 */
#include "testing/session.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "door/door.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/line/line_charset.h"
#include "platform/console/screen.h"
#include "testing/line_memory.h"

namespace {

// Splits at the first space: "JOHN VAN DOE" gives "JOHN" and "VAN DOE". A name without a space is
// returned whole, with rest empty.
std::string split_first_word(const std::string &name, std::string *rest)
{
    size_t sp = name.find(' ');
    if (sp == std::string::npos) {
        *rest = "";
        return name;
    }
    *rest = name.substr(sp + 1);
    return name.substr(0, sp);
}

} // namespace

session::session()
{
    dir = scratch_.dir;
    scratch_.keep = getenv("VOX_KEEP_SESSION") != NULL;
    // Clears what an earlier test left in the process. This happens here and not in run_code, so a
    // second run in one session goes on from the state the first one left.
    forget_program();
}

// Members go in reverse order of declaration, so here_ is destroyed while the scratch directory of
// scratch_ still stands.
session::~session() = default;

void session::write_file(const std::string &name, const std::string &bytes)
{
    std::filesystem::path p = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(p.parent_path());
    // Binary and truncating: line ends are stored as given, and an existing file is replaced, not
    // added to.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string session::read_file(const std::string &name) const
{
    return file_bytes(std::filesystem::path(dir) / name);
}

bool session::file_exists(const std::string &name) const
{
    return std::filesystem::exists(std::filesystem::path(dir) / name);
}

void session::door_sys(const std::string &user, bool ansi, int minutes, unsigned speed)
{
    write_file("DOOR.SYS", door_sys_text(user, ansi, minutes, speed));
}

void session::dorinfo_local(const std::string &user, const std::string &sysop_user, int minutes)
{
    std::string ulast, slast;
    std::string ufirst = split_first_word(user, &ulast);
    std::string sfirst = split_first_word(sysop_user, &slast);
    write_file("DORINFO1.DEF", dorinfo_text({.board = "VOXTRELLAN DEMO BOARD",
                                             .sysop_first = sfirst,
                                             .sysop_last = slast,
                                             .baud = "0",
                                             .user_first = ufirst,
                                             .user_last = ulast,
                                             .location = "LOCAL CONSOLE",
                                             .security = 255,
                                             .minutes = minutes}));
    // With no line named, run_code skips line_choose. A test that wants a line after all must set
    // it after this call.
    line = "";
}

void session::caller(uint32_t at, const std::string &bytes)
{
    script_caller(&script_, at, bytes);
}

void session::sysop(uint32_t at, uint16_t bios_code)
{
    script_sysop(&script_, at, bios_code);
}

void session::sysop_text(uint32_t at, const std::string &text)
{
    // All keys share one tick; the script's stable sort keeps them in the order of the text.
    for (unsigned char c : text)
        sysop(at, kbd_code_for_char(c));
}

void session::drop_carrier(uint32_t at)
{
    script_drop_carrier(&script_, at);
}

void session::terminal_answers(uint32_t at, const script_terminal &terminal)
{
    script_terminal_answers(&script_, at, terminal);
}

void session::stop_reading(uint32_t at)
{
    script_stop_reading(&script_, at);
}

void session::raise_signal(uint32_t at, int signo)
{
    script_signal(&script_, at, signo);
}

uint32_t session::now() const
{
    // script_run leaves the virtual clock in place when it ends, so after a run this still tells
    // the tick at which it stopped.
    return clk_ticks() - start_tick;
}

const std::vector<uint32_t> &session::wakeups() const
{
    return script_.wakeups;
}

int session::run_code(const std::function<void()> &body)
{
    /* Tests never take over the terminal they are run from: the sysop's
     * console is the in-memory one. */
    con_set_mode(console);
    if (!line.empty())
        line_choose(line.c_str());
    line_choose_charset(charset.c_str());
    script_.start_tick = start_tick;
    script_.max_ticks = max_ticks;
    try {
        exit_code = script_run(&script_, body);
    } catch (const script_stuck &stuck) {
        // -2 keeps a stuck run apart from -1, a body that returned. The failure is recorded
        // without a throw, so the test goes on and can still look at the output.
        ADD_FAILURE() << "the session " << stuck.why << " (after " << now() << " ticks)";
        exit_code = -2;
    }
    return exit_code;
}

int session::run(const std::vector<std::string> &args)
{
    std::vector<std::string> store;
    store.push_back("voxtrellan");
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of store, so store must be complete before this loop;
    // growing it later could move them.
    for (std::string &a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // argc leaves out the closing null pointer. What door_main returns is dropped: the run then
    // yields -1, and an exit code comes just from the exit hook.
    return run_code([&] { door_main((int)store.size(), argv.data()); });
}

std::string session::output() const
{
    return script_output();
}

/* One screen row's characters (or attributes), 80 bytes. */
static std::string row_bytes(int y, unsigned char scr_cell::*part)
{
    std::string r;
    // Rows count from 1; one outside the screen gives an empty string instead of a read beyond the
    // cells.
    if (y < 1 || y > SCR_ROWS)
        return r;
    const scr_cell *cells = scr_cells() + (y - 1) * SCR_COLS;
    for (int x = 0; x < SCR_COLS; x++)
        r += (char)(cells[x].*part);
    return r;
}

std::string session::row(int y) const
{
    return row_bytes(y, &scr_cell::ch);
}

std::string session::attrs(int y) const
{
    return row_bytes(y, &scr_cell::attr);
}

std::string session::screen_text() const
{
    std::string all;
    for (int y = 1; y <= SCR_ROWS; y++) {
        std::string r = row(y);
        // NUL cells count as blank too, so a row never written and one filled with spaces look the
        // same here.
        while (!r.empty() && (r.back() == ' ' || r.back() == '\0'))
            r.pop_back();
        if (y > 1)
            all += '\n';
        all += r;
    }
    return all;
}

// Returns the output added between two counts: 10 bytes before and 14 after give the last 4. f
// must not reset the memory line, or the first count no longer fits.
std::string sent(const std::function<void()> &f)
{
    size_t before = 0, after = 0;
    line_mem_output(&before);
    f();
    const unsigned char *p = line_mem_output(&after);
    return std::string((const char *)p + before, after - before);
}

std::string show_bytes(const std::string &bytes)
{
    std::string out;
    char buf[8];
    // Unsigned, so that byte 0xB0 prints as \xb0 and not as a sign-extended negative number.
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}
