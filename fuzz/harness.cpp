#include "fuzz/harness.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "door/booth.h"
#include "door/changes.h"
#include "kit/od_internal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"
#include "platform/wait.h"

namespace {

enum : uint32_t { START_TICK = 100000 };

struct event {
    uint32_t at;
    int kind; /* 0 caller bytes, 1 sysop key, 2 carrier drop */
    std::string bytes;
    uint16_t key;
};

struct fz_state {
    int ready;
    char dir[64];
    std::vector<event> events;
    size_t next;
    uint32_t max_ticks;
    long idle_waits;
};

fz_state fz;

/* Thrown when a run waits for ever; turned into an abort by fz_run. */
struct fz_stuck {
    const char *why;
};

void exit_hook(int code)
{
    throw fz_exit{code};
}

uint32_t now_in_run(void)
{
    return clk_ticks() - START_TICK;
}

void deliver_due(void)
{
    uint32_t t = now_in_run();
    while (fz.next < fz.events.size() && fz.events[fz.next].at <= t) {
        const event &e = fz.events[fz.next++];
        switch (e.kind) {
        case 0:
            line_mem_feed(e.bytes.data(), e.bytes.size());
            break;
        case 1:
            kbd_push(e.key);
            break;
        case 2:
            line_mem_drop_carrier();
            break;
        }
    }
}

/* The wait: hands over what is due, else moves the clock to the tick
 * waited for or the next event, whichever comes first. */
void wait_hook(uint32_t until)
{
    size_t before = fz.next;
    deliver_due();
    if (fz.next != before) {
        fz.idle_waits = 0;
        return;
    }
    uint32_t now = clk_ticks();
    if ((int32_t)(until - now) <= 0) {
        if (++fz.idle_waits > 1000000)
            throw fz_stuck{"waits again and again for a tick already past"};
        return;
    }
    uint32_t target = until;
    if (fz.next < fz.events.size()) {
        uint32_t next_abs = START_TICK + fz.events[fz.next].at;
        if ((int32_t)(next_abs - target) < 0)
            target = next_abs;
    }
    if (target - START_TICK > fz.max_ticks)
        throw fz_stuck{"still waiting when the run's time was up"};
    fz.idle_waits = 0;
    clk_set(target);
    deliver_due();
}

} // namespace

/* The scratch directory goes when the process ends normally (a crash
 * leaves it for a look). */
static void remove_scratch(void)
{
    fz_clear_dir();
    rmdir(fz.dir);
}

void fz_setup(void)
{
    if (fz.ready)
        return;
    fz.ready = 1;
    snprintf(fz.dir, sizeof fz.dir, "/tmp/voxtrellan-fuzz-XXXXXX");
    if (!mkdtemp(fz.dir) || chdir(fz.dir) != 0) {
        perror("fuzz scratch directory");
        abort();
    }
    strcat(fz.dir, "/");
    atexit(remove_scratch);
    /* The sysop's shell key must not start a program. */
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    con_set_mode(CON_NONE);
    dos_set_exit_hook(exit_hook);
    wt_set_hook(wait_hook);
}

const char *fz_dir(void)
{
    return fz.dir;
}

void fz_clear_dir(void)
{
    DIR *d = opendir(fz.dir);
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string &n : names)
        remove((std::string(fz.dir) + n).c_str());
}

void fz_write_file(const char *name, const void *bytes, size_t n)
{
    FILE *f = fopen((std::string(fz.dir) + name).c_str(), "wb");
    if (!f) {
        perror(name);
        abort();
    }
    if (n > 0 && fwrite(bytes, 1, n, f) != n)
        abort();
    fclose(f);
}

std::string fz_read_file(const char *name)
{
    std::string out;
    FILE *f = fopen((std::string(fz.dir) + name).c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    fclose(f);
    return out;
}

void fz_reset(void)
{
    fz_setup();

    /* The kit. */
    memset(&od_control, 0, sizeof od_control);
    inited = 0;
    memset(default_path, 0, sizeof default_path);
    memset(ipath, 0, sizeof ipath);
    memset(storestr, 0, sizeof storestr);
    memset(exitinfo, 0, sizeof exitinfo);
    memset(ext_exitinfo, 0, sizeof ext_exitinfo);
    is_sysop = is_cosys = 0;
    last_activity = last_minute = last_statup = 0;
    memset(od_program_name, 0, sizeof od_program_name);
    memset(input_buffer, 0, sizeof input_buffer);
    b_head = b_tail = 0;
    sysop_key = 0;
    cur_attrib = 0xFF;
    kernal_active = warned = last_status = in_chat = help_line = 0;

    /* The door. */
    memset(&file, 0, sizeof file);
    memset(string, 0, sizeof string);
    sysop = key = choice = topic = usernum = counter = 0;
    handle = -1;
    memset(&changes, 0, sizeof changes);

    /* The platform. */
    scr_reset();
    /* The emulator's saved cursor back to 1,1, as at load: out of any
     * sequence the last input may have left it in, an ESC [ s with the
     * cursor there (with the speed 0 nothing goes to the line). */
    od_emu_reset();
    for (const char *p = "\x1b[s"; *p; p++)
        od_emulate(*p);
    od_emu_reset();
    kbd_flush();
    clk_use_virtual(START_TICK);
    line_mem_reset();
    line_choose("memory");

    fz.events.clear();
    fz.next = 0;
    fz.idle_waits = 0;
}

void fz_caller(uint32_t at, const void *bytes, size_t n)
{
    fz.events.push_back({at, 0, std::string(static_cast<const char *>(bytes), n), 0});
}

void fz_sysop(uint32_t at, uint16_t bios_code)
{
    fz.events.push_back({at, 1, std::string(), bios_code});
}

void fz_drop_carrier(uint32_t at)
{
    fz.events.push_back({at, 2, std::string(), 0});
}

int fz_run(const std::function<void()> &body, uint32_t max_ticks)
{
    std::stable_sort(fz.events.begin(), fz.events.end(),
                     [](const event &a, const event &b) { return a.at < b.at; });
    fz.next = 0;
    fz.idle_waits = 0;
    fz.max_ticks = max_ticks;
    try {
        body();
    } catch (const fz_exit &e) {
        return e.code;
    } catch (const fz_stuck &s) {
        fprintf(stderr, "fuzz run stuck: %s (tick %u)\n", s.why, (unsigned)now_in_run());
        abort();
    }
    return -1;
}

std::string fz_output(void)
{
    size_t n = 0;
    const unsigned char *p = line_mem_output(&n);
    return std::string(reinterpret_cast<const char *>(p), n);
}

uint8_t fz_byte(struct fz_reader *r)
{
    return r->at < r->n ? r->p[r->at++] : 0;
}

uint16_t fz_u16(struct fz_reader *r)
{
    uint16_t lo = fz_byte(r);
    return (uint16_t)(lo | fz_byte(r) << 8);
}

size_t fz_left(const struct fz_reader *r)
{
    return r->n - r->at;
}
