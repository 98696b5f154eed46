/* od_sys: the door information files in text, read at start-up by one
 * table of line rules per format and written back from the same tables at
 * shut-down; the helpers the EXITINFO.BBS images share. */
#include "kit/od_internal.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/line.h"
#include "platform/log.h"
#include "platform/safefile.h"

enum {
    INFO_LINE_MAX = 254,   /* characters kept of a line; the rest is skipped */
    CARRIED_MAX = 79,      /* characters kept of a carried line */
    CARRIED_SLOTS = 15,
};

char *makepath(const char *dir, const char *name)
{
    static char path[80];
    dos_join(path, sizeof path, dir, name);
    return path;
}

void toname(char *name)
{
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == '\n')
        name[--n] = '\0';
    if (n > 0 && name[n - 1] == '\r')
        name[--n] = '\0';
    int word_start = 1;
    for (char *p = name; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
        if (word_start && *p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
        word_start = *p == ' ';
    }
}

/* --- Numbers in members of 1, 2 or 4 bytes --- */

void store_int(void *member, int size, uint32_t value)
{
    if (size == 1) {
        unsigned char b = (unsigned char)value;
        memcpy(member, &b, 1);
    } else if (size == 2) {
        uint16_t w = (uint16_t)value;
        memcpy(member, &w, 2);
    } else {
        memcpy(member, &value, 4);
    }
}

uint32_t load_int(const void *member, int size)
{
    if (size == 1) {
        unsigned char b;
        memcpy(&b, member, 1);
        return b;
    }
    if (size == 2) {
        uint16_t w;
        memcpy(&w, member, 2);
        return w;
    }
    uint32_t d;
    memcpy(&d, member, 4);
    return d;
}

/* A decimal number at the start of s: blanks skipped, an optional sign,
 * digits up to the first other character. The value wraps modulo 2^32, so
 * storing it keeps its low bits whatever its length. 0 when s does not
 * begin with a number. */
static int parse_decimal(const char *s, uint32_t *value)
{
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f' || *s == '\r')
        s++;
    int negative = 0;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return 0;
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10u + (uint32_t)(*s++ - '0');
    *value = negative ? 0u - v : v;
    return 1;
}

/* A speed at the start of s, read as parse_decimal reads it but never
 * wrapped: any number but 0 stays non-zero (a remote call), and one above
 * what the 16-bit record holds is kept as 65535. 0 when s does not begin
 * with a number. */
static int parse_speed(const char *s, uint16_t *speed)
{
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f' || *s == '\r')
        s++;
    if (*s == '+' || *s == '-')
        s++;
    if (*s < '0' || *s > '9')
        return 0;
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= 0xFFFF)
            v = v * 10u + (uint32_t)(*s - '0');
    *speed = v > 0xFFFF ? 0xFFFF : (uint16_t)v;
    return 1;
}

/* --- Reading text files line by line --- */

static FILE *info_file;
/* Where the information file was read from. */
static struct sf_origin info_origin;
static int info_at_end;
static char info_line[INFO_LINE_MAX + 1];
static int carried;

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
    void *member;
};

#define R_IGNORE { K_IGNORE, 0, 0, nullptr }
#define R_CARRY { K_CARRY, 0, 0, nullptr }
#define R_NAME(m, n) { K_NAME, n, sizeof od_control.m, od_control.m }
#define R_TEXT(m, n) { K_TEXT, n, sizeof od_control.m, od_control.m }
#define R_SDEC(m) { K_SDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_UDEC(m) { K_UDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_DEC0(m) { K_DEC0, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_FLAG(k, m) { k, 1, 1, &od_control.m }
#define R_SPECIAL(k) { k, 0, 0, nullptr }

static const struct line_rule dorinfo_rules[] = {
    R_NAME(system_name, 39),
    { K_NAME_BLANK, 19, sizeof od_control.sysop_name, od_control.sysop_name },
    { K_NAME_APPEND, 19, sizeof od_control.sysop_name, od_control.sysop_name },
    R_SPECIAL(K_PORT_COM),
    R_SPECIAL(K_BAUD),
    R_IGNORE,
    { K_NAME_BLANK, 17, sizeof od_control.user_name, od_control.user_name },
    { K_NAME_APPEND, 17, sizeof od_control.user_name, od_control.user_name },
    R_NAME(user_location, 25),
    R_SPECIAL(K_ANSI_NOT0),
    R_DEC0(user_security),
    R_DEC0(caller_timelimit),
};

