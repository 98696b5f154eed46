/* The scripted session: runs real door or kit code in this process on the
 * memory line with a virtual clock.
 *
 * A test says what the caller types and when, what the sysop presses and
 * when, and when the carrier drops; sets up files in a scratch directory
 * (which becomes the current directory); runs the door (or any kit code)
 * until it exits; and then reads the exit code, every byte the caller
 * received, the local screen and the files left behind.
 *
 * Whenever the program waits, the virtual clock jumps to the next scripted
 * event (or to the tick the program waits for, when that comes first), so
 * a 200-second time-out takes no real time and is exact to the tick.
 * A session starts from the program as at load (forget_program), as a
 * door process does, so tests in one process do not see each other.
 */
#ifndef TESTING_SESSION_H
#define TESTING_SESSION_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "testing/fixtures.h"
#include "testing/script.h"

/* Thrown by the harness's exit hook: the program ended with this code. */
using session_exit = script_exit;

struct session {
    session();
    ~session();

    /* The scratch directory (the current directory while the session lives). */
    std::string dir;

    /* Files in the scratch directory (name relative to it; directories in
     * the name are made). */
    void write_file(const std::string &name, const std::string &bytes);
    std::string read_file(const std::string &name) const;
    bool file_exists(const std::string &name) const;

    /* Common drop files. A remote ANSI or plain caller on DOOR.SYS
     * (speed 38400 unless given) or a local-call DORINFO1.DEF; the latter
     * also takes the line away (line = ""), as a local call has none. */
    void door_sys(const std::string &user = "JOHN DOE", bool ansi = true,
                  int minutes = 60, unsigned speed = 38400);
    void dorinfo_local(const std::string &user = "SYSOP NAME",
                       const std::string &sysop_user = "SYSOP NAME", int minutes = 60);

    /* Script. Ticks count from the start of the run (tick 0 is the
     * moment run() begins). Events at the same tick keep their order. */
    void caller(uint32_t at, const std::string &bytes);
    void sysop(uint32_t at, uint16_t bios_code);
    /* Each character as the key that types it. */
    void sysop_text(uint32_t at, const std::string &text);
    void drop_carrier(uint32_t at);
    /* At tick at, the caller's terminal answers what it has received. */
    void terminal_answers(uint32_t at, const script_terminal &terminal);
    /* The caller reads nothing from then on (keys still come). */
    void stop_reading(uint32_t at);
    /* The signal comes to the process (raise), as from a board or the
     * system; the program must have installed its handlers (sig_install). */
    void raise_signal(uint32_t at, int signo);
    /* The run is stopped (as a failure) when the virtual clock passes this
     * many ticks; default ten hours. */
    uint32_t max_ticks = 10u * 3600u * CLK_TICKS_SECOND;

    /* The line mode used by run() (memory unless changed); empty: no line
     * is named, as when --line is not given, so a local call stays local
     * (with a console) and any other would use standard I/O. */
    std::string line = "memory";
    /* The console mode: the in-memory sysop's screen and keys, a console
     * that draws nowhere. */
    int console = CON_MEMORY;
    /* The caller's character set (--charset) used by run(). */
    std::string charset = "cp437";

    /* Runs the door's main with these arguments after the program name;
     * returns the exit code (-1 when main returned without exiting). */
    int run(const std::vector<std::string> &args = {});
    /* Runs any code with the harness in place; returns the exit code when
     * it exited, -1 when it returned. */
    int run_code(const std::function<void()> &body);

    /* Results. */
    int exit_code = -1;
    /* Every byte the caller received. */
    std::string output() const;
    /* Screen row (1 to 25) as 80 CP437 characters, and its attributes. */
    std::string row(int y) const;
    std::string attrs(int y) const;
    /* All 25 rows with trailing blanks removed, joined with '\n'. */
    std::string screen_text() const;
    /* Ticks since the run started. */
    uint32_t now() const;
    /* The tick (since the start) at which each of the run's waits ended. */
    const std::vector<uint32_t> &wakeups() const;
    /* Ticks the clock stood at when the run began. */
    uint32_t start_tick = 100000;

  private:
    struct script script_;
    scratch_dir scratch_{"session"};
    current_dir here_{scratch_.dir};
};

/* The bytes the caller receives while f runs. */
std::string sent(const std::function<void()> &f);

/* Bytes in a readable form for failure messages: "\x1b[1;33m" and so on. */
std::string show_bytes(const std::string &bytes);

#endif
