/* The door server's file (server_file.h). */
#include "platform/files/server_file.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "platform/dos.h"
#include "platform/files/readfile.h"
#include "platform/text.h"

// Turns the server's settings text into a srv_conf and answers questions on it: which board has a
// tag, whether a secret fits, whether an address is listed. srv_load reads the file srv_path names
// and hands it to srv_parse, which cuts it into lines and passes each keyword and value to
// take_setting. The board being filled is the last one in boards, so the order of lines matters.
// An error travels up as a phrase: srv_parse puts the line in front, srv_load the path. After a
// failure the srv_conf may be partly filled, so it counts only when the answer is 0.
static const char *path_given;

// Keeps the pointer and copies nothing: the string must stay alive until another path is set. NULL
// brings the default path back.
void srv_set_path(const char *path)
{
    path_given = path;
}

const char *srv_path(void)
{
    return path_given ? path_given : SRV_DEFAULT_PATH;
}

void srv_defaults(struct srv_conf *out)
{
    // The zeroes matter beyond the defaults: nboards starts at 0, and a board taken later already
    // has an empty secret and nfrom 0, which take_setting relies on.
    memset(out, 0, sizeof *out);
    snprintf(out->board_name, sizeof out->board_name, "Voxtrellan");
    out->minutes = 60;
    out->nodes = 32;
    out->handshake_seconds = 10;
    snprintf(out->node_table, sizeof out->node_table, "rlogin-nodes.lock");
}

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

/* A whole number from lo to hi, digits only; -1 when it is not one. */
static long number_in(const char *v, long lo, long hi)
{
    // strtol would accept leading blanks and a sign, so the first character must be a digit.
    if (*v < '0' || *v > '9')
        return -1;
    char *end;
    long n = strtol(v, &end, 10);
    // "4x" stops at the x and is refused. A number too big for a long comes back as LONG_MAX,
    // which is above hi. Since -1 means failure, lo must not be negative.
    return *end == '\0' && n >= lo && n <= hi ? n : -1;
}

static int valid_tag(const char *t)
{
    size_t n = strlen(t);
    if (n == 0 || n > SRV_TAG_MAX)
        return 0;
    for (; *t; t++)
        if (!((*t >= 'A' && *t <= 'Z') || (*t >= 'a' && *t <= 'z') || (*t >= '0' && *t <= '9') ||
              *t == '-' || *t == '_'))
            return 0;
    return 1;
}

/* A name as a caller sees it: printable, within room. */
static int take_name(char *dst, size_t room, const char *v)
{
    if (strlen(v) >= room)
        return -1;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters; as it stands they pass.
    for (const char *p = v; *p; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7F)
            return -1;
    txt_copy(dst, room, v);
    return 0;
}

/* The addresses of a from line, separated by blanks or commas. */
static const char *take_addresses(struct srv_board *b, char *v)
{
    // strtok writes into v, which is srv_parse's line buffer. Several from lines add up, since
    // nfrom goes on from where the last one left it.
    for (char *a = strtok(v, " \t,"); a; a = strtok(NULL, " \t,")) {
        if (b->nfrom == SRV_ADDRS)
            return "more than 8 addresses for one board";
        if (na_normal(a, b->from[b->nfrom], sizeof b->from[0]) != 0)
            return "not an IPv4 or IPv6 address (nor \"local\")";
        b->nfrom++;
    }
    return NULL;
}

/* One setting; NULL when it is good, else what is wrong. */
static const char *take_setting(struct srv_conf *c, const char *key, char *v)
{
    // The board that secret, from and name lines belong to; NULL until the first board line, which
    // is also how the server's own settings are told apart.
    struct srv_board *b = c->nboards ? &c->boards[c->nboards - 1] : NULL;
    long n;
    if (*v == '\0')
        return "a keyword without a value";
    if (strcmp(key, "board") == 0) {
        // A board can be judged only once its lines are over, which is here for all but the last;
        // srv_parse checks that one.
        if (b && !b->secret[0] && b->nfrom == 0)
            return "the board before has neither a secret nor addresses";
        if (!valid_tag(v))
            return "a tag is 1 to 8 letters, digits, '-' or '_'";
        // Looked up before nboards grows, so the new tag is compared with the earlier boards only,
        // whatever the case.
        if (srv_board_of(c, v))
            return "a second board of the same tag";
        if (c->nboards == SRV_BOARDS)
            return "more than 64 boards";
        b = &c->boards[c->nboards++];
        txt_copy(b->tag, sizeof b->tag, v);
        return NULL;
    }
    if (strcmp(key, "secret") == 0 || strcmp(key, "from") == 0 ||
        (strcmp(key, "name") == 0)) {
        if (!b)
            return "a board's setting before any board line";
        // The three keywords differ in their first letter, so that is enough here; a further
        // keyword in the condition above would need its own test.
        if (key[0] == 's') {
            if (strlen(v) > SRV_SECRET_MAX)
                return "a secret longer than 128 characters";
            txt_copy(b->secret, sizeof b->secret, v);
            return NULL;
        }
        if (key[0] == 'f')
            return take_addresses(b, v);
        return take_name(b->name, sizeof b->name, v) ? "a name of up to 39 printable characters"
                                                      : NULL;
    }
    if (b)
        return "a server's setting after the first board line (or an unknown keyword)";
    if (strcmp(key, "board-name") == 0)
        return take_name(c->board_name, sizeof c->board_name, v)
                   ? "a name of up to 39 printable characters" : NULL;
    if (strcmp(key, "sysop") == 0)
        return take_name(c->sysop, sizeof c->sysop, v) ? "a name of up to 39 printable characters"
                                                       : NULL;
    if (strcmp(key, "minutes") == 0) {
        if ((n = number_in(v, 1, 1440)) < 0)
            return "minutes are 1 to 1440";
        c->minutes = (int)n;
        return NULL;
    }
    if (strcmp(key, "nodes") == 0) {
        if ((n = number_in(v, 1, 99)) < 0)
            return "nodes are 1 to 99";
        c->nodes = (int)n;
        return NULL;
    }
    if (strcmp(key, "handshake-seconds") == 0) {
        if ((n = number_in(v, 1, 60)) < 0)
            return "handshake-seconds are 1 to 60";
        c->handshake_seconds = (int)n;
        return NULL;
    }
    if (strcmp(key, "node-table") == 0) {
        if (strlen(v) > SRV_PATH_MAX)
            return "a path longer than 255 characters";
        txt_copy(c->node_table, sizeof c->node_table, v);
        return NULL;
    }
    return "an unknown keyword";
}

