/* od_sys: which door information file a call reads - the one INFO_DIR
 * names, or the first candidate found in the information directory - and
 * what the sysop is told when there is none or it is short. */
#include "kit/od_dropfile.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/dos.h"
#include "platform/files/safefile.h"
#include "platform/log.h"
#include "platform/text.h"

enum { NAME_ROOM = 16, LIST_ROOM = 512 };

/* After the DORINFO file of the node, in this order. */
static const struct {
    const char *name;
    unsigned char type;
} candidates[] = {
    { "chain.txt", OD_INFO_CHAIN },
    { "sfdoors.dat", OD_INFO_SFDOORS },
    { "door.sys", OD_INFO_DOORSYS },
    { "callinfo.bbs", OD_INFO_CALLINFO },
    { "door32.sys", OD_INFO_DOOR32 },
};

static int same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b - 'A' + 'a') : *b;
        if (x != y)
            return 0;
    }
    return *a == *b;
}

/* The character of node n in the name of its DORINFO file, as boards
 * name it: 1 to 9 for nodes 1 to 9, then ENiGMA's 0 for node 10 and a,
 * b, ... z for nodes 11 to 36; 0 past them, where no board's name is
 * known. */
static char dorinfo_char(int n)
{
    if (n >= 1 && n <= 9)
        return (char)('0' + n);
    if (n == 10)
        return '0';
    if (n >= 11 && n <= 36)
        return (char)('a' + n - 11);
    return 0;
}

/* The node a DORINFO file's name stands for (any case), 0 for none. */
static int dorinfo_node(const char *name)
{
    for (int n = 1; n <= 36; n++) {
        char dorinfo[NAME_ROOM];
        snprintf(dorinfo, sizeof dorinfo, "DORINFO%c.DEF", dorinfo_char(n));
        if (same_name(name, dorinfo))
            return n;
    }
    return 0;
}

/* The format of a file by its name (any case), and for a DORINFO file
 * its node; -1 for a name the kit does not read. */
static int type_of_name(const char *name, int *node)
{
    *node = dorinfo_node(name);
    if (*node)
        return OD_INFO_DORINFO;
    for (const auto &c : candidates)
        if (same_name(name, c.name))
            return c.type;
    return -1;
}

void od_kit_internal::split_info_path(void)
{
    sys.named_file[0] = '\0';
    sys.named_unknown = 0;
    const char *ipath = kept_path(KEPT_INFO_DIR);
    if (dos_is_directory(ipath))
        return;
    const char *slash = strrchr(ipath, '/');
    const char *base = slash ? slash + 1 : ipath;
    int node = 0;
    if (*base == '\0')
        return;
    if (type_of_name(base, &node) < 0) {
        char found[PATH_MAX];
        sys.named_unknown = dos_resolve(ipath, found, sizeof found);
        return;
    }
    txt_copy_n(sys.named_file, sizeof sys.named_file, base, strlen(base) + 1);
    if (slash)
        keep_path(KEPT_INFO_DIR, ipath, (size_t)(slash + 1 - ipath));
    else
        keep_path(KEPT_INFO_DIR, "./", 3);
}

enum { CANDIDATES = sizeof candidates / sizeof candidates[0] };
struct candidate {
    char name[NAME_ROOM];
    unsigned char type;
};

/* The files a call tries, in order, into out (room for 2 + CANDIDATES);
 * returns how many. The file INFO_DIR named, whatever the node; else the
 * node's DORINFO file under the board's name for it, then DORINFO1.DEF
 * (WWIV writes that for every node), then the other formats. */
static int candidates_for_call(struct candidate *out)
{
    int node = 0;
    if (sys.named_file[0]) {
        out[0].type = (unsigned char)type_of_name(sys.named_file, &node);
        txt_copy(out[0].name, NAME_ROOM, sys.named_file);
        for (const auto &c : candidates)
            if (c.type == out[0].type)
                txt_copy(out[0].name, NAME_ROOM, c.name);
        return 1;
    }
    int count = 0;
    char own = dorinfo_char(od_control.od_rbbs_node);
    if (own && own != '1')
        snprintf(out[count++].name, NAME_ROOM, "DORINFO%c.DEF", own);
    snprintf(out[count++].name, NAME_ROOM, "DORINFO1.DEF");
    for (int i = 0; i < count; i++)
        out[i].type = OD_INFO_DORINFO;
    for (const auto &c : candidates) {
        txt_copy(out[count].name, NAME_ROOM, c.name);
        out[count++].type = c.type;
    }
    return count;
}

/* Appends text to a list for the log, within room. */
static void list_add(char *list, const char *text)
{
    size_t have = strlen(list);
    snprintf(list + have, LIST_ROOM - have, "%s%s", have ? ", " : "", text);
}

/* The information directory as the sysop knows it: a relative one under
 * the current directory. */
static const char *where(char *out, size_t room)
{
    return dos_log_path(out, room, kept_path(KEPT_INFO_DIR), NULL);
}

/* The names boards leave blank, from what the door program set before
 * the kit started: a sysop name is taken as a board writes a name, by the
 * name rule. */
