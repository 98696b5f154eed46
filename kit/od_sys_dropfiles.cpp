/* od_sys: the door information files in text, read at start-up by one
 * table of line rules per format and written back from the same tables at
 * shut-down.
 *
 * Nothing of the board's file is lost in the rewrite: a line whose value
 * the record cannot hold (a protocol letter where a number is kept, a
 * speed past 65535, a name longer than its member or with control bytes)
 * is written back as it was read unless the call changed the member, and
 * the lines after the last one the table lists are written back byte for
 * byte (today's boards write 52 lines of DOOR.SYS). */
#include "kit/od_internal.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/line.h"
#include "platform/log.h"
#include "platform/safefile.h"

enum {
    INFO_LINE_MAX = 254,   /* characters kept of a line; the rest is skipped */
    CARRIED_MAX = 79,      /* characters kept of a carried line */
    CARRIED_SLOTS = 15,
    LISTED_MAX = 32,       /* lines of the longest table that is written back */
    SNAPSHOT_MAX = 40,     /* bytes of the largest member a line fills */
    TAIL_MAX = 8192,       /* bytes after the listed lines that are kept */
    SHORT_DOORSYS_LINES = 5,
};

/* --- Reading text files line by line --- */

static FILE *info_file;
/* Where the information file was read from. */
static struct sf_origin info_origin;
static int info_at_end;
static char info_line[INFO_LINE_MAX + 1];
static int carried;

FILE *od_kit_internal::open_info_file(const char *path)
{
    return sf_open_read(path, &info_origin);
}

const char *od_kit_internal::info_file_name(char *out, size_t room)
{
    snprintf(out, room, "%s/%s", info_origin.dir, info_origin.name);
    return out;
}

/* The next line of info_file into info_line; 0 at the end of the file. CR LF
 * or a lone LF ends a line; Ctrl-Z ends the file, as in a DOS text file. */
static int read_line(void)
{
    int c = EOF, n = 0, length = 0;
    if (info_at_end)
        return 0;
    while ((c = getc(info_file)) != EOF && c != 0x1A && c != '\n') {
        if (n < INFO_LINE_MAX)
            info_line[n++] = (char)c;
        length++;
    }
    if (c != '\n')
        info_at_end = 1;
    if (c == '\n' && length == n && n > 0 && info_line[n - 1] == '\r')
        n--;
    info_line[n] = '\0';
    return c == '\n' || length > 0;
}

/* 1 when at least n more lines follow; the reading goes on from where it
 * was. */
static int lines_follow(int n)
{
    char line[INFO_LINE_MAX + 1];
    memcpy(line, info_line, sizeof line);
    long at = ftell(info_file);
    if (at < 0)
        return 0;
    int was_at_end = info_at_end;
    int found = 0;
    while (found < n && read_line())
        found++;
    if (fseek(info_file, at, SEEK_SET) != 0)
        return 0;
    info_at_end = was_at_end;
    memcpy(info_line, line, sizeof line);
    return found == n;
}

/* Drops trailing blanks: boards of today pad values ("FALSE ", "38400 "). */
static void trim_blanks(char *s)
{
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r'))
        s[--n] = '\0';
}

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
    K_SEX,            /* one character */
    K_REMOTE,         /* "0" local, "1" remote; ignored on reading */
    K_TRUEFALSE,      /* "FALSE" is 0, anything else 1 */
    K_GRAPHICS_G,     /* 1 when the line begins with G; "G" or "M" */
    K_ANSI_NOT0,      /* 0 when the line begins with '0', else 1 */
    K_ANSI_NOTM,      /* 0 when the line begins with 'M', else 1 */
    K_DOORSYS_COM,    /* COMn: of DOOR.SYS; COM0: for a local call */
    K_DOORSYS_BAUD,   /* speed, 0 when the port is -1 */
    K_DOORSYS_PORT,   /* short DOOR.SYS: first character - '1'; -1 local */
};

struct line_rule {
    unsigned char kind;
    unsigned char n;     /* characters taken (texts), bytes (numbers) */
    unsigned char room;  /* bytes of the member */
    void *member;        /* what the line fills, nullptr when nothing */
};

