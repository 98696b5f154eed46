/*
 * Maps private anonymous pages directly and turns MAP_FAILED into NULL, the one failure value
 * callers test.
 */
#include "platform/scratch.h"

#include <sys/mman.h>

void *scratch_take(size_t size)
{
    void *block = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? NULL : block;
}

void scratch_give_back(void *block, size_t size)
{
    if (block != NULL)
        munmap(block, size);
}
