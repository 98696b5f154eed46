/* od_sys: the call's node socket, through which sysops attach from their
 * own terminals. The kit starts it once the line is up (the socket is
 * made at the call's first wait, so that the caller's first screen does
 * not wait for it), tells it of the call on every pass, and ends a chat
 * that no attached sysop is left to hold. The socket itself, and its
 * removal at every ending, are the platform's (node_socket.h, dos_exit). */
#include "kit/od_node.h"

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/console/console.h"
#include "platform/line/line.h"
#include "platform/program/dos_program.h"
#include "attach/node_socket.h"

static void publish(void)
{
    struct ns_call_info info = {
        .caller = od_control.user_name,
        .node_dir = kept_path(KEPT_INFO_DIR),
        .line = od_control.baud == 0 ? "local" : line_mode(),
        .node = (unsigned char)od_control.od_rbbs_node,
        .minutes_left = od_control.caller_timelimit,
        .last_caller_key = sys.last_caller_key,
    };
    ns_publish(&info);
}

void od_kit_internal::node_socket_start(void)
{
    sys.last_caller_key = sys.last_activity;
    publish();
    ns_start_at_first_wait();
}

void od_kit_internal::node_socket_pass(void)
{
    publish();
    /* The last attached sysop went away (closed the terminal, was cut off)
     * in the middle of a chat: the chat ends as the sysop's Esc ends it,
     * unless the sysop at the local console is there to go on with it. */
    if (ns_take_all_gone() && sys.in_chat && !con_active())
        sys.in_chat = 0;
}