#define R_IGNORE { K_IGNORE, 0, 0, nullptr }
#define R_CARRY { K_CARRY, 0, 0, nullptr }
#define R_NAME(m, n) { K_NAME, n, sizeof od_control.m, od_control.m }
#define R_TEXT(m, n) { K_TEXT, n, sizeof od_control.m, od_control.m }
#define R_SDEC(m) { K_SDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_UDEC(m) { K_UDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_DEC0(m) { K_DEC0, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_FLAG(k, m) { k, 1, 1, &od_control.m }
#define R_OF(k, m) { k, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_SPECIAL(k) { k, 0, 0, nullptr }

static const struct line_rule dorinfo_rules[] = {
    R_NAME(system_name, 39),
    { K_NAME_BLANK, 19, sizeof od_control.sysop_name, od_control.sysop_name },
    { K_NAME_APPEND, 19, sizeof od_control.sysop_name, od_control.sysop_name },
    R_OF(K_PORT_COM, port),
    R_OF(K_BAUD, baud),
    R_IGNORE,
    { K_NAME_BLANK, 17, sizeof od_control.user_name, od_control.user_name },
    { K_NAME_APPEND, 17, sizeof od_control.user_name, od_control.user_name },
    R_NAME(user_location, 25),
    R_OF(K_ANSI_NOT0, caller_ansi),
    R_DEC0(user_security),
    R_DEC0(caller_timelimit),
};

static const struct line_rule chain_rules[] = {
    R_SDEC(caller_usernum),
    R_NAME(ra_userhandle, 34),
    R_NAME(user_name, 34),
    R_NAME(caller_callsign, 11),
    R_CARRY,
    R_OF(K_SEX, caller_sex),
    R_CARRY,
    R_TEXT(user_lastdate, 8),
    R_SDEC(ra_screenwidth),
    R_UDEC(user_screen_length),
    R_UDEC(user_security),
    { K_SDEC, 2, 2, &is_sysop },
    { K_SDEC, 2, 2, &is_cosys },
    R_SDEC(caller_ansi),
    R_SPECIAL(K_REMOTE),
    R_OF(K_SECONDS, caller_timelimit),
    R_CARRY, R_CARRY, R_CARRY,
    R_OF(K_BAUD_KB, baud),
    R_OF(K_PORT_NUM, port),
    R_CARRY,
    R_NAME(user_password, 14),
    R_CARRY, R_CARRY, R_CARRY, R_CARRY, R_CARRY, R_CARRY, R_CARRY,
};

/* Line 6, the port, is read and written as the port number counted from 1,
 * the way the rewrite has always put it. */
static const struct line_rule sfdoors_rules[] = {
    R_SDEC(caller_usernum),
    R_NAME(user_name, 35),
    R_NAME(user_password, 15),
    R_CARRY,
    R_OF(K_BAUD, baud),
    R_OF(K_PORT_NUM, port),
    R_SDEC(caller_timelimit),
    R_CARRY, R_CARRY,
    R_FLAG(K_TRUEFALSE, caller_ansi),
    R_UDEC(user_security),
    R_UDEC(user_uploads),
    R_UDEC(user_downloads),
    R_CARRY, R_CARRY, R_CARRY,
    R_FLAG(K_TRUEFALSE, ra_sysop_next),
    R_CARRY, R_CARRY, R_CARRY,
    R_FLAG(K_TRUEFALSE, ra_error_free),
    R_CARRY, R_CARRY, R_CARRY, R_CARRY, R_CARRY, R_CARRY,
    R_UDEC(user_todayk),
    R_UDEC(user_upk),
    R_UDEC(user_downk),
    R_NAME(user_homephone, 12),
    R_NAME(user_location, 25),
};

