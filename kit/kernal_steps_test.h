/* Helpers for the kit's scripted-session tests of the supervisor, the
 * status line and the chat. */
#ifndef KIT_KERNAL_STEPS_TEST_H
#define KIT_KERNAL_STEPS_TEST_H

#include <functional>
#include <string>

#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "platform/clock.h"
#include "platform/program/wait.h"
#include "testing/fixtures.h"
#include "testing/session.h"

/* Supervisor passes, with a sleep of one tick between them (as a door
 * waiting for a key has it), until the session's clock reaches tick. each
 * runs after every pass. */
inline void passes_until(const session &s, uint32_t tick, const std::function<void()> &each = {})
{
    for (;;) {
        od_kernal();
        if (each)
            each();
        if (s.now() >= tick)
            return;
        wt_wait(clk_ticks() + 1);
    }
}

/* The characters waiting in the input buffer, oldest first. */
inline std::string buffered_input()
{
    std::string out;
    for (int i = io.b_tail; i != io.b_head; i = (i + 1) % 64)
        out += (char)io.input_buffer[i];
    return out;
}

#endif
