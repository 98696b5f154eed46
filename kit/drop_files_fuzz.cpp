/* Fuzz target of the door information file readers and rewriters: the
 * input is written as one of the six text formats (DORINFOn.DEF, CHAIN.TXT,
 * SFDOORS.DAT, DOOR.SYS in both forms, CALLINFO.BBS), DOOR32.SYS, or an
 * EXITINFO.BBS beside a text file (the text file from the input or a fixed
 * one), in the scratch directory; start-up runs in-process, and when it
 * succeeds the door ends at once through od_exit, which writes the file
 * back. A start-up failure ends through the exit hook as well.
 *
 * The rewrite must settle: reading what was written and writing it again
 * may change it a few times more (a port read from one character comes
 * back as another number; a port of -15 written as "COM-14:" makes the
 * next reading take the file for the short DOOR.SYS), but the fifth
 * writing is the fourth one byte for byte. Every round starts from
 * fz_reset, so nothing of one start-up reaches the next but the files.
 *
 * Layout: byte 0 picks the format (bits 0-2) and whether an EXITINFO.BBS
 * follows the text file (bit 3; format 6 is a fixed DORINFO1.DEF with one);
 * byte 1 is the node (DORINFOn.DEF); with an EXITINFO.BBS, bytes 2-3 give
 * the text file's length; the rest is the file's bytes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/harness.h"
#include "kit/od_kit.h"

static const char fixed_dorinfo[] =
    "FUZZ BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
    "SPRINGFIELD\r\n1\r\n100\r\n60\r\n";

/* One start-up and shut-down on the files as they are; 1 when start-up
 * got through. */
static int start_and_end(int node)
{
    fz_reset();
    od_control.od_rbbs_node = (unsigned char)node;
    snprintf(od_control.info_path, sizeof od_control.info_path, "%s", fz_dir());
    int started = 0;
    fz_run([&] {
        od_init();
        started = 1;
        od_exit(10, 0);
    });
    return started;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    fz_setup();
    fz_clear_dir();

    int format = data[0] & 7;
    int with_exitinfo = (data[0] & 8) != 0 || format == 6;
    int node = (signed char)data[1];
    const uint8_t *text = data + 2;
    size_t text_len = size - 2;
    const uint8_t *exit_bytes = nullptr;
    size_t exit_len = 0;
    if (with_exitinfo) {
        if (size < 4)
            return 0;
        size_t split = (size_t)(data[2] | data[3] << 8);
        text = data + 4;
        text_len = size - 4;
        if (split > text_len)
            split = text_len;
        exit_bytes = text + split;
        exit_len = text_len - split;
        text_len = split;
    }

    char dorinfo[16];
    snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", node >= 1 && node <= 9 ? node : 1);
    static const char *const names[8] = {nullptr,      "CHAIN.TXT",  "SFDOORS.DAT",
                                         "DOOR.SYS",   "CALLINFO.BBS", "DOOR32.SYS",
                                         "DORINFO1.DEF", nullptr};
    const char *name = format == 0 || format == 7 ? dorinfo : names[format];
    if (format == 6)
        fz_write_file(name, fixed_dorinfo, sizeof fixed_dorinfo - 1);
    else
        fz_write_file(name, text, text_len);
    if (with_exitinfo)
        fz_write_file("EXITINFO.BBS", exit_bytes, exit_len);

    enum { ROUNDS = 5 };
    std::string rounds[ROUNDS][2];
    for (int round = 0; round < ROUNDS; round++) {
        if (!start_and_end(node))
            return 0;
        rounds[round][0] = fz_read_file(name);
        rounds[round][1] = fz_read_file("EXITINFO.BBS");
    }
    if (getenv("VOX_FUZZ_TRACE"))
        for (int round = 0; round < ROUNDS; round++)
            fprintf(stderr, "writing %d of %s:\n%s\n", round + 1, name, rounds[round][0].c_str());
    if (rounds[3][0] != rounds[4][0] || rounds[3][1] != rounds[4][1]) {
        fprintf(stderr, "%s or EXITINFO.BBS changed again on its last writing\n", name);
        abort();
    }
    return 0;
}
