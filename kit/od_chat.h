/* od_sys: the sysop's chat with the caller (od_sys_chat.cpp), run by the
 * supervisor on the chat key; od_page, the caller's page, is in od_kit.h.
 * Uses the platform's clock and wait, the door console's output and input
 * buffer (od_io.h) and the supervisor's passes (od_supervisor.h). */
#ifndef KIT_OD_CHAT_H
#define KIT_OD_CHAT_H

namespace od_kit_internal {

/* Ends when sys.in_chat is cleared (the chat key again, or Esc). */
void chat(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
