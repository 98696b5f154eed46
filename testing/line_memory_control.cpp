/* The memory line's controls that reach past its driver into the line's
 * core: dropping the carrier, starting afresh, and the whole output
 * including what the core has not yet handed on. */
#include <string>

#include "platform/line/line.h"
#include "platform/seams.h"
#include "testing/line_memory.h"

void line_mem_drop_carrier(void)
{
    line_flush(); /* what was sent before the drop has gone out */
    line_memory_hang_up();
    line_lost();
}

void line_mem_reset(void)
{
    line_add_driver(&line_memory_driver);
    line_reset_state();
}

const unsigned char *line_mem_output(size_t *n)
{
    static std::string snapshot;
    size_t len = 0;
    const unsigned char *sent = line_memory_sent(&len);
    snapshot.assign(reinterpret_cast<const char *>(sent), len);
    if (line_memory_open()) {
        const unsigned char *unsent = line_unsent(&len);
        snapshot.append(reinterpret_cast<const char *>(unsent), len);
    }
    if (n)
        *n = snapshot.size();
    return reinterpret_cast<const unsigned char *>(snapshot.data());
}
