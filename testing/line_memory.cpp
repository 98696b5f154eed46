/* The memory line, for tests: the caller's bytes come from a script fed
 * in with line_mem_feed, and everything the door sends is kept.
 *
 * Counts are exact so that tests can rely on them: one write call per
 * flush that carried bytes, and the FOSSIL calls in line_call_counts.
 * After line_mem_drop_carrier (or a hang-up) the carrier is gone: bytes
 * already taken into the input buffer can still be read, nothing more is
 * taken, and bytes sent afterwards reach nobody and are not kept.
 * After line_mem_stop_reading every write finds no room.
 */
#include "testing/line_memory.h"

#include <string>

#include "platform/line/line_driver.h"

struct mem_line {
    std::string input;      /* fed and not yet read */
    size_t input_pos;
    std::string output;     /* everything written */
    int dropped;
    int stopped;            /* the caller reads no more */
    int fail_init;
    int open;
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

void line_mem_stop_reading(void)
{
    mem.stopped = 1;
}

void line_mem_set_fail_init(int fail)
{
    mem.fail_init = fail;
}

void line_memory_hang_up(void)
{
    mem.dropped = 1;
}

void line_memory_clear(void)
{
    mem = mem_line{};
}

const unsigned char *line_memory_sent(size_t *n)
{
    *n = mem.output.size();
    return reinterpret_cast<const unsigned char *>(mem.output.data());
}

int line_memory_open(void)
{
    return mem.open;
}

static int mem_open(const char *arg)
{
    (void)arg;
    if (mem.fail_init)
        return -1;
    mem.open = 1;
    return 0;
}

static void mem_close(void)
{
    mem.open = 0;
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

static long mem_write(const unsigned char *buf, size_t n)
{
    if (mem.stopped)
        return LINE_AGAIN;
    mem.output.append(reinterpret_cast<const char *>(buf), n);
    return (long)n;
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
    .prefix = "memory",
    .open = mem_open,
    .close = mem_close,
    .reset = line_memory_clear,
    .read = mem_read,
    .write = mem_write,
    .carrier = mem_carrier,
    .hangup = mem_hangup,
    .has_input = mem_has_input,
    .cheap_to_ask = 1,
};
