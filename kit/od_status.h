/* od_sys: the local status line in rows 24 and 25 of the sysop's screen
 * (od_sys_status.cpp), which the supervisor keeps up to date, and putting
 * the door's text state aside while it is drawn. Draws on the platform's
 * screen. */
#ifndef KIT_OD_STATUS_H
#define KIT_OD_STATUS_H

namespace od_kit_internal {

/* The door's text state (window, attribute, cursor) into sys.user_text,
 * and back. */
void store_cursor(void);
void restore_cursor(void);
/* Draws the whole status line in rows 24 and 25. */
void status_create(void);
/* Redraws the fields of the status line that change during a call. */
void status_refresh(void);
/* Shows the help text in place of the first status row. */
void status_help(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
