/* od_sys: the kit's own state, one record beside the public control block
 * (od_control), which every file of the unit reads and writes, and the
 * resets that put the kit back as at program load. The door console's
 * record is in od_io.h, the emulator's in od_emu_parse.h.
 *
 * Uses the control block (od_kit.h), the drop-file record as read
 * (od_dropformat.h) and the platform's safe files (where EXITINFO.BBS was
 * read from). */
#ifndef KIT_OD_STATE_H
#define KIT_OD_STATE_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "kit/od_dropformat.h"
#include "kit/od_kit.h"
#include "platform/files/safefile.h"

/* The kit's own names are in a namespace of their own, so that none of
 * them can collide with a door's (a door may well have its own "chat" or
 * "inited"). The kit's files and tests use them unqualified. */
namespace od_kit_internal {

/* The sysop's log names the door by od_program_name (its first word in
 * lower case), the booth's "voxtrellan" as every kit door's own. */
void name_the_log(void);

/* The paths the kit keeps: the information path as od_set_info_path
 * took it, whole; the directory start-up used; and the fallback
 * directory of the drop files when the information path is empty (after
 * start-up, the one used). */
enum kept_path { KEPT_INFO_PATH, KEPT_INFO_DIR, KEPT_DEFAULT_DIR, KEPT_PATHS };

struct sys_state {
    /* 1 once od_init has run. */
    signed char inited;
    /* What od_set_info_path put into od_control.info_path (empty when the
     * path does not fit there), to tell whether the door wrote that member
     * since; and the length of a path refused as too long, 0 when none
     * was. */
    char info_path_shown[sizeof od_control.info_path];
    size_t info_path_too_long;
    /* Lines of the drop file the kit holds no member for (the rewrite puts
     * them back from info_read, whole). */
    char storestr[15][81];
    /* EXITINFO.BBS as read: its basic and its extended part. */
    unsigned char exitinfo[476];
    unsigned char ext_exitinfo[1017];
    int16_t is_sysop, is_cosys;
    /* DOOR32.SYS's own values. */
    struct door32_values door32;
    /* The node number the file read gives, 0 when none. */
    int file_node;
    /* OD_CALLER_HANDLE: the caller's handle becomes user_name where the
     * file holds both names. */
    int caller_name;
    /* The file INFO_DIR named, empty when it named a directory; and 1 when
     * it named a file of a name the kit does not read. */
    char named_file[16];
    int named_unknown;

    /* The supervisor's tick marks: the last input of either side, the
     * caller's last byte from the line, the last minute counted, the last
     * refresh of the status line. */
    uint32_t last_activity;
    uint32_t last_caller_key;
    uint32_t last_minute;
    uint32_t last_statup;
    /* A pass is running, or shut-down is: a pass entered again returns at
     * once. */
    signed char kernal_active;
    /* The line's status as last asked, and the wait and the tick of that
     * asking (line_asked 0: never asked). */
    signed char line_asked;
    unsigned line_st;
    uint32_t line_waits;
    uint32_t line_tick;
    /* The inactivity warning has been given. */
    signed char warned;
    /* od_status_on as the last pass saw it. */
    signed char last_status;
    /* A chat is running. */
    signed char in_chat;
    /* The status line shows the sysop's keys. */
    signed char help_line;
    /* Door hot keys pressed so far this run (od_sleep wakes on a change). */
    unsigned hot_key_count;
    /* Set by every chat; a page that is ringing stops when it sees it. */
    signed char chatted;
    /* od_exit has begun: the sysop's keys are no longer acted on inside
     * the waits of its save and hang-up, and an od_exit from inside the
     * before-exit hook does not call the hook again. */
    signed char exiting;
    /* The sysop's keys are being taken inside a wait (keys_in_wait). */
    signed char keys_in_wait;

    /* The door's text state, put aside while the status line or the shell
     * uses the whole screen (the cursor relative to the window), and its
     * scrolling while a drawing routine holds it off. */
    struct {
        int left, top, right, bottom;
        unsigned char attr;
        int x, y;
    } user_text;
    int user_scrolling;

    /* The large records last, each written only at its start by a call
     * (a short path, a board's small file): after the small members they
     * add a page where they are written, not one for every member that
     * follows them. */
    /* What reading the text drop file leaves for its rewrite. */
    struct info_as_read info_read;
    /* The kept paths end to end, each ended by a NUL, in the order above,
     * the bytes after the last zero: each may be up to PATH_MAX - 1
     * characters, and the short paths of a call touch one page, not a
     * page each. Read and set through kept_path and keep_path. */
    char kept_paths[KEPT_PATHS * PATH_MAX];
    /* Where EXITINFO.BBS was read from, for its rewrite (most
     * calls have none: its record is then never written). */
    struct sf_origin exitinfo_origin;
};
/* The one instance. */
extern struct sys_state sys;

/* The path kept as which. It stays where it is while the paths before it
 * keep their lengths: the information path, first, never moves. */
const char *kept_path(enum kept_path which);
/* Up to n characters of path (as far as its NUL, at most PATH_MAX - 1)
 * become the path kept as which; path may be a kept one itself. */
void keep_path(enum kept_path which, const char *path, size_t n);
/* od_sys as at program load: the control block, the program name and the
 * record above. The files' own statics (the shell's saved screen and
 * directory, the drop-file reader's place, set afresh by every read,
 * buffers for a file name or a file's image) are always written before
 * they are read, so they need none. */
void od_sys_reset(void);
/* The whole kit, each unit's reset in turn, and the platform below it, as
 * at program load (a test or a fuzz input starts here). */
void od_kit_reset(void);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
