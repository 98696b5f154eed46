/*
 * Measures elapsed microseconds on the monotonic clock: sw_start notes a reading, which
 * sw_elapsed_us subtracts from a later one.
 */
#include "platform/stopwatch.h"

#include <time.h>

static int64_t now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void sw_start(struct stopwatch *sw)
{
    sw->start_us = now_us();
}

int64_t sw_elapsed_us(const struct stopwatch *sw)
{
    return now_us() - sw->start_us;
}
