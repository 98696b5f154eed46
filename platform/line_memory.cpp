/* The memory line, for tests: the caller's bytes come from a script fed
 * in with line_mem_feed, and everything the door sends is kept.
 *
 * Counts are exact so that tests can rely on them: one write call per
 * flush that carried bytes, and the FOSSIL calls in line_mem_calls.
 * After line_mem_drop_carrier (or a hang-up) the carrier is gone: bytes
 * already taken into the input buffer can still be read, nothing more is
 * taken, and bytes sent afterwards reach nobody and are not kept.
 */
#include <string>

#include "platform/line.h"
#include "platform/line_internal.h"

struct mem_line {
    std::string input;      /* fed and not yet read */
    size_t input_pos;
    std::string output;     /* everything flushed */
    std::string snapshot;   /* output plus unflushed bytes, for line_mem_output */
    int dropped;
    int fail_init;
};

static struct mem_line mem;

void line_mem_feed(const void *bytes, size_t n)
{
    if (mem.input_pos == mem.input.size()) {
        mem.input.clear();
        mem.input_pos = 0;
    }
    mem.input.append(static_cast<const char *>(bytes), n);
}

void line_mem_drop_carrier(void)
{
    line_flush(); /* what was sent before the drop has gone out */
    mem.dropped = 1;
    line_lost();
}

void line_mem_set_fail_init(int fail)
{
    mem.fail_init = fail;
}

void line_mem_reset(void)
{
    line_reset_state();
    mem = mem_line{};
}

const unsigned char *line_mem_output(size_t *n)
{
    size_t pending = 0;
    const unsigned char *tx = line_pending_tx(&pending);
    mem.snapshot = mem.output;
    mem.snapshot.append(reinterpret_cast<const char *>(tx), pending);
    if (n)
        *n = mem.snapshot.size();
    return reinterpret_cast<const unsigned char *>(mem.snapshot.data());
}

static int mem_open(const char *arg)
{
    (void)arg;
    return mem.fail_init ? -1 : 0;
}

static void mem_close(void)
{
}

static long mem_read(unsigned char *buf, size_t room)
{
    size_t left = mem.input.size() - mem.input_pos;
    if (left == 0)
        return LINE_AGAIN;
    size_t n = left < room ? left : room;
    mem.input.copy(reinterpret_cast<char *>(buf), n, mem.input_pos);
    mem.input_pos += n;
    return (long)n;
}

static int mem_write(const unsigned char *buf, size_t n)
{
    if (n == 0)
        return 0;
    line_count_write();
    mem.output.append(reinterpret_cast<const char *>(buf), n);
    return 0;
}

static int mem_carrier(void)
{
    return !mem.dropped;
}

static int mem_hangup(void)
{
    mem.dropped = 1;
    return 1;
}

static int mem_has_input(void)
{
    return mem.input_pos < mem.input.size();
}

const struct line_driver line_memory_driver = {
    "memory", mem_open, mem_close, mem_read, mem_write, mem_carrier, NULL, mem_hangup, NULL, NULL,
    mem_has_input,
};
