#include "testing/script.h"

#include <signal.h>

#include <algorithm>

#include "attach/node_socket_seams.h"
#include "door/booth.h"
#include "kit/od_state.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "attach/node_socket.h"
#include "platform/console/screen.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "platform/program/wait.h"
#include "testing/line_memory.h"
#include "testing/virtual_clock.h"

// Set by script_run before the hooks go in and cleared when they come out; wait_hook uses it
// without a null check.
static struct script *running = nullptr;

void script_caller(struct script *s, uint32_t at, const std::string &bytes)
{
    s->events.push_back({at, script_event::CALLER, bytes, 0});
}

void script_sysop(struct script *s, uint32_t at, uint16_t bios_code)
{
    s->events.push_back({at, script_event::SYSOP, std::string(), bios_code});
}

void script_drop_carrier(struct script *s, uint32_t at)
{
    s->events.push_back({at, script_event::CARRIER_DROP, std::string(), 0});
}

void script_stop_reading(struct script *s, uint32_t at)
{
    s->events.push_back({at, script_event::STOP_READING, std::string(), 0});
}

void script_signal(struct script *s, uint32_t at, int signo)
{
    s->events.push_back({at, script_event::SIGNAL, std::string(), signo});
}

void script_terminal_answers(struct script *s, uint32_t at, const script_terminal &terminal)
{
    s->events.push_back({at, script_event::TERMINAL, std::string(), 0, terminal});
}

uint32_t script_now(const struct script *s)
{
    return clk_ticks() - s->start_tick;
}

/* Hands over every event whose time has come. */
static void deliver_due(struct script *s)
{
    uint32_t t = script_now(s);
    while (s->next < s->events.size() && s->events[s->next].at <= t) {
        const script_event &e = s->events[s->next++];
        switch (e.kind) {
        case script_event::CALLER:
            line_mem_feed(e.bytes.data(), e.bytes.size());
            break;
        case script_event::SYSOP:
            kbd_push((uint16_t)e.value);
            break;
        case script_event::CARRIER_DROP:
            line_mem_drop_carrier();
            break;
        case script_event::SIGNAL:
            raise(e.value);
            break;
        case script_event::STOP_READING:
            line_mem_stop_reading();
            break;
        case script_event::TERMINAL: {
            std::string answer = e.terminal(script_output());
            line_mem_feed(answer.data(), answer.size());
            break;
        }
        }
    }
}

/* The tick by which output the line could not send means a caller who
 * stopped reading, as the real wait bounds its sleep; until when none. */
static uint32_t stall_bound(uint32_t until)
{
    int ms = line_ms_until_stall();
    if (ms < 0)
        return until;
    // Milliseconds become ticks of 65536/1193180 s, rounded up so the wait does not end before the
    // stall is due: 1000 ms is 18.2 ticks and gives 19. The product needs 64 bits, as 32 signed
    // bits overflow from 1800 ms.
    uint32_t by = clk_ticks() + (uint32_t)(((int64_t)ms * 1193180 + 65536000 - 1) / 65536000);
    // The signed difference keeps the order of two ticks right when the 32-bit counter wraps
    // between them.
    return (int32_t)(by - until) < 0 ? by : until;
}

/* The wait on the virtual clock: like the real one it first sends what
 * the line takes, then the clock moves to the next event or the tick. */
static void wait_hook(uint32_t until)
{
    struct script *s = running;
    // The destructor notes the tick on every way out of the hook, the two throws included.
    struct count_wakeup {
        struct script *s;
        ~count_wakeup() { s->wakeups.push_back(script_now(s)); }
    } count{s};
    line_flush();
    until = stall_bound(until);
    size_t before = s->next;
    deliver_due(s);
    // Something arrived at the present tick, so the program gets to act on it before the clock
    // moves.
    if (s->next != before) {
        s->idle_waits = 0;
        return;
    }
    uint32_t now = clk_ticks();
    if ((int32_t)(until - now) <= 0) {
        /* The tick waited for has come already: nothing to sleep for. */
        if (++s->idle_waits > 1000000)
            throw script_stuck{"waits again and again for a tick already past"};
        return;
    }
    uint32_t target = until;
    if (s->next < s->events.size()) {
        uint32_t next_abs = s->start_tick + s->events[s->next].at;
        if ((int32_t)(next_abs - target) < 0)
            target = next_abs;
    }
    // Tested before the clock is set, so a stuck run leaves it at the last tick reached. A target
    // exactly at max_ticks is still allowed.
    if (target - s->start_tick > s->max_ticks)
        throw script_stuck{"still waiting when the run's time was up"};
    s->idle_waits = 0;
    clk_set(target);
    // Events at the new tick must be in place when the wait returns, or the program would wake and
    // find nothing.
    deliver_due(s);
}

static void exit_hook(int code)
{
    throw script_exit{code};
}

int script_run(struct script *s, const std::function<void()> &body)
{
    std::stable_sort(s->events.begin(), s->events.end(),
                     [](const script_event &a, const script_event &b) { return a.at < b.at; });
    // Only the progress is reset, not the events, so running the same script again replays it from
    // the start.
    s->next = 0;
    s->idle_waits = 0;
    s->wakeups.clear();
    running = s;
    clk_use_virtual(s->start_tick);
    /* The run never really waits, so nobody could be served: no socket. */
    ns_set_enabled(0);
    wt_set_hook(wait_hook);
    dos_set_exit_hook(exit_hook);
    // A destructor takes the hooks out even when script_stuck or another exception passes through.
    // The clock stays virtual, so script_now still gives the run's last tick afterwards.
    struct unhook {
        ~unhook()
        {
            wt_set_hook(nullptr);
            dos_set_exit_hook(nullptr);
            running = nullptr;
        }
    } unhook_at_end;
    try {
        body();
    } catch (const script_exit &e) {
        return e.code;
    }
    return -1;
}

std::string script_output(void)
{
    size_t n = 0;
    const unsigned char *p = line_mem_output(&n);
    return std::string((const char *)p, n);
}

void forget_program(void)
{
    /* Each layer's reset, and the test library's own units: the memory
     * line (a mode again after the line's reset) and the clock. */
    static void (*const resets[])(void) = {booth_reset, od_kit_reset, line_mem_reset,
                                           clk_use_real};
    for (void (*reset)(void) : resets)
        reset();
}
