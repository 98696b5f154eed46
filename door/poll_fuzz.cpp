/* Fuzz target of the poll file loader with the door on top of it: the
 * input is the poll file (any length, any bytes), and a short call by the
 * sysop, as a remote caller, goes through the menu: a vote, the results,
 * a new question with two answers, a deletion, the voting list again, and
 * X. Whatever the file held, the call ends normally (the caller left, or
 * a full roster), the saved file keeps its length and whatever lay past
 * the record, and the counts stored in it are within their limits.
 *
 * Byte 0 is the question number the call picks (bits 0-4, counted from 1)
 * and the caller's terminal (bit 7 set: ANSI); the rest is the file. The
 * scratch directory is emptied and the kit and door reset before each
 * input. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "door/poll.h"
#include "fuzz/harness.h"
#include "testing/fixtures.h"

static int get16(const std::string &b, size_t at)
{
    return (int16_t)(uint16_t)((unsigned char)b[at] | (unsigned char)b[at + 1] << 8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fz_reset();
    fz_clear_dir();
    int pick = (data[0] & 0x1F) % MAX_QUESTIONS + 1;
    int ansi = (data[0] & 0x80) != 0;
    fz_write_file(POLL_FILE_NAME, data + 1, size - 1);
    std::string dorinfo = dorinfo_text(
        {.board = "FUZZ BOARD", .user_first = "SYSOP", .user_last = "NAME", .graphics = ansi});
    fz_write_file("DORINFO1.DEF", dorinfo.data(), dorinfo.size());

    std::string n = std::to_string(pick) + "\r";
    const std::vector<std::string> steps = {
        " ",                                   /* welcome screen */
        "V", n, "1\r", " ", "\r",              /* vote on it, see the tally */
        "C", n, " ", "\r",                     /* its results */
        "A", "Fuzz topic\r", "Fuzz question?\r", "Yes\r", "No\r", "\r", "Y",
        "D", n, "Y",                           /* delete it */
        "V", "\r", "X",
    };
    uint32_t at = 10;
    for (const std::string &s : steps) {
        fz_caller(at, s.data(), s.size());
        at += 10;
    }
    int code = fz_run([] {
        char prog[] = "voxtrellan";
        char *argv[] = {prog, nullptr};
        door_main(1, argv);
    });
    if (getenv("VOX_FUZZ_TRACE"))
        fprintf(stderr, "exit code %d; the caller got:\n%s\n", code, fz_output().c_str());
    if (code != 4 && code != 10 && code != 12) {
        fprintf(stderr, "the call ended with %d\n", code);
        abort();
    }

    std::string after = fz_read_file(POLL_FILE_NAME);
    size_t want = size - 1 > (size_t)POLL_SIZE ? size - 1 : (size_t)POLL_SIZE;
    if (after.size() != want) {
        fprintf(stderr, "poll file of %zu bytes saved as %zu\n", size - 1, after.size());
        abort();
    }
    if (size - 1 > (size_t)POLL_SIZE && memcmp(after.data() + POLL_SIZE, data + 1 + POLL_SIZE,
                                       size - 1 - POLL_SIZE) != 0)
        abort();
    int questions = get16(after, 0), users = get16(after, 28002);
    if (questions < 0 || questions > MAX_QUESTIONS || users < 0 || users > MAX_USERS)
        abort();
    for (int q = 0; q < MAX_QUESTIONS; q++) {
        int answers = get16(after, 3122 + 2 * (size_t)q);
        if (answers < 0 || answers > MAX_ANSWERS)
            abort();
    }
    return 0;
}
