/* The door server's file: what a call that comes with no drop file (an
 * RLogin caller from another board) takes as the board would have given
 * it, and which boards may send callers at all.
 *
 * One setting a line, "keyword value"; blank lines and lines starting
 * with '#' are ignored. Settings of the server come first; each "board
 * TAG" line starts a board, and the lines after it, up to the next board,
 * are that board's:
 *
 *   board-name NAME       the name callers see (default "Voxtrellan")
 *   sysop NAME            the sysop's name (default none)
 *   minutes N             each call's time limit, 1 to 1440 (default 60)
 *   nodes N               calls at once, 1 to 99 (default 32)
 *   node-table PATH       the node table's lock file (default
 *                         rlogin-nodes.lock in the poll's directory)
 *   handshake-seconds N   time a client has for its handshake, 1 to 60
 *                         (default 10)
 *   board TAG             a board: TAG of 1 to 8 letters, digits, '-' or
 *                         '_', unique whatever the case
 *     secret TEXT         its connections carry TEXT as the client user
 *     from ADDRESS...     its connections come from these addresses
 *     name NAME           its name, which its callers see instead
 *
 * A board needs a secret or addresses (both: both must hold). Anything
 * else (an unknown keyword, a value out of range, a board of neither) is
 * an error: a file of trust is taken whole or not at all.
 */
#ifndef PLATFORM_SERVER_FILE_H
#define PLATFORM_SERVER_FILE_H

#include <stddef.h>

#include "platform/line/netaddr.h"

enum {
    SRV_BOARDS = 64,       /* boards in one file */
    SRV_ADDRS = 8,         /* addresses of one board */
    SRV_TAG_MAX = 8,       /* characters of a tag */
    SRV_SECRET_MAX = 128,  /* characters of a secret */
    SRV_NAME_MAX = 39,     /* characters of a board's or the sysop's name */
    SRV_PATH_MAX = 255,
    SRV_FILE_MAX = 65536,  /* bytes of the file */
};

#define SRV_DEFAULT_PATH "/etc/voxtrellan/server.conf"

struct srv_board {
    char tag[SRV_TAG_MAX + 1];
    char name[SRV_NAME_MAX + 1];       /* "" when none */
    char secret[SRV_SECRET_MAX + 1];   /* "" when none */
    char from[SRV_ADDRS][NA_TEXT_MAX]; /* each in na_normal's spelling */
    int nfrom;
};

struct srv_conf {
    char board_name[SRV_NAME_MAX + 1];
    char sysop[SRV_NAME_MAX + 1];
    int minutes, nodes, handshake_seconds;
    char node_table[SRV_PATH_MAX + 1];
    struct srv_board boards[SRV_BOARDS];
    int nboards;
};

/* The file --server names; NULL: SRV_DEFAULT_PATH. */
void srv_set_path(const char *path);
const char *srv_path(void);
/* The defaults, with no board. */
void srv_defaults(struct srv_conf *out);
/* Parses n bytes of a server file: 0, or -1 with why (the line and what
 * is wrong with it). */
int srv_parse(const char *text, size_t n, struct srv_conf *out, char *why, size_t room);
/* Reads and parses the file of srv_path: 0, or -1 with why. */
int srv_load(struct srv_conf *out, char *why, size_t room);
/* The board of tag (any case), NULL when none. */
const struct srv_board *srv_board_of(const struct srv_conf *conf, const char *tag);
/* 1 when given is the board's secret; the time taken does not tell how
 * much of it was right. */
int srv_secret_matches(const struct srv_board *b, const char *given);
/* 1 when the board lets connections from peer in (or names no address). */
int srv_address_allowed(const struct srv_board *b, const char *peer);

#endif
