/* The tests' virtual clock: once switched on, clk_ticks() returns the
 * value last set and moves only through clk_set/clk_advance, so that a
 * time-out is tested exactly and takes no real time. */
#ifndef TESTING_VIRTUAL_CLOCK_H
#define TESTING_VIRTUAL_CLOCK_H

#include <stdint.h>

void clk_use_virtual(uint32_t start);
/* Back to the monotonic clock, as at load. */
void clk_use_real(void);
int clk_is_virtual(void);
/* Both move to the start of a tick, as a wait for a tick ends. */
void clk_set(uint32_t tick);
void clk_advance(uint32_t ticks);
/* The virtual clock stands ns nanoseconds into its tick (at most to the
 * tick's last one), as a real one mostly does when a wait begins. */
void clk_set_into_tick(uint32_t ns);

#endif
