/* The platform as at program load, for the next run in the same process
 * (a test, a fuzz input). Each unit keeps its state in one record with a
 * reset of its own; this calls them all, so a unit with state is listed
 * once, here. */
#ifndef PLATFORM_RESET_H
#define PLATFORM_RESET_H

void plat_reset(void);

#endif
