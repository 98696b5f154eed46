/* The script of a run on the virtual clock, shared by the scripted
 * sessions of the tests and by the fuzz targets: what the caller types,
 * what the sysop presses, when the carrier drops and when a signal comes,
 * at ticks counted from the start of the run.
 *
 * While a script runs it is the program's wait: each wait hands over what
 * is due, or else moves the clock to the tick waited for or to the next
 * event, whichever comes first. So a 200-second time-out takes no real
 * time and is exact to the tick. The program's exit throws script_exit
 * back to the runner. No test framework is needed here.
 */
#ifndef TESTING_SCRIPT_H
#define TESTING_SCRIPT_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

/* Thrown by the exit hook: the program ended with this code. */
struct script_exit {
    int code;
};

/* Thrown by the wait when a run would wait for ever: still waiting when
 * its time is up, or waiting again and again for a tick already past. */
struct script_stuck {
    const char *why;
};

/* The caller's terminal: given every byte the caller has received, what
 * it sends back (an answer to a question the door asked). */
using script_terminal = std::function<std::string(const std::string &received)>;

struct script_event {
    uint32_t at;
    enum { CALLER, SYSOP, CARRIER_DROP, SIGNAL, STOP_READING, TERMINAL } kind;
    std::string bytes;         /* CALLER */
    int value;                 /* SYSOP: the BIOS code; SIGNAL: the signal */
    script_terminal terminal = nullptr; /* TERMINAL */
};

struct script {
    std::vector<script_event> events;
    size_t next = 0;
    uint32_t start_tick = 100000;
    /* The run is stuck once the clock passes this many ticks; ten hours. */
    uint32_t max_ticks = 10u * 3600u * 18u;
    long idle_waits = 0;
    /* The tick (from the run's start) at which each wait of the run
     * ended: the program's wake-ups. */
    std::vector<uint32_t> wakeups;
};

void script_caller(struct script *s, uint32_t at, const std::string &bytes);
void script_sysop(struct script *s, uint32_t at, uint16_t bios_code);
void script_drop_carrier(struct script *s, uint32_t at);
/* The caller stops reading (line_mem_stop_reading). */
void script_stop_reading(struct script *s, uint32_t at);
void script_signal(struct script *s, uint32_t at, int signo);
/* At tick at, the terminal answers what the caller has received so far;
 * its answer reaches the door as typed bytes. */
void script_terminal_answers(struct script *s, uint32_t at, const script_terminal &terminal);

/* Runs body as the program: the virtual clock at the script's start tick,
 * the wait and exit hooks in place, events in time order (those at the
 * same tick keep their order). Returns the exit code, or -1 when body
 * returned. script_stuck passes through to the caller. */
int script_run(struct script *s, const std::function<void()> &body);

/* Ticks since the script's run began. */
uint32_t script_now(const struct script *s);

/* Every byte the caller received on the memory line. */
std::string script_output(void);

/* Every unit as at program load, through its reset: the kit's od_sys,
 * od_door and od_emu, the booth, the screen, the keyboard queue, the line,
 * the pending signal, the clock, the file names already warned of and the
 * call the log names. Each test and each session starts with it, and a
 * test may call it to run a second start-up. */
void forget_program(void);

#endif