static const struct line_rule doorsys_rules[] = {
    R_OF(K_DOORSYS_COM, port),
    R_CARRY, R_CARRY, R_CARRY,
    R_OF(K_DOORSYS_BAUD, baud),
    R_CARRY, R_CARRY, R_CARRY, R_CARRY,
    R_NAME(user_name, 35),
    R_NAME(user_location, 25),
    R_NAME(user_homephone, 12),
    R_NAME(user_dataphone, 12),
    R_NAME(user_password, 15),
    R_UDEC(user_security),
    R_UDEC(user_numcalls),
    R_NAME(user_lastdate, 8),
    R_CARRY,
    R_SDEC(caller_timelimit),
    R_FLAG(K_GRAPHICS_G, caller_ansi),
    R_UDEC(user_screen_length),
    R_CARRY, R_CARRY, R_CARRY,
    R_NAME(ra_subdate, 8),
    R_SDEC(caller_usernum),
    R_UDEC(user_uploads),
    R_UDEC(user_downloads),
    R_UDEC(user_todayk),
};

static const struct line_rule doorsys_short_rules[] = {
    R_NAME(user_name, 35),
    R_OF(K_DOORSYS_PORT, port),
    R_OF(K_DOORSYS_BAUD, baud),
    R_SDEC(caller_timelimit),
    R_FLAG(K_GRAPHICS_G, caller_ansi),
};

static const struct line_rule callinfo_rules[] = {
    R_NAME(user_name, 35),
    R_IGNORE,
    R_NAME(user_location, 25),
    R_UDEC(user_security),
    R_SDEC(caller_timelimit),
    R_OF(K_ANSI_NOTM, caller_ansi),
    R_NAME(user_password, 15),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_NAME(user_homephone, 12),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_UDEC(user_screen_length),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_OF(K_PORT_COM, port),
    R_IGNORE,
    R_OF(K_BAUD, baud),
};

/* DOOR32.SYS: comm type, handle and emulation go to these first and are
 * turned into members and a line mode after the file is read. */
static int32_t door32_comm, door32_handle, door32_emulation;

static const struct line_rule door32_rules[] = {
    { K_SDEC, 4, 4, &door32_comm },
    { K_SDEC, 4, 4, &door32_handle },
    R_OF(K_BAUD, baud),
    R_IGNORE,
    R_IGNORE,
    R_NAME(user_name, 35),
    R_NAME(ra_userhandle, 35),
    R_UDEC(user_security),
    R_SDEC(caller_timelimit),
    { K_SDEC, 4, 4, &door32_emulation },
    R_IGNORE,
};

#define RULES(table) table, (int)(sizeof table / sizeof table[0])

/* --- Lines the record cannot hold, and the lines after the table --- */

static struct {
    unsigned char kept;                   /* 1: written back as read ... */
    char raw[INFO_LINE_MAX + 1];
    unsigned char member[SNAPSHOT_MAX];   /* ... while the member is still this */
} as_read[LISTED_MAX];

static char tail[TAIL_MAX];
static size_t tail_len;
static int tail_too_long;

/* The speed as the file gave it. Start-up may run a call the file calls
 * local at a nominal speed; the board still gets its own speed (and its
 * local marks: KB, COM0:, -1) back. */
static uint16_t file_baud;

static size_t snapshot_size(const struct line_rule *r)
{
    return r->room < (size_t)SNAPSHOT_MAX ? r->room : (size_t)SNAPSHOT_MAX;
}

static int is_text_kind(unsigned char kind)
{
    return kind == K_NAME || kind == K_NAME_BLANK || kind == K_NAME_APPEND || kind == K_TEXT;
}

/* 1 when the member still holds what reading the line left in it. */
static int member_as_read(const struct line_rule *r, int i)
{
    if (!r->member)
        return 1;
    const char *now = static_cast<const char *>(r->member);
    const char *then = reinterpret_cast<const char *>(as_read[i].member);
    if (is_text_kind(r->kind))
        return strncmp(now, then, snapshot_size(r)) == 0;
    return memcmp(now, then, snapshot_size(r)) == 0;
}

/* Keeps what follows the listed lines, raw, for the rewrite. */
static void keep_tail(void)
{
    tail_len = 0;
    tail_too_long = 0;
    if (info_at_end)
        return;
    tail_len = fread(tail, 1, sizeof tail, info_file);
    if (tail_len == sizeof tail && getc(info_file) != EOF)
        tail_too_long = 1;
}

/* --- One line --- */

