/* od_sys: the caller's character set (od_sys_charset.cpp), asked of the
 * caller's terminal at start-up. Uses the platform's line character set and
 * the wait, and keeps the keys typed meanwhile in the door console's input
 * buffer (od_io.h). */
#ifndef KIT_OD_CHARSET_H
#define KIT_OD_CHARSET_H

namespace od_kit_internal {

/* With --charset auto, asks an ANSI caller's terminal whether it shows
 * UTF-8 and sets the line's character set by the answer; keys typed
 * meanwhile stay in the input buffer. Start-up calls it once the line is
 * open, before anything else is sent. */
void find_charset(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
