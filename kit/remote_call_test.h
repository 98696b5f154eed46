/* Kit state for driving the kit's output directly, without a session: a
 * remote caller on the memory line at 38400 bps, the kit marked started
 * and the supervisor marked busy, so that output calls neither start the
 * kit nor run the supervisor. */
#ifndef KIT_REMOTE_CALL_TEST_H
#define KIT_REMOTE_CALL_TEST_H

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/line/line.h"

inline void remote_call()
{
    line_choose("memory");
    line_init(0);
    od_control.baud = 38400;
    od_control.port = 0;
    sys.inited = 1;
    sys.kernal_active = 1;
}

#endif