/* The n-th character of a line, 0 past its end. */
static char char_at(const char *line, size_t i)
{
    return strlen(line) > i ? line[i] : '\0';
}

/* "COMn" or "COMn:", n one or more digits. */
static int is_com_line(const char *line)
{
    if (strncmp(line, "COM", 3) != 0 || line[3] < '0' || line[3] > '9')
        return 0;
    const char *p = line + 3;
    while (*p >= '0' && *p <= '9')
        p++;
    if (*p == ':')
        p++;
    return *p == '\0';
}

/* Copies the first n characters of text after what dst holds, within room. */
static void append_cut(char *dst, size_t room, const char *text, size_t n)
{
    size_t have = strnlen(dst, room - 1);
    size_t add = strnlen(text, n);
    if (add > room - 1 - have)
        add = room - 1 - have;
    memcpy(dst + have, text, add);
    dst[have + add] = '\0';
}

/* The value of a rule's line as the rewrite puts it (without line end). */
static void format_value(const struct line_rule *r, char *out, size_t room)
{
    const char *text = static_cast<const char *>(r->member);
    uint32_t v = r->member && r->n <= 4 ? load_int(r->member, r->n) : 0;
    out[0] = '\0';

    switch (r->kind) {
    case K_IGNORE:
    case K_CARRY:
        break;
    case K_NAME:
    case K_NAME_BLANK:
    case K_NAME_APPEND:
    case K_TEXT:
        snprintf(out, room, "%.*s", (int)(r->room - 1), text);
        break;
    /* One-byte numbers are written as 0 to 255: a screen width of 132
     * comes back as 132. */
    case K_SDEC:
    case K_DEC0:
        if (r->n == 1)
            snprintf(out, room, "%u", (unsigned)v);
        else if (r->n == 2)
            snprintf(out, room, "%d", (int)(int16_t)v);
        else
            snprintf(out, room, "%ld", (long)(int32_t)v);
        break;
    case K_UDEC:
        snprintf(out, room, "%lu", (unsigned long)v);
        break;
    case K_PORT_COM:
        snprintf(out, room, "COM%d", od_control.port + 1);
        break;
    case K_PORT_NUM:
        snprintf(out, room, "%d", od_control.port + 1);
        break;
    case K_BAUD:
    case K_DOORSYS_BAUD:
        snprintf(out, room, "%u", (unsigned)od_control.baud);
        break;
    case K_BAUD_KB:
        if (od_control.baud == 0)
            snprintf(out, room, "%s", "KB");
        else
            snprintf(out, room, "%u", (unsigned)od_control.baud);
        break;
    case K_SECONDS:
        snprintf(out, room, "    %ld.00", (long)od_control.caller_timelimit * 60L);
        break;
    case K_SEX:
        if (od_control.caller_sex != 0)
            snprintf(out, room, "%c", (unsigned char)od_control.caller_sex);
        break;
    case K_REMOTE:
        snprintf(out, room, "%s", od_control.baud == 0 ? "0" : "1");
        break;
    case K_TRUEFALSE:
        snprintf(out, room, "%s", v ? "TRUE" : "FALSE");
        break;
    case K_GRAPHICS_G:
        snprintf(out, room, "%s", v ? "G" : "M");
        break;
    case K_ANSI_NOT0:
    case K_ANSI_NOTM:
        snprintf(out, room, "%s", od_control.caller_ansi ? "1" : "0");
        break;
    case K_DOORSYS_COM:
        if (od_control.baud == 0)
            snprintf(out, room, "%s", "COM0:");
        else
            snprintf(out, room, "COM%d:", od_control.port + 1);
        break;
    case K_DOORSYS_PORT:
        if (od_control.baud == 0)
            snprintf(out, room, "%s", "-1");
        else
            snprintf(out, room, "%d", od_control.port + 1);
        break;
    }
}

/* 1 when the number the rewrite would write is the line's own. */
static int number_held(const struct line_rule *r, int parsed, int64_t exact)
{
    char again[32];
    uint32_t low;
    int64_t written;
    if (!parsed)
        return 0;
    format_value(r, again, sizeof again);
    return parse_decimal(again, &low, &written) && written == exact;
}