static void names_from_door(const char *sysop, const char *board)
{
    if (name_is_blank(od_control.sysop_name, sizeof od_control.sysop_name)) {
        txt_copy_n(od_control.sysop_name, sizeof od_control.sysop_name, sysop, 40);
        toname(od_control.sysop_name);
        clean_name(od_control.sysop_name);
    }
    if (name_is_blank(od_control.system_name, sizeof od_control.system_name)) {
        txt_copy_n(od_control.system_name, sizeof od_control.system_name, board, 40);
        clean_name(od_control.system_name);
    }
}

/* The failures of read_info_file, for the log. Apart from it, so that
 * the paths' buffers are on the stack only when one is said. */

static __attribute__((noinline, cold)) void log_named_unknown(void)
{
    char dir[2 * PATH_MAX + 8];
    log_msg(LOG_ERR,
            "%s is a file but not a door information file the door reads: give its "
            "directory, or a file named DORINFOn.DEF, CHAIN.TXT, SFDOORS.DAT, DOOR.SYS, "
            "CALLINFO.BBS or DOOR32.SYS",
            where(dir, sizeof dir));
}

static __attribute__((noinline, cold)) void log_none_found(const char *tried, const char *failed)
{
    char dir[2 * PATH_MAX + 8];
    log_msg(LOG_ERR, "no door information file in %s: tried %s (any case)%s%s",
            where(dir, sizeof dir), tried, failed[0] ? "; " : "", failed);
}

static __attribute__((noinline, cold)) void log_ends_early(int missing, int listed)
{
    char found[2 * PATH_MAX + 2];
    log_msg(LOG_ERR, "the door information file %s ends before line %d of the %d its format has",
            info_file_name(found, sizeof found), missing, listed);
}

/* What the door program set before the kit started, kept while the file
 * is read. */
struct preset {
    char sysop[40], board[40];
    int node_given;
};

/* The first of the candidates (names[0..count) of the listing) that is
 * there, read, then EXITINFO.BBS (names[count]). The file is closed here
 * however the reading ended: the caller may end the program at once. */
static enum info_result read_first(const struct sf_listing *dir, const struct candidate *names,
                                   int count, const struct preset *given)
{
    char tried[LIST_ROOM] = "", failed[LIST_ROOM] = "";
    FILE *f = nullptr;
    int type = -1;
    for (int i = 0; i < count; i++) {
        const char *name = names[i].name;
        list_add(tried, name);
        f = open_info_file(dir, i);
        if (f) {
            type = names[i].type;
            break;
        }
        if (errno != ENOENT) {
            char why[160];
            snprintf(why, sizeof why, "%s: %s", name, strerror(errno));
            list_add(failed, why);
        }
    }
    if (!f) {
        log_none_found(tried, failed);
        return INFO_MISSING;
    }

    int listed = 0;
    int missing = read_info_text(f, (unsigned char)type, &listed);
    fclose(f);
    if (missing) {
        log_ends_early(missing, listed);
        return INFO_INVALID;
    }
    /* DOOR.SYS and DOOR32.SYS give the node number: it stands when none
     * was given. */
    if (!given->node_given && sys.file_node != 0)
        od_control.od_rbbs_node = (unsigned char)sys.file_node;
    read_info_names();
    names_from_door(given->sysop, given->board);
    info_mark_call_start();
    if (!door32_choose_line())
        return INFO_NO_LINE;
    read_exitinfo(sf_open_listed(dir, count, &sys.exitinfo_origin));
    return INFO_READ;
}

enum info_result od_kit_internal::read_info_file(void)
{
    struct preset given;
    txt_copy_n(given.sysop, sizeof given.sysop, od_control.sysop_name, sizeof od_control.sysop_name);
    txt_copy_n(given.board, sizeof given.board, od_control.system_name, sizeof od_control.system_name);
    od_control.sysop_name[0] = '\0';
    od_control.system_name[0] = '\0';

    if (sys.named_unknown) {
        log_named_unknown();
        return INFO_MISSING;
    }
    /* The node given (--node) stands; else a DORINFO file named gives it,
     * else the file read may, else it is 1. */
    given.node_given = od_control.od_rbbs_node != 0;
    int node = 0;
    if (!given.node_given && sys.named_file[0] &&
        type_of_name(sys.named_file, &node) == OD_INFO_DORINFO)
        od_control.od_rbbs_node = (unsigned char)node;
    if (od_control.od_rbbs_node == 0)
        od_control.od_rbbs_node = 1;

    /* The directory is read once for every file looked for in it. */
    struct candidate names[2 + CANDIDATES];
    int count = candidates_for_call(names);
    const char *listed[2 + CANDIDATES + 1];
    static_assert(sizeof listed / sizeof listed[0] <= DOS_NAMES_MAX, "one reading for all");
    for (int i = 0; i < count; i++)
        listed[i] = names[i].name;
    listed[count] = EXITINFO_NAME;
    struct sf_listing dir;
    sf_list(&dir, kept_path(KEPT_INFO_DIR), listed, count + 1);
    enum info_result result = read_first(&dir, names, count, &given);
    sf_list_close(&dir);
    return result;
}
