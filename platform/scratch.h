/* Memory for a moment's work, given back to the kernel when the work is
 * done. A call runs for minutes or hours, and a buffer it needs only now
 * and then (the poll's save: two copies of the 39,204-byte record) would
 * otherwise stay its private memory for the rest of the call, once per
 * caller on a board that runs a door per caller. The heap keeps freed
 * blocks of that size for reuse; these pages go back at once.
 */
#ifndef PLATFORM_SCRATCH_H
#define PLATFORM_SCRATCH_H

#include <stddef.h>

/* size bytes, zeroed; NULL (errno set) when the kernel has none. */
void *scratch_take(size_t size);
/* Gives back what scratch_take gave for the same size; NULL is ignored. */
void scratch_give_back(void *block, size_t size);

#endif
