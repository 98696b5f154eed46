/* The tick clock: a 32-bit count of timer ticks, about 18.2 a second
 * (1193180 / 65536 Hz), as the PC BIOS kept it. It counts from the
 * monotonic clock and never restarts at midnight. Tests switch to a
 * virtual clock that moves only when told. */
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <stdint.h>

/* Whole ticks in a second, and the ticks in a minute (60 x 18.2). */
enum { CLK_TICKS_SECOND = 18, CLK_TICKS_MINUTE = 1092 };

uint32_t clk_ticks(void);

/* Milliseconds from now until the given tick begins (0 when it has). */
int64_t clk_ms_until(uint32_t tick);
/* The first tick that begins ms milliseconds from now or later: waiting
 * until it begins takes at least ms, and less than ms and a tick more. */
uint32_t clk_tick_after_ms(int64_t ms);

/* Virtual clock for tests: once switched on, clk_ticks() returns the value
 * last set and moves only through clk_set/clk_advance. */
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
