/* What the line's core offers the files above it (the tests' memory
 * line and its controls). Drivers never include this: they do not call
 * the core. */
#ifndef PLATFORM_LINE_CORE_H
#define PLATFORM_LINE_CORE_H

#include <stddef.h>

struct line_driver;

/* The i-th driver a mode may choose (the first is the default, the one a
 * test added comes last); NULL past them. */
const struct line_driver *line_driver_at(size_t i);
/* Finds the driver of a mode; *arg gets what follows the ':' (NULL for
 * modes without one). Two drivers may share a prefix, one with an
 * argument and one without. */
const struct line_driver *line_find_driver(const char *mode, const char **arg);

/* Marks the carrier gone until the line is released. */
void line_lost(void);
/* Releases the line and forgets the mode and every count: the core, the
 * character set and every driver as at program load. */
void line_reset_state(void);
/* The transmit buffer's bytes not yet handed to the driver. */
const unsigned char *line_unsent(size_t *n);
/* Counts of calls, to check which FOSSIL functions were used. */
struct line_call_counts {
    int init, set_params, tx, rx, status, dtr_low, dtr_high, purge, deinit;
    int last_params;
};
const struct line_call_counts *line_calls(void);

#endif