int srv_parse(const char *text, size_t n, struct srv_conf *out, char *why, size_t room)
{
    srv_defaults(out);
    char line[1024];
    int number = 0;
    size_t at = 0;
    while (at < n) {
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        number++;
        size_t end = at;
        while (end < n && text[end] != '\n')
            end++;
        size_t len = end - at;
        // Must come before the memcpy: 1023 bytes and the closing NUL just fill the buffer. A NUL
        // inside would end the string early and hide the rest of the line.
        if (len >= sizeof line || memchr(text + at, '\0', len)) {
            snprintf(why, room, "line %d: longer than %zu bytes or holds a NUL", number,
                     sizeof line - 1);
            return -1;
        }
        memcpy(line, text + at, len);
        line[len] = '\0';
        at = end + 1;
        // Takes off the CR of a CR LF file as well. Blanks inside a value stay, so a secret may
        // hold them.
        while (len > 0 && is_blank(line[len - 1]))
            line[--len] = '\0';
        char *key = line;
        while (is_blank(*key))
            key++;
        if (*key == '\0' || *key == '#')
            continue;
        char *v = key;
        while (*v && !is_blank(*v))
            v++;
        // Ends the keyword and steps past the blank. With no blank, v stays on the terminator and
        // take_setting sees an empty value.
        if (*v)
            *v++ = '\0';
        while (is_blank(*v))
            v++;
        const char *wrong = take_setting(out, key, v);
        if (wrong) {
            snprintf(why, room, "line %d (%.40s): %s", number, key, wrong);
            return -1;
        }
    }
    if (out->nboards && !out->boards[out->nboards - 1].secret[0] &&
        out->boards[out->nboards - 1].nfrom == 0) {
        snprintf(why, room, "the last board has neither a secret nor addresses");
        return -1;
    }
    return 0;
}

int srv_load(struct srv_conf *out, char *why, size_t room)
{
    static char text[SRV_FILE_MAX];
    struct rf_result r;
    srv_defaults(out);
    char shown[2 * PATH_MAX + 2];
    dos_log_path(shown, sizeof shown, srv_path(), NULL);
    if (rf_read(srv_path(), text, sizeof text, &r) != 0) {
        snprintf(why, room, "%s: %s", shown, r.why);
        return -1;
    }
    // rf_read's success alone is not enough: a file larger than the buffer is refused here rather
    // than parsed cut short.
    if (r.size > (long long)sizeof text) {
        snprintf(why, room, "%s: larger than %d bytes", shown, SRV_FILE_MAX);
        return -1;
    }
    char inner[256];
    if (srv_parse(text, r.got, out, inner, sizeof inner) != 0) {
        snprintf(why, room, "%s: %s", shown, inner);
        return -1;
    }
    return 0;
}

// The answer points into conf, so it lasts only as long as conf does and is not to be kept across
// another parse into it.
const struct srv_board *srv_board_of(const struct srv_conf *conf, const char *tag)
{
    for (int i = 0; i < conf->nboards; i++)
        if (strcasecmp(conf->boards[i].tag, tag) == 0)
            return &conf->boards[i];
    return NULL;
}

int srv_secret_matches(const struct srv_board *b, const char *given)
{
    // An empty secret means the board has none, so an empty given must not match it.
    if (!b->secret[0])
        return 0;
    /* Every byte of the longer of the two is looked at, whatever differs. */
    size_t a = strlen(b->secret), g = strlen(given);
    size_t n = a > g ? a : g;
    // Unequal lengths already leave a bit set: 11 and 10 give 1. The loop only adds bits, and
    // reads 0 past the end of the shorter string.
    unsigned diff = (unsigned)(a ^ g);
    for (size_t i = 0; i < n; i++) {
        unsigned char x = i < a ? (unsigned char)b->secret[i] : 0;
        unsigned char y = i < g ? (unsigned char)given[i] : 0;
        diff |= (unsigned)(x ^ y);
    }
    return diff == 0;
}

// Compares text exactly, so peer must be in na_normal's spelling as the stored addresses are. A
// board with no addresses answers 1 here, leaving its secret to be checked separately.
int srv_address_allowed(const struct srv_board *b, const char *peer)
{
    if (b->nfrom == 0)
        return 1;
    for (int i = 0; i < b->nfrom; i++)
        if (strcmp(b->from[i], peer) == 0)
            return 1;
    return 0;
}
