/* od_emu: the AVATAR decoder's substitution codes (od_emu_codes.cpp):
 * Ctrl-F and a code byte stand for one of the caller's details, Ctrl-K
 * and a code byte for one of the board's. Their text goes out through the
 * door console's calls (od_kit.h), from the control block. */
#ifndef KIT_OD_EMU_CODES_H
#define KIT_OD_EMU_CODES_H

namespace od_kit_internal {

/* The text of a Ctrl-F or Ctrl-K substitution code. */
void emu_user_code(unsigned char code);
void emu_system_code(unsigned char code);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
