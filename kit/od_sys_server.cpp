/* od_sys: a door server's call. The caller comes from another board over
 * a line that says who calls (RLogin), with no drop file: the name and
 * the board come from the handshake, everything else a drop file would
 * say from the server file, and the node from the server's node table.
 *
 * Only boards the server file names get in, each by the secret its
 * connections carry in the client user (as Synchronet sends a password
 * there) or by the addresses they come from (as a DoorParty-style client,
 * trusted by the tunnel it comes through, sends the caller's name there).
 * A caller is a voter of the booth as "Name@TAG", so that callers of the
 * same name on two boards stay two voters, and no board can send a voter
 * of another's. */
#include "kit/od_server.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "kit/od_dropfile.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/dos.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "attach/node_table.h"
#include "platform/files/server_file.h"
#include "platform/program/dos_program.h"
#include "platform/text.h"

/* What a caller who cannot be taken reads before the line closes. */
static const char refused_board[] = "This door server does not take calls from your board.\n\r";
static const char refused_busy[] = "Every node of this door server is busy: please call again later.\n\r";
static const char refused_setup[] = "This door server cannot take calls now.\n\r";

/* A speed for a terminal that gives none. */
enum { NOMINAL_BAUD = 38400 };

/* The tag of a server user "[TAG]name" into tag (room SRV_TAG_MAX + 1);
 * the name after it. Without a tag, tag is "" and the name is the whole. */
static const char *split_tag(const char *server_user, char *tag)
{
    tag[0] = '\0';
    if (server_user[0] != '[')
        return server_user;
    const char *close = strchr(server_user, ']');
    size_t n = close ? (size_t)(close - server_user - 1) : 0;
    if (!close || n == 0 || n > SRV_TAG_MAX)
        return server_user;
    memcpy(tag, server_user + 1, n);
    tag[n] = '\0';
    return close + 1;
}

/* The board whose secret the client user is, and whose addresses hold;
 * NULL when none. */
static const struct srv_board *board_by_secret(const struct srv_conf *conf,
                                               const struct line_caller *c)
{
    const struct srv_board *found = NULL;
    for (int i = 0; i < conf->nboards; i++)
        if (srv_secret_matches(&conf->boards[i], c->client_user) && !found)
            found = &conf->boards[i];
    return found;
}

const struct srv_board *od_kit_internal::server_board_for(const struct srv_conf *conf,
                                                          const struct line_caller *c, char *voter,
                                                          size_t room, const char **why)
{
    char tag[SRV_TAG_MAX + 1];
    const char *name = split_tag(c->server_user, tag);
    const struct srv_board *b;
    if (tag[0]) {
        b = srv_board_of(conf, tag);
        if (!b) {
            *why = "its tag names no board of the server file";
            return NULL;
        }
        if (b->secret[0] && !srv_secret_matches(b, c->client_user)) {
            *why = "the board's secret is wrong or missing";
            return NULL;
        }
        const struct srv_board *owner = board_by_secret(conf, c);
        if (owner && owner != b) {
            *why = "a connection of one board carries the tag of another";
            return NULL;
        }
    } else {
        b = board_by_secret(conf, c);
        if (!b) {
            *why = "no board's tag in the server user and no board's secret in the client user";
            return NULL;
        }
    }
    if (!srv_address_allowed(b, c->peer)) {
        *why = "the board's connections do not come from this address";
        return NULL;
    }
    /* The name as a drop file's: the name rule, cut, control bytes out;
     * the tag after it is whole however long the name. */
    char text[sizeof od_control.user_name];
    size_t tag_len = strlen(b->tag);
    size_t fit = room - 2 - tag_len; /* room for the '@', the tag and the end */
    if (fit > sizeof text - 1)
        fit = sizeof text - 1;
    txt_copy_n(text, sizeof text, name, strlen(name) + 1);
    toname(text);
    if (strlen(text) > fit)
        text[fit] = '\0';
    clean_name(text);
    if (name_is_blank(text, sizeof text)) {
        *why = "the caller has no name";
        return NULL;
    }
    snprintf(voter, room, "%s@%s", text, b->tag);
    return b;
}

