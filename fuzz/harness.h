/* What the fuzz targets share: a scratch directory, the kit and the door
 * put back to their state at program load between inputs, and scripted
 * runs of door or kit code on the memory line with a virtual clock.
 *
 * One fuzzing process runs a target over and over, so each input starts
 * from the program as at load: fz_reset calls every unit's reset
 * (forget_program). The few statics no reset reaches (the shell's saved
 * screen, scratch buffers) are only read after the same run has written
 * them, so what one input leaves in them cannot change what the next one
 * does.
 *
 * Code that ends the program (od_exit, a start-up failure, a sysop key)
 * reaches dos_exit, whose hook throws fz_exit back to the target.
 */
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "testing/script.h"

/* Marks a target's checks of what a run gave (a document's syntax, its
 * lines' widths): left out of the fuzzer's coverage, whose callback on
 * each of their comparisons costs more than the run and guides nowhere,
 * since they look at the results, not at the code fuzzed. */
#if defined(__clang__)
#define FZ_CHECK __attribute__((no_sanitize("coverage")))
#else
#define FZ_CHECK
#endif

/* Thrown by the exit hook: the program ended with this code. */
using fz_exit = script_exit;

/* Once per process: the scratch directory (made, and the current
 * directory from then on), no command interpreter to run for the sysop's
 * shell, no console, the exit hook. Later calls do nothing. */
void fz_setup(void);
/* The scratch directory, ending in '/'. */
const char *fz_dir(void);
/* Removes every file in the scratch directory. */
void fz_clear_dir(void);
void fz_write_file(const char *name, const void *bytes, size_t n);
/* The file's bytes; empty when it does not exist. */
std::string fz_read_file(const char *name);

/* Kit, door and platform globals as at program load; the memory line
 * chosen, released and empty; the virtual clock at its start tick; the
 * script emptied. */
void fz_reset(void);

/* The script of a run: what the caller types and the sysop presses, at
 * ticks counted from the start of the run, and when the carrier drops.
 * Events at the same tick keep their order. */
void fz_caller(uint32_t at, const void *bytes, size_t n);
void fz_sysop(uint32_t at, uint16_t bios_code);
void fz_drop_carrier(uint32_t at);
void fz_stop_reading(uint32_t at);

/* Runs body with the script in place; returns the exit code, or -1 when
 * body returned. A run still waiting after max_ticks, or waiting again
 * and again for a tick already past (a spin), aborts: that is a fault. */
int fz_run(const std::function<void()> &body, uint32_t max_ticks = 10u * 3600u * 18u);
/* Every byte the caller received in the last run. */
std::string fz_output(void);

/* Reads input bytes in order; past the end it gives zeros. */
struct fz_reader {
    const uint8_t *p;
    size_t n;
    size_t at;
};
uint8_t fz_byte(struct fz_reader *r);
uint16_t fz_u16(struct fz_reader *r);
size_t fz_left(const struct fz_reader *r);

#endif
