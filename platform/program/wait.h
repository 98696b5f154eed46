/* The one place where the program sleeps.
 *
 * wt_wait flushes the line, lets the sysop console redraw and take its
 * keys, then blocks in poll() on the line and the sysop's terminal until
 * input arrives, a signal comes, or the given tick is due. It returns at
 * once when input is already waiting. Output the line could not yet take
 * goes out as room appears, in the same poll(); when that output would
 * mean a caller who stopped reading, the wait ends then at the latest, so
 * that the supervisor finds the carrier gone. Nothing spins: a loop that
 * waits for a key calls wt_wait(clk_ticks() + 1) between its passes.
 */
#ifndef PLATFORM_WAIT_H
#define PLATFORM_WAIT_H

#include <stdint.h>

#include "platform/wait_source.h"

void wt_wait(uint32_t until_tick);
/* How many waits have begun (it wraps): a part that keeps what it learnt
 * of the line or the keyboard knows by it that a wait may have changed
 * that. */
uint32_t wt_waits(void);

/* The node socket's descriptors are slept on as well: wt_set_source
 * (wait_source.h). */

#endif