void od_kit_internal::server_terminal(const char *terminal, signed char *ansi, uint16_t *baud)
{
    static const char *const plain[] = {"dumb", "ascii", "tty", "glass", "network", "unknown"};
    const char *slash = strchr(terminal, '/');
    size_t type_len = slash ? (size_t)(slash - terminal) : strlen(terminal);
    *ansi = 1;
    for (const char *p : plain)
        if (strlen(p) == type_len && strncasecmp(terminal, p, type_len) == 0)
            *ansi = 0;
    uint32_t low;
    int64_t speed = 0;
    if (!slash || !parse_decimal(slash + 1, &low, &speed) || speed <= 0)
        speed = NOMINAL_BAUD;
    *baud = speed_in_range(speed);
}

/* The caller reads why, the line closes, and the program ends as a
 * start-up that cannot go on does (exit code 0). */
[[noreturn]] static void refuse(const char *text)
{
    if (line_init(0) == LINE_FOSSIL_OK) {
        line_tx_buf(0, text, strlen(text));
        line_deinit(0);
    }
    dos_exit(0);
}

void od_kit_internal::server_call_start(void)
{
    static struct srv_conf conf;
    char why[400];
    int conf_ok = srv_load(&conf, why, sizeof why) == 0;
    if (!conf_ok)
        log_msg(LOG_ERR, "the server file cannot be used, so no caller is let in: %s", why);

    struct line_caller caller;
    const char *failed;
    if (line_read_caller(conf.handshake_seconds * 1000, &caller, &failed) != 0) {
        log_msg(LOG_WARNING, "a connection from %s was closed: %s",
                caller.peer[0] ? caller.peer : "an unknown address", failed);
        dos_exit(0);
    }
    if (!conf_ok)
        refuse(refused_setup);

    char voter[sizeof od_control.user_name];
    const struct srv_board *board = server_board_for(&conf, &caller, voter, sizeof voter, &failed);
    if (!board) {
        log_msg(LOG_WARNING, "refused a caller from %s as \"%.80s\" (terminal \"%.40s\"): %s",
                caller.peer[0] ? caller.peer : "an unknown address", caller.server_user,
                caller.terminal, failed);
        refuse(refused_board);
    }
    int node = nt_take(conf.node_table, conf.nodes);
    if (node <= 0) {
        if (node < 0) {
            int err = errno;
            char shown[2 * PATH_MAX + 2];
            log_msg(LOG_ERR, "refused %s: the node table %s cannot be used: %s", voter,
                    dos_log_path(shown, sizeof shown, conf.node_table, NULL), strerror(err));
        } else
            log_msg(LOG_WARNING, "refused %s: all %d nodes are taken", voter, conf.nodes);
        refuse(node < 0 ? refused_setup : refused_busy);
    }

    od_control.od_info_type = OD_INFO_NONE;
    od_control.od_rbbs_node = (unsigned char)node;
    txt_copy_n(od_control.user_name, sizeof od_control.user_name, voter, sizeof voter);
    const char *board_name = board->name[0] ? board->name : conf.board_name;
    txt_copy_n(od_control.system_name, sizeof od_control.system_name, board_name,
                 strlen(board_name) + 1);
    txt_copy_n(od_control.sysop_name, sizeof od_control.sysop_name, conf.sysop,
                 sizeof conf.sysop);
    od_control.caller_timelimit = (int16_t)conf.minutes;
    od_control.port = 0;
    server_terminal(caller.terminal, &od_control.caller_ansi, &od_control.baud);
    keep_path(KEPT_INFO_DIR, "./", 3);
    log_msg(LOG_INFO, "%s from %s on node %d (terminal \"%.40s\")", voter,
            caller.peer[0] ? caller.peer : "an unknown address", node, caller.terminal);
}