static const struct line_rule chain_rules[] = {
    R_SDEC(caller_usernum),
    R_NAME(ra_userhandle, 34),
    R_NAME(user_name, 34),
    R_NAME(caller_callsign, 11),
    R_CARRY,
    R_SPECIAL(K_SEX),
    R_CARRY,
    R_TEXT(user_lastdate, 8),
    R_SDEC(ra_screenwidth),
    R_UDEC(user_screen_length),
    R_UDEC(user_security),
    { K_SDEC, 2, 2, &is_sysop },
    { K_SDEC, 2, 2, &is_cosys },
    R_SDEC(caller_ansi),
    R_SPECIAL(K_REMOTE),
    R_SPECIAL(K_SECONDS),
    R_CARRY, R_CARRY, R_CARRY,
    R_SPECIAL(K_BAUD_KB),
    R_SPECIAL(K_PORT_NUM),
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
    R_SPECIAL(K_BAUD),
    R_SPECIAL(K_PORT_NUM),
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
    R_SPECIAL(K_DOORSYS_COM),
    R_CARRY, R_CARRY, R_CARRY,
    R_SPECIAL(K_DOORSYS_BAUD),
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
    R_SPECIAL(K_DOORSYS_PORT),
    R_SPECIAL(K_DOORSYS_BAUD),
    R_SDEC(caller_timelimit),
    R_FLAG(K_GRAPHICS_G, caller_ansi),
};

static const struct line_rule callinfo_rules[] = {
    R_NAME(user_name, 35),
    R_IGNORE,
    R_NAME(user_location, 25),
    R_UDEC(user_security),
    R_SDEC(caller_timelimit),
    R_SPECIAL(K_ANSI_NOTM),
    R_NAME(user_password, 15),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_NAME(user_homephone, 12),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_UDEC(user_screen_length),
    R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE, R_IGNORE,
    R_SPECIAL(K_PORT_COM),
    R_IGNORE,
    R_SPECIAL(K_BAUD),
};

/* DOOR32.SYS: comm type, handle and emulation go to these first and are
 * turned into members and a line mode after the file is read. */
static int32_t door32_comm, door32_handle, door32_emulation;

