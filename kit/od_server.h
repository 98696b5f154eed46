/* od_sys: a call that comes from a door server's line, with no drop file
 * (od_sys_server.cpp): the caller's board, known by the server file's
 * trust, the handshake's terminal, and the start-up that fills the members
 * a drop file would.
 *
 * Uses the platform's server file and the line's caller (declared there),
 * the attach unit's node table, and the drop-file field helpers
 * (od_dropfile.h). */
#ifndef KIT_OD_SERVER_H
#define KIT_OD_SERVER_H

#include <stddef.h>
#include <stdint.h>

struct srv_conf;
struct srv_board;
struct line_caller;

namespace od_kit_internal {

/* The board a line's caller comes from, by the server file's trust, and
 * the caller's voter name "Name@TAG" in voter (room bytes, at least
 * SRV_TAG_MAX + 3); NULL and *why for the log when the caller is not let
 * in. */
const struct srv_board *server_board_for(const struct srv_conf *conf,
                                         const struct line_caller *c, char *voter, size_t room,
                                         const char **why);
/* A handshake's terminal ("ansi-bbs/38400"): whether it takes ANSI (every
 * type but the plain ones: dumb, ascii, tty, glass, network, unknown), and
 * its speed (38400 when it gives none). */
void server_terminal(const char *terminal, signed char *ansi, uint16_t *baud);
/* Start-up of a call whose line says who calls: the server file, the
 * handshake, the board's trust and a node; the members a drop file would
 * fill. A call that cannot be taken ends here (exit code 0), the caller
 * told in one line and the log in another. */
void server_call_start(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
