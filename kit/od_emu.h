/* od_emu: the local terminal emulator, as the door console and the tests
 * use it. od_emu.cpp takes the bytes of a displayed file and hands each to
 * the ANSI parser (od_emu_ansi.cpp) or the AVATAR decoder
 * (od_emu_avatar.cpp), whose state is in od_emu_parse.h; the decoder's
 * substitution codes are in od_emu_codes.cpp, the area commands both draw
 * in od_emu_draw.cpp. The parsers draw only on the local screen; which
 * bytes go on to the caller is od_emu.cpp's to say.
 *
 * Uses the platform's screen and line, and the door console's screen
 * clear (od_io.h). */
#ifndef KIT_OD_EMU_H
#define KIT_OD_EMU_H

namespace od_kit_internal {

/* One byte of a displayed file: drawn on the local screen, and sent on to
 * a remote caller unless it was a substitution code's. */
void od_emulate(char in_char);
/* od_emulate for each of n bytes in turn, with runs of text drawn and
 * sent in one piece. */
void od_emulate_buf(const char *buf, int n);
/* The emulator as at program load (a session of the test harness starts
 * here). */
void od_emu_reset(void);
/* A displayed file starts outside any sequence and insert mode; the saved
 * cursor stays, as a terminal keeps it. */
void od_emu_start_file(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
