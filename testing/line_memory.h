/* The memory line, for tests and fuzz targets: the caller's bytes come
 * from a script fed in with line_mem_feed, and everything the door sends
 * is kept. It is a line driver like the others, added to the line's modes
 * as "memory" by line_mem_reset; the shipped door has no such mode. */
#ifndef TESTING_LINE_MEMORY_H
#define TESTING_LINE_MEMORY_H

#include <stddef.h>

#include "platform/line/line_core.h"

/* The line as at program load, for the next run in the same process (a
 * test, a fuzz input): released, no mode chosen, the call counts zero,
 * and every driver's state as at load (the memory line keeps no input or
 * output and has its carrier); "memory" is a mode from now on. */
void line_mem_reset(void);

void line_mem_feed(const void *bytes, size_t n); /* caller types */
void line_mem_drop_carrier(void);
/* The caller stops reading: from now on the line takes no byte, and the
 * door meets a stalled reader (a lost carrier after the stall limit, or
 * once the transmit buffer is full, since nothing can make room). */
void line_mem_stop_reading(void);
void line_mem_set_fail_init(int fail); /* init answers 0 */
/* Every byte the door sent so far (flushed or not); bytes sent after the
 * carrier was dropped or the line hung up reach nobody and are not kept.
 * The pointer is valid until the next call. */
const unsigned char *line_mem_output(size_t *n);

/* The driver's own state, for the controls (line_memory_control.cpp). */
extern const struct line_driver line_memory_driver;
/* The caller hangs up: nothing more is taken or kept. */
void line_memory_hang_up(void);
/* A fresh memory line: no input or output kept, the carrier up. */
void line_memory_clear(void);
/* Every byte the driver was given while the carrier was up. */
const unsigned char *line_memory_sent(size_t *n);
/* 1 while the memory line is open. */
int line_memory_open(void);

#endif