static const struct line_rule door32_rules[] = {
    { K_SDEC, 4, 4, &door32_comm },
    { K_SDEC, 4, 4, &door32_handle },
    R_SPECIAL(K_BAUD),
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

/* The n-th character of a line, 0 past its end. */
static char char_at(const char *line, size_t i)
{
    return strlen(line) > i ? line[i] : '\0';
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

/* Applies one rule to a line just read (changing the line). */
static void read_rule(const struct line_rule *r, char *line)
{
    char *text = static_cast<char *>(r->member);
    uint32_t v = 0;

    if (r->kind == K_CARRY) {
        if (carried < CARRIED_SLOTS)
            copy_bounded(storestr[carried++], CARRIED_MAX + 1, line, INFO_LINE_MAX + 1);
        return;
    }
    trim_blanks(line);
    switch (r->kind) {
    case K_IGNORE:
    case K_REMOTE:
        break;
    case K_NAME:
        toname(line);
        text[0] = '\0';
        append_cut(text, r->room, line, r->n);
        break;
    case K_NAME_BLANK:
        toname(line);
        text[0] = '\0';
        append_cut(text, r->room, line, r->n);
        append_cut(text, r->room, " ", 1);
        break;
    case K_NAME_APPEND:
        toname(line);
        append_cut(text, r->room, line, r->n);
        break;
    case K_TEXT:
        text[0] = '\0';
        append_cut(text, r->room, line, r->n);
        break;
    case K_SDEC:
    case K_UDEC:
        if (parse_decimal(line, &v))
            store_int(r->member, r->n, v);
        break;
    case K_DEC0:
        store_int(r->member, r->n, parse_decimal(line, &v) ? v : 0);
        break;
    case K_PORT_COM:
    case K_DOORSYS_COM:
        od_control.port = (signed char)(char_at(line, 3) - '1');
        break;
    case K_PORT_NUM:
        if (parse_decimal(line, &v))
            od_control.port = (signed char)(v - 1);
        break;
    case K_BAUD:
        parse_speed(line, &od_control.baud);
        break;
    case K_BAUD_KB:
        if (strcmp(line, "KB") == 0)
            od_control.baud = 0;
        else
            parse_speed(line, &od_control.baud);
        break;
    case K_SECONDS:
        if (parse_decimal(line, &v))
            od_control.caller_timelimit = (int16_t)((int32_t)v / 60);
        break;
    case K_SEX:
        od_control.caller_sex = (signed char)line[0];
        break;
    case K_TRUEFALSE:
        store_int(r->member, 1, strcmp(line, "FALSE") != 0);
        break;
    case K_GRAPHICS_G:
        store_int(r->member, 1, line[0] == 'G');
        break;
    case K_ANSI_NOT0:
        od_control.caller_ansi = line[0] != '0';
        break;
    case K_ANSI_NOTM:
        od_control.caller_ansi = line[0] != 'M';
        break;
    case K_DOORSYS_BAUD:
        if (od_control.port == -1)
            od_control.baud = 0;
        else
            parse_speed(line, &od_control.baud);
        break;
    case K_DOORSYS_PORT:
        od_control.port = (signed char)(line[0] - '1');
        break;
    }
}

/* The bytes of a text file being rewritten, built whole in text_out before
 * they replace the old file: at most 52 lines of at most 255 characters. */
static char text_out[16384];
static size_t text_len;
static int text_overflow;

__attribute__((format(printf, 1, 2))) static void out_printf(const char *format, ...)
{
    size_t room = sizeof text_out - text_len;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text_out + text_len, room, format, ap);
    va_end(ap);
    if (n < 0 || (size_t)n >= room) {
        text_overflow = 1;
        return;
    }
    text_len += (size_t)n;
}

/* Appends one rule's line with its CR LF. One-byte numbers are written as
 * 0 to 255: a screen width of 132 comes back as 132. */
static void write_rule(const struct line_rule *r)
{
    const char *text = static_cast<const char *>(r->member);
    uint32_t v = r->member && r->n <= 4 ? load_int(r->member, r->n) : 0;

    switch (r->kind) {
    case K_IGNORE:
        break;
    case K_CARRY:
        if (carried < CARRIED_SLOTS)
            out_printf("%s", storestr[carried++]);
        break;
    case K_NAME:
    case K_NAME_BLANK:
    case K_NAME_APPEND:
    case K_TEXT:
        out_printf("%.*s", (int)(r->room - 1), text);
        break;
    case K_SDEC:
    case K_DEC0:
        if (r->n == 1)
            out_printf("%u", (unsigned)v);
        else if (r->n == 2)
            out_printf("%d", (int)(int16_t)v);
        else
            out_printf("%ld", (long)(int32_t)v);
        break;
    case K_UDEC:
        out_printf("%lu", (unsigned long)v);
        break;
    case K_PORT_COM:
        out_printf("COM%d", od_control.port + 1);
        break;
    case K_PORT_NUM:
        out_printf("%d", od_control.port + 1);
        break;
    case K_BAUD:
    case K_DOORSYS_BAUD:
        out_printf("%u", (unsigned)od_control.baud);
        break;
    case K_BAUD_KB:
        if (od_control.baud == 0)
            out_printf("%s", "KB");
        else
            out_printf("%u", (unsigned)od_control.baud);
        break;
    case K_SECONDS:
        out_printf("    %ld.00", (long)od_control.caller_timelimit * 60L);
        break;
    case K_SEX:
        if (od_control.caller_sex != 0)
            out_printf("%c", (unsigned char)od_control.caller_sex);
        break;
    case K_REMOTE:
        out_printf("%s", od_control.baud == 0 ? "0" : "1");
        break;
    case K_TRUEFALSE:
        out_printf("%s", v ? "TRUE" : "FALSE");
        break;
    case K_GRAPHICS_G:
        out_printf("%s", v ? "G" : "M");
        break;
    case K_ANSI_NOT0:
    case K_ANSI_NOTM:
        out_printf("%s", od_control.caller_ansi ? "1" : "0");
        break;
    case K_DOORSYS_COM:
        if (od_control.baud == 0)
            out_printf("%s", "COM0:");
        else
            out_printf("COM%d:", od_control.port + 1);
        break;
    case K_DOORSYS_PORT:
        if (od_control.baud == 0)
            out_printf("%s", "-1");
        else
            out_printf("%d", od_control.port + 1);
        break;
    }
    out_printf("%s", "\r\n");
}

/* Reads count lines by the rules; the first may have been read already.
 * 0 when a line is missing. */
static int read_lines(const struct line_rule *rules, int count, int first_read)
{
    for (int i = 0; i < count; i++) {
        if (!(i == 0 && first_read) && !read_line())
            return 0;
        read_rule(&rules[i], info_line);
    }
    return 1;
}

/* Members and the line mode from DOOR32.SYS's comm type, handle and
 * emulation. A mode given on the command line always stands; otherwise
 * comm type 0 is a local call, and a remote one is on the handle when that
 * is a socket (boards write -1 or 0 for a caller on standard I/O). */
static void door32_apply(void)
{
    od_control.caller_ansi = door32_emulation >= 1;
    od_control.od_avatar = door32_emulation == 2;
    if (!line_mode_chosen()) {
        if (door32_comm == 0) {
            od_control.baud = 0;
        } else {
            char mode[24];
            if (door32_handle >= 0 && line_fd_is_socket(door32_handle))
                snprintf(mode, sizeof mode, "fd:%ld", (long)door32_handle);
            else
                snprintf(mode, sizeof mode, "stdio");
            line_choose(mode);
        }
    }
    /* A speed of 0 would make the kit leave the line alone. A line named
     * on the command line always carries the caller, whatever comm type
     * the board wrote (some write 0 for a telnet caller). */
    if ((door32_comm != 0 || line_mode_chosen()) && od_control.baud == 0)
        od_control.baud = 38400;
}

/* Reads the lines of an open information file of the given format; 0 when
 * one is missing. */
static int read_info_lines(unsigned char type)
{
    int ok = 1;
    switch (type) {
    case OD_INFO_DORINFO:
        ok = read_lines(RULES(dorinfo_rules), 0);
        break;
    case OD_INFO_CHAIN:
        ok = read_lines(RULES(chain_rules), 0);
        break;
    case OD_INFO_SFDOORS:
        ok = read_lines(RULES(sfdoors_rules), 0);
        break;
    case OD_INFO_DOORSYS:
        if (!read_line())
            return 0;
        if (strncmp(info_line, "COM", 3) == 0 && char_at(info_line, 4) == ':') {
            ok = read_lines(RULES(doorsys_rules), 1);
        } else {
            od_control.od_info_type = OD_INFO_DOORSYS_SHORT;
            ok = read_lines(RULES(doorsys_short_rules), 1);
        }
        break;
    case OD_INFO_CALLINFO:
        ok = read_lines(RULES(callinfo_rules), 0);
        break;
    case OD_INFO_DOOR32:
        door32_comm = 0;
        door32_handle = -1;
        door32_emulation = 0;
        ok = read_lines(RULES(door32_rules), 0);
        if (ok)
            door32_apply();
        break;
    }
    return ok;
}

/* The file is closed here however the reading ended: the caller may end
 * the program at once. */
enum info_result read_info_file(void)
{
    static const struct {
        const char *name;
        unsigned char type;
    } candidates[] = {
        { nullptr, OD_INFO_DORINFO },   /* DORINFOn.DEF, named by the node */
        { "chain.txt", OD_INFO_CHAIN },
        { "sfdoors.dat", OD_INFO_SFDOORS },
        { "door.sys", OD_INFO_DOORSYS },
        { "callinfo.bbs", OD_INFO_CALLINFO },
        { "door32.sys", OD_INFO_DOOR32 },
    };
    char dorinfo[16];

    if (od_control.od_rbbs_node < 1 || od_control.od_rbbs_node > 9)
        od_control.od_rbbs_node = 1;
    snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", od_control.od_rbbs_node);

    unsigned char type = 0;
    info_file = nullptr;
    for (const auto &c : candidates) {
        /* Opened safely (no link another user planted, no FIFO), and
         * remembered, so that the exit writes back to this very file. */
        info_file = sf_open_read(makepath(ipath, c.name ? c.name : dorinfo), &info_origin);
        if (info_file) {
            type = c.type;
            break;
        }
    }
    if (!info_file)
        return INFO_MISSING;
    info_at_end = 0;
    carried = 0;
    od_control.od_info_type = type;

    int ok = read_info_lines(type);
    fclose(info_file);
    info_file = nullptr;
    return ok ? INFO_READ : INFO_INVALID;
}

/* Writes the rules as the new contents of the file read at start, and of
 * no other (one put under its name since is left alone). The platform
 * puts them in a temporary file beside it, flushed to disk and renamed
 * over it, so the board never finds half a file. A file that cannot be
 * written is left alone, and the sysop's log says so. */
static void write_text_file(const struct line_rule *rules, int count)
{
    text_len = 0;
    text_overflow = 0;
    carried = 0;
    for (int i = 0; i < count; i++)
        write_rule(&rules[i]);
    const char *why = text_overflow                                                 ? "too long"
                      : sf_replace_origin(&info_origin, text_out, text_len) != 0 ? strerror(errno)
                                                                                    : NULL;
    if (why)
        log_msg(LOG_ERR, "drop file %s/%s not written back: %s", info_origin.dir, info_origin.name,
                why);
}

void write_info_file(void)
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
