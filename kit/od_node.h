/* od_sys: the kit's side of the node socket (od_sys_node.cpp), through
 * which sysops attach to the call: the attach unit serves the socket, the
 * kit starts it and tells it how the call stands. */
#ifndef KIT_OD_NODE_H
#define KIT_OD_NODE_H

namespace od_kit_internal {

/* Starts the socket at the end of start-up (made at the first wait). */
void node_socket_start(void);
/* Every supervisor pass: the call's state to the socket, and a chat ended
 * when the last attached sysop has gone. */
void node_socket_pass(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
