/* od_sys: the supervisor (od_sys_supervisor.cpp), the pass that every
 * kit call runs: the line's carrier, the caller's time and inactivity, the
 * sysop's keys, the status line, the node socket; and the same keys taken
 * inside the platform's other waits.
 *
 * Uses the platform's clock, line, console, keyboard, screen, signals and
 * wait, the attach unit's node socket, and the kit's status line
 * (od_status.h), chat (od_chat.h) and node socket pass (od_node.h). */
#ifndef KIT_OD_SUPERVISOR_H
#define KIT_OD_SUPERVISOR_H

#include <stdint.h>

namespace od_kit_internal {

/* One pass of the supervisor, as od_kernal makes it but leaving the output
 * gathered: the kit's calls run it before and after every output, which
 * goes out in large writes when the door stops producing. */
void kernal_pass(void);
/* 1 when now is later than mark + offset. The clock does not restart at
 * midnight, and the sum is taken wide so that it cannot wrap. */
int ticks_later(uint32_t now, uint32_t mark, int64_t offset);
/* The tick a loop waiting for input may sleep until (wt_wait): when the
 * next pass has something to do on time alone, at most a second ahead. */
uint32_t kernal_next_due(void);

/* The supervisor's keys inside the platform's other waits (output
 * waiting for room, a save waiting for a lock), registered at start-up. */
void keys_in_wait(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
