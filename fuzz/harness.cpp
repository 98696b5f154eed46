#include "fuzz/harness.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "testing/fixtures.h"
#include "testing/script.h"
#include "testing/virtual_clock.h"

namespace {

struct fz_state {
    int ready;
    char dir[64];
    struct script script;
};

fz_state fz;

} // namespace

/* The scratch directory goes when the process ends normally (a crash
 * leaves it for a look). */
static void remove_scratch(void)
{
    // rmdir removes only an empty directory, so the files go first.
    fz_clear_dir();
    rmdir(fz.dir);
}

void fz_setup(void)
{
    if (fz.ready)
        return;
    fz.ready = 1;
    /* Every input writes its drop file and poll, and the door saves them
     * (fsync, rename) and looks names up in the directory: on a disk's
     * file system that was most of a run. The same calls on the memory
     * file system cost a fraction, so the scratch directory is there
     * where the system has one. */
    snprintf(fz.dir, sizeof fz.dir, "/dev/shm/voxtrellan-fuzz-XXXXXX");
    int made = mkdtemp(fz.dir) != NULL;
    if (!made) {
        snprintf(fz.dir, sizeof fz.dir, "/tmp/voxtrellan-fuzz-XXXXXX");
        made = mkdtemp(fz.dir) != NULL;
    }
    if (!made || chdir(fz.dir) != 0) {
        perror("fuzz scratch directory");
        abort();
    }
    strcat(fz.dir, "/");
    atexit(remove_scratch);
    /* The sysop's shell key must not start a program. */
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    con_set_mode(CON_NONE);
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
    // Names are collected before anything is removed, so the directory does not change while
    // readdir walks it.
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
    return file_bytes(std::string(fz.dir) + name);
}

void fz_reset(void)
{
    // Makes fz_reset enough as a target's first call; the setup itself runs once.
    fz_setup();

    /* Each unit of the kit, the door and the platform as at load. */
    forget_program();

    clk_use_virtual(fz.script.start_tick);
    line_choose("memory");

    fz.script.events.clear();
}

void fz_caller(uint32_t at, const void *bytes, size_t n)
{
    script_caller(&fz.script, at, std::string(static_cast<const char *>(bytes), n));
}

void fz_sysop(uint32_t at, uint16_t bios_code)
{
    script_sysop(&fz.script, at, bios_code);
}

void fz_drop_carrier(uint32_t at)
{
    script_drop_carrier(&fz.script, at);
}

void fz_stop_reading(uint32_t at)
{
    script_stop_reading(&fz.script, at);
}

int fz_run(const std::function<void()> &body, uint32_t max_ticks)
{
    fz.script.max_ticks = max_ticks;
    try {
        return script_run(&fz.script, body);
    } catch (const script_stuck &s) {
        // Aborting turns a hang into a crash the fuzzing engine can record.
        fprintf(stderr, "fuzz run stuck: %s (tick %u)\n", s.why,
                (unsigned)script_now(&fz.script));
        abort();
    }
}

std::string fz_output(void)
{
    return script_output();
}

uint8_t fz_byte(struct fz_reader *r)
{
    // The position stops at n, so fz_left cannot go below zero.
    return r->at < r->n ? r->p[r->at++] : 0;
}

uint16_t fz_u16(struct fz_reader *r)
{
    // Read in its own statement because C++ does not fix which operand of | is evaluated first.
    // Bytes 0x34, 0x12 give 0x1234.
    uint16_t lo = fz_byte(r);
    return (uint16_t)(lo | fz_byte(r) << 8);
}

size_t fz_left(const struct fz_reader *r)
{
    return r->n - r->at;
}