/* Applies one rule to a line just read (changing the line). Returns 1
 * when the member holds the line's value, 0 when the record could not
 * hold it (the rewrite then puts the line back as read). */
static int read_rule(const struct line_rule *r, char *line)
{
    char *text = static_cast<char *>(r->member);
    uint32_t v = 0;
    int64_t exact = 0;

    if (r->kind == K_CARRY) {
        if (carried >= CARRIED_SLOTS)
            return 0;
        copy_bounded(storestr[carried++], CARRIED_MAX + 1, line, INFO_LINE_MAX + 1);
        return strlen(line) <= CARRIED_MAX;
    }
    trim_blanks(line);
    int parsed = 0;
    switch (r->kind) {
    case K_IGNORE:
    case K_REMOTE:
        return 1;
    case K_NAME:
    case K_NAME_BLANK:
    case K_NAME_APPEND:
    case K_TEXT: {
        if (r->kind != K_TEXT)
            toname(line);
        if (r->kind != K_NAME_APPEND)
            text[0] = '\0';
        append_cut(text, r->room, line, r->n);
        int cleaned = r->kind == K_NAME_BLANK ? clean_text(text) : clean_name(text);
        if (r->kind == K_NAME_BLANK)
            append_cut(text, r->room, " ", 1);
        return !cleaned && strlen(line) <= r->n;
    }
    case K_SDEC:
    case K_UDEC:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            store_int(r->member, r->n, v);
        return number_held(r, parsed, exact);
    case K_DEC0:
        store_int(r->member, r->n, parse_decimal(line, &v) ? v : 0);
        return 1;
    case K_PORT_COM:
        od_control.port = (signed char)(char_at(line, 3) - '1');
        return 1;
    case K_DOORSYS_COM:
        od_control.port = (signed char)(char_at(line, 3) - '1');
        return is_com_line(line) && strlen(line) <= 5;
    case K_PORT_NUM:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            od_control.port = (signed char)(v - 1);
        return number_held(r, parsed, exact);
    /* Speeds are read whole: any speed but 0 is a remote call, kept
     * within the member (115200 is held as 65535, never wrapped to 0). */
    case K_BAUD:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            od_control.baud = speed_in_range(exact);
        return number_held(r, parsed, exact);
    case K_BAUD_KB:
        if (strcmp(line, "KB") == 0) {
            od_control.baud = 0;
            return 1;
        }
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            od_control.baud = speed_in_range(exact);
        return number_held(r, parsed, exact);
    case K_DOORSYS_BAUD:
        parsed = parse_decimal(line, &v, &exact);
        if (od_control.port == -1)
            od_control.baud = 0;
        else if (parsed)
            od_control.baud = speed_in_range(exact);
        return number_held(r, parsed, exact);
    case K_SECONDS:
        parsed = parse_decimal(line, &v);
        if (parsed)
            od_control.caller_timelimit = (int16_t)((int32_t)v / 60);
        return parsed;
    case K_SEX:
        od_control.caller_sex = (signed char)line[0];
        return strlen(line) <= 1;
    case K_TRUEFALSE:
        store_int(r->member, 1, strcmp(line, "FALSE") != 0);
        return 1;
    case K_GRAPHICS_G:
        store_int(r->member, 1, line[0] == 'G');
        return 1;
    case K_ANSI_NOT0:
        od_control.caller_ansi = line[0] != '0';
        return 1;
    case K_ANSI_NOTM:
        od_control.caller_ansi = line[0] != 'M';
        return 1;
    case K_DOORSYS_PORT:
        od_control.port = (signed char)(line[0] - '1');
        return (strlen(line) == 1 && line[0] >= '0' && line[0] <= '9') ||
               strcmp(line, "-1") == 0;
    }
    return 1;
}

/* Reads count lines by the rules; the first may have been read already.
 * Returns 0 when all were there, else the number of the missing line. */
