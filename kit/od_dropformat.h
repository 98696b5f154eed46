/* od_sys: the text drop-file formats, line by line. Each format is a table
 * of line rules (od_sys_dropformats.cpp); the reader (od_sys_dropread.cpp)
 * fills the members by them and keeps what the rewrite needs, the writer
 * (od_sys_dropwrite.cpp) writes them back. Here too the record of a file as
 * read, which the kit's state keeps (od_state.h).
 *
 * Uses the platform's safe files (where a file was read from). */
#ifndef KIT_OD_DROPFORMAT_H
#define KIT_OD_DROPFORMAT_H

#include <stddef.h>
#include <stdint.h>

#include "platform/files/safefile.h"

namespace od_kit_internal {

enum {
    INFO_LINE_MAX = 254, /* characters kept of a line; the rest is skipped */
    CARRIED_MAX = 79,    /* characters kept of a carried line */
    CARRIED_SLOTS = 15,  /* carried lines, in storestr */
    LISTED_MAX = 32,     /* lines of the longest table that is written back */
    SNAPSHOT_MAX = 40,   /* bytes of the largest member a line fills */
    TAIL_MAX = 8192,     /* bytes after the listed lines that are kept */
};
/* How one line of a text format is read and written. */
enum line_kind {
    K_IGNORE,         /* read and dropped (read-only formats) */
    K_CARRY,          /* kept in storestr, written back as read */
    K_NAME,           /* name rule, first n characters */
    K_NAME_BLANK,     /* as K_NAME, then one blank appended */
    K_NAME_APPEND,    /* name rule, first n characters appended */
    K_TEXT,           /* first n characters unchanged */
    K_SDEC,           /* decimal into a signed member */
    K_UDEC,           /* decimal into an unsigned member */
    K_DEC0,           /* decimal, 0 when the line holds none */
    K_PORT_COM,       /* COMn: port = n - '1' */
    K_PORT_NUM,       /* port counted from 1 */
    K_BAUD,           /* decimal speed */
    K_BAUD_KB,        /* "KB" for a local call, else decimal speed */
    K_SECONDS,        /* seconds left, held as minutes */
    K_MINUTES_AS_SECONDS, /* seconds left beside a line of minutes left:
                       * the minutes are read, the line agrees with them */
    K_SEX,            /* one character */
    K_REMOTE,         /* "0" local, "1" remote; ignored on reading */
    K_TRUEFALSE,      /* "FALSE" is 0, anything else 1 */
    K_GRAPHICS_G,     /* 1 when the line begins with G; "G" or "M" */
    K_ANSI_NOT0,      /* 0 when the line begins with '0', else 1 */
    K_ANSI_NOTM,      /* 0 when the line begins with 'M', else 1 */
    K_DOORSYS_COM,    /* COMn: of DOOR.SYS; COM0: for a local call */
    K_DOORSYS_BAUD,   /* speed, 0 when the port is -1 */
    K_DOORSYS_PORT,   /* short DOOR.SYS: first character - '1'; -1 local */
    K_NODE,           /* the node number, 1 to 255, into sys.file_node;
                       * written back as read */
};
struct line_rule {
    unsigned char kind;  /* enum line_kind */
    unsigned char n;     /* characters taken (texts), bytes (numbers) */
    unsigned char room;  /* bytes of the member */
    void *member;        /* what the line fills, nullptr when nothing */
};
struct info_format {
    unsigned char type;  /* OD_INFO_ */
    const struct line_rule *rules;
    int count;
    unsigned char written_back;
};
/* The format of od_info_type type; nullptr for one that is not text. */
const struct info_format *info_format_of(unsigned char type);
/* Bytes of a rule's member kept to see whether the call changed it. */
size_t snapshot_size(const struct line_rule *r);
/* The value of a rule's line as the rewrite puts it (without line end). */
void format_value(const struct line_rule *r, char *out, size_t room);
/* DOOR32.SYS's comm type, handle and emulation: its table reads them here,
 * and they become members and a line mode after the file is read. */
struct door32_values {
    int32_t comm, handle, emulation;
};
/* What reading a text file leaves for its rewrite: nothing of the board's
 * file is lost in it. Each line goes back as the board wrote it, its line
 * end too, while its member holds what the call started with. */
struct info_as_read {
    struct {
        unsigned short raw_at; /* the line as read, without its end, in text */
        char end[3];         /* its end: CR LF, LF, or none (the file's end) */
        unsigned char member[SNAPSHOT_MAX]; /* the member as the call began */
    } line[LISTED_MAX];
    int count;               /* lines of the table read */
    size_t text_len;         /* of the lines */
    size_t tail_at, tail_len; /* the bytes after them, in text */
    int tail_too_long;       /* more than TAIL_MAX of them: not written back */
    /* The speed as the file gave it. Start-up may run a call the file
     * calls local at a nominal speed; the board still gets its own speed
     * (and its local marks: KB, COM0:, -1) back. */
    uint16_t baud;
    struct sf_origin origin; /* where the file was read from */
    /* The lines as read, one after another, each ended by a NUL, and
     * right after them the bytes that follow the listed lines (up to
     * TAIL_MAX): a call touches only as much of it as the board's file
     * holds. Last, for that: the members after it would keep a page of
     * their own. */
    char text[LISTED_MAX * (INFO_LINE_MAX + 1) + TAIL_MAX];
};

/* Line i of the table (from 0, below info_read.count) as it was read. */
const char *info_raw(int i);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
