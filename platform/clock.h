/* The tick clock: a 32-bit count of timer ticks, about 18.2 a second
 * (1193180 / 65536 Hz), as the PC BIOS kept it. It counts from the
 * monotonic clock and never restarts at midnight. Tests put a virtual
 * clock in its place (seams.h). */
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

#endif
