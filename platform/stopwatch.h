/* Elapsed real time for the figures the log reports (how long a save
 * waited for the lock, how long it took): the monotonic clock in
 * microseconds, whatever clock the door's ticks run on. */
#ifndef PLATFORM_STOPWATCH_H
#define PLATFORM_STOPWATCH_H

#include <stdint.h>

struct stopwatch {
    int64_t start_us;
};

void sw_start(struct stopwatch *sw);
/* Microseconds since sw_start. */
int64_t sw_elapsed_us(const struct stopwatch *sw);

#endif