static int read_lines(const struct line_rule *rules, int count, int first_read)
{
    for (int i = 0; i < count; i++) {
        if (!(i == 0 && first_read) && !read_line())
            return i + 1;
        char raw[INFO_LINE_MAX + 1];
        memcpy(raw, info_line, sizeof raw);
        int held = read_rule(&rules[i], info_line);
        if (i < LISTED_MAX) {
            as_read[i].kept = !held;
            if (!held) {
                memcpy(as_read[i].raw, raw, sizeof raw);
                if (rules[i].member)
                    memcpy(as_read[i].member, rules[i].member, snapshot_size(&rules[i]));
            }
        }
    }
    return 0;
}

/* --- Writing --- */

/* The bytes of a text file being rewritten, built whole in text_out before
 * they replace the old file: at most 32 lines of at most 255 characters
 * and the lines kept after them. */
static char text_out[LISTED_MAX * (INFO_LINE_MAX + 3) + TAIL_MAX];
static size_t text_len;

static void out_bytes(const char *bytes, size_t n)
{
    if (n > sizeof text_out - text_len)
        n = sizeof text_out - text_len; /* cannot happen: the buffer has room for all */
    memcpy(text_out + text_len, bytes, n);
    text_len += n;
}

/* Appends the i-th rule's line with its CR LF. */
static void write_rule(const struct line_rule *r, int i)
{
    char value[INFO_LINE_MAX + 1];
    if (r->kind == K_IGNORE)
        return;
    if (i < LISTED_MAX && as_read[i].kept && member_as_read(r, i)) {
        copy_bounded(value, sizeof value, as_read[i].raw, sizeof as_read[i].raw);
        if (r->kind == K_CARRY)
            carried++;
    } else if (r->kind == K_CARRY) {
        value[0] = '\0';
        if (carried < CARRIED_SLOTS)
            copy_bounded(value, sizeof value, storestr[carried++], sizeof storestr[0]);
    } else {
        format_value(r, value, sizeof value);
    }
    out_bytes(value, strlen(value));
    out_bytes("\r\n", 2);
}

/* Members and the line mode from DOOR32.SYS's comm type, handle and
 * emulation. A mode given on the command line always stands; otherwise
 * comm type 0 is a local call, and a remote one is on the handle when that
 * is a socket (comm type 2, telnet, in the passive telnet mode), or on
 * standard I/O when the handle is 0. Any other handle
 * names no line the door could use: the board expects the door to connect
 * to it. */
static int door32_apply(void)
{
    od_control.caller_ansi = door32_emulation >= 1;
    od_control.od_avatar = door32_emulation == 2;
    if (!line_mode_chosen()) {
        if (door32_comm == 0) {
            od_control.baud = 0;
        } else if (door32_handle >= 0 && line_fd_is_socket(door32_handle)) {
            /* Comm type 2 says telnet, but some boards do the telnet on
             * the socket themselves: the passive mode sends no
             * negotiation and takes the peer's commands out either way. */
            char mode[40];
            snprintf(mode, sizeof mode, "%s:%ld", door32_comm == 2 ? "telnet-passive" : "fd",
                     (long)door32_handle);
            line_choose(mode);
        } else if (door32_handle == 0) {
            line_choose("stdio");
        } else {
            log_msg(LOG_ERR,
                    "DOOR32.SYS gives the caller's socket as handle %ld, which is not an open "
                    "socket here: give the door --line connect:HOST:PORT (the port the board "
                    "waits on for the door), or --line stdio",
                    (long)door32_handle);
            return 0;
        }
    }
    /* A speed of 0 would make the kit leave the line alone. A line named
     * on the command line always carries the caller, whatever comm type
     * the board wrote (some write 0 for a telnet caller). */
    if ((door32_comm != 0 || line_mode_chosen()) && od_control.baud == 0)
        od_control.baud = 38400;
    return 1;
}

/* --- The formats --- */

/* The full DOOR.SYS begins with its port: "COM1:" as the kit has always
 * known it, or "COM1" or "COM12:" as boards of today write it, in a file
 * longer than the short form. */
static int doorsys_is_full(void)
{
    if (strncmp(info_line, "COM", 3) == 0 && char_at(info_line, 4) == ':')
        return 1;
    char first[INFO_LINE_MAX + 1];
    memcpy(first, info_line, sizeof first);
    trim_blanks(first);
    return is_com_line(first) && lines_follow(SHORT_DOORSYS_LINES);
}

