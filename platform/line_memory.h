/* The memory driver's state, for its controls (line_memory_control.cpp). */
#ifndef PLATFORM_LINE_MEMORY_H
#define PLATFORM_LINE_MEMORY_H

#include <stddef.h>

/* The caller hangs up: nothing more is taken or kept. */
void line_memory_hang_up(void);
/* A fresh memory line: no input or output kept, the carrier up. */
void line_memory_clear(void);
/* Every byte the driver was given while the carrier was up. */
const unsigned char *line_memory_sent(size_t *n);
/* 1 while the memory line is open. */
int line_memory_open(void);

#endif