int od_kit_internal::read_info_text(FILE *f, unsigned char type, int *listed)
{
    info_file = f;
    info_at_end = 0;
    carried = 0;
    tail_len = 0;
    tail_too_long = 0;
    memset(as_read, 0, sizeof as_read);
    od_control.od_info_type = type;

    int missing = 0;
    *listed = 0;
    switch (type) {
    case OD_INFO_DORINFO:
        *listed = (int)(sizeof dorinfo_rules / sizeof dorinfo_rules[0]);
        missing = read_lines(RULES(dorinfo_rules), 0);
        break;
    case OD_INFO_CHAIN:
        *listed = (int)(sizeof chain_rules / sizeof chain_rules[0]);
        missing = read_lines(RULES(chain_rules), 0);
        break;
    case OD_INFO_SFDOORS:
        *listed = (int)(sizeof sfdoors_rules / sizeof sfdoors_rules[0]);
        missing = read_lines(RULES(sfdoors_rules), 0);
        break;
    case OD_INFO_DOORSYS:
        *listed = (int)(sizeof doorsys_rules / sizeof doorsys_rules[0]);
        if (!read_line()) {
            missing = 1;
        } else if (doorsys_is_full()) {
            missing = read_lines(RULES(doorsys_rules), 1);
        } else {
            od_control.od_info_type = OD_INFO_DOORSYS_SHORT;
            *listed = (int)(sizeof doorsys_short_rules / sizeof doorsys_short_rules[0]);
            missing = read_lines(RULES(doorsys_short_rules), 1);
        }
        break;
    case OD_INFO_CALLINFO:
        *listed = (int)(sizeof callinfo_rules / sizeof callinfo_rules[0]);
        missing = read_lines(RULES(callinfo_rules), 0);
        break;
    case OD_INFO_DOOR32:
        *listed = (int)(sizeof door32_rules / sizeof door32_rules[0]);
        door32_comm = 0;
        door32_handle = -1;
        door32_emulation = 0;
        missing = read_lines(RULES(door32_rules), 0);
        break;
    }
    if (missing == 0)
        keep_tail();
    file_baud = od_control.baud;
    info_file = nullptr;
    return missing;
}

int od_kit_internal::door32_choose_line(void)
{
    return od_control.od_info_type != OD_INFO_DOOR32 || door32_apply();
}

/* Writes the rules and the lines kept after them as the new contents of
 * the file read at start, and of no other (one put under its name since
 * is left alone). The platform puts them in a temporary file beside it,
 * flushed to disk and renamed over it, so the board never finds half a
 * file. A file that cannot be written is left alone, and the sysop's log
 * says so. */
static void write_text_file(const struct line_rule *rules, int count)
{
    if (tail_too_long) {
        log_msg(LOG_ERR, "drop file %s/%s not written back: more than %d bytes follow its %d lines",
                info_origin.dir, info_origin.name, TAIL_MAX, count);
        return;
    }
    uint16_t call_baud = od_control.baud;
    od_control.baud = file_baud;
    text_len = 0;
    carried = 0;
    for (int i = 0; i < count; i++)
        write_rule(&rules[i], i);
    out_bytes(tail, tail_len);
    od_control.baud = call_baud;
    if (sf_replace_origin(&info_origin, text_out, text_len) != 0)
        log_msg(LOG_ERR, "drop file %s/%s not written back: %s", info_origin.dir, info_origin.name,
                strerror(errno));
}

void od_kit_internal::write_info_file(void)
{
    switch (od_control.od_info_type) {
    case OD_INFO_CHAIN:
        write_text_file(RULES(chain_rules));
        break;
    case OD_INFO_SFDOORS:
        write_text_file(RULES(sfdoors_rules));
        break;
    case OD_INFO_DOORSYS:
        write_text_file(RULES(doorsys_rules));
        break;
    case OD_INFO_DOORSYS_SHORT:
        write_text_file(RULES(doorsys_short_rules));
        break;
    default: /* DORINFOn.DEF, EXITINFO.BBS, CALLINFO.BBS, DOOR32.SYS, none */
        break;
    }
}
