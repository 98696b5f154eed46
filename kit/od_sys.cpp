/* od_sys: the door kit's core. The control block and the kit-wide state,
 * the door information files, start-up, shut-down, the supervisor, the
 * local status line, and the sysop's page and chat, in the order a call
 * meets them. */
#include "kit/od_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/safefile.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/wait.h"

/* ===== Control block and kit-wide state ===== */

struct od_control_block od_control;

signed char inited;
char default_path[60];
char ipath[80];
char storestr[15][81];
unsigned char exitinfo[476];
unsigned char ext_exitinfo[1017];
int16_t is_sysop, is_cosys;
uint32_t last_activity;
uint32_t last_minute;
uint32_t last_statup;
char od_program_name[40];

/* Copies src, which need not be terminated within src_room, into dst of
 * dst_room bytes, cut to fit and always terminated. */
static void copy_text(char *dst, size_t dst_room, const char *src, size_t src_room)
{
    size_t n = strnlen(src, src_room);
    if (n > dst_room - 1)
        n = dst_room - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* ===== Door information files ===== */

enum {
    INFO_LINE_MAX = 254,   /* characters kept of a line; the rest is skipped */
    CARRIED_MAX = 79,      /* characters kept of a carried line */
    CARRIED_SLOTS = 15,
    EXITINFO_SIZE = 476,
    EXT_EXITINFO_SIZE = 1017,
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

void pasc2c(char *dest, const unsigned char *pasc, int size)
{
    int len = pasc[0];
    if (len > size - 1)
        len = 0;
    memcpy(dest, pasc + 1, (size_t)len);
    dest[len] = '\0';
}

void c2pasc(unsigned char *pasc, int size, const char *src)
{
    size_t len = strnlen(src, (size_t)(size - 1));
    pasc[0] = (unsigned char)len;
    memcpy(pasc + 1, src, len);
}

/* --- Numbers in members of 1, 2 or 4 bytes --- */

static void store_int(void *member, int size, uint32_t value)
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

static uint32_t load_int(const void *member, int size)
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

/* --- Reading text files line by line --- */

static FILE *info_file;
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
            copy_text(storestr[carried++], CARRIED_MAX + 1, line, INFO_LINE_MAX + 1);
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
        if (parse_decimal(line, &v))
            od_control.baud = (uint16_t)v;
        break;
    case K_BAUD_KB:
        if (strcmp(line, "KB") == 0)
            od_control.baud = 0;
        else if (parse_decimal(line, &v))
            od_control.baud = (uint16_t)v;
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
        else if (parse_decimal(line, &v))
            od_control.baud = (uint16_t)v;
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

static const char info_missing[] = "Critical Error [RideDevev]: Door caller information file missing.\n";
static const char info_invalid[] = "Critical Error [RideDevev]: Invalid door caller information file\n";
static const char fossil_missing[] = "Critical Error [RideDevev]: Fossil driver not installed.\n";
[[noreturn]] static void start_fail(const char *message);

/* Reads count lines by the rules; the first may have been read already. A
 * line missing ends the program. */
static void read_lines(const struct line_rule *rules, int count, int first_read)
{
    for (int i = 0; i < count; i++) {
        if (!(i == 0 && first_read) && !read_line())
            start_fail(info_invalid);
        read_rule(&rules[i], info_line);
    }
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

/* Finds the text information file in ipath and reads it; ends the program
 * when there is none or it is short. */
static void read_info_file(void)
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
        info_file = dos_fopen(makepath(ipath, c.name ? c.name : dorinfo), "rb");
        if (info_file) {
            type = c.type;
            break;
        }
    }
    if (!info_file)
        start_fail(info_missing);
    info_at_end = 0;
    carried = 0;
    od_control.od_info_type = type;

    switch (type) {
    case OD_INFO_DORINFO:
        read_lines(RULES(dorinfo_rules), 0);
        break;
    case OD_INFO_CHAIN:
        read_lines(RULES(chain_rules), 0);
        break;
    case OD_INFO_SFDOORS:
        read_lines(RULES(sfdoors_rules), 0);
        break;
    case OD_INFO_DOORSYS:
        if (!read_line())
            start_fail(info_invalid);
        if (strncmp(info_line, "COM", 3) == 0 && char_at(info_line, 4) == ':') {
            read_lines(RULES(doorsys_rules), 1);
        } else {
            od_control.od_info_type = OD_INFO_DOORSYS_SHORT;
            read_lines(RULES(doorsys_short_rules), 1);
        }
        break;
    case OD_INFO_CALLINFO:
        read_lines(RULES(callinfo_rules), 0);
        break;
    case OD_INFO_DOOR32:
        door32_comm = 0;
        door32_handle = -1;
        door32_emulation = 0;
        read_lines(RULES(door32_rules), 0);
        door32_apply();
        break;
    }
    fclose(info_file);
    info_file = nullptr;
}

/* Writes the rules as the file's new contents under the name it was found
 * by. The platform puts them in a temporary file beside it, flushed to
 * disk and renamed over it, so the board never finds half a file. A file
 * that cannot be written is left alone. */
static void write_text_file(const char *name, const struct line_rule *rules, int count)
{
    text_len = 0;
    text_overflow = 0;
    carried = 0;
    for (int i = 0; i < count; i++)
        write_rule(&rules[i]);
    if (!text_overflow)
        sf_replace(makepath(ipath, name), text_out, text_len);
}

/* --- EXITINFO.BBS: two images, every member at its offset --- */

enum { F_INT, F_STR, F_RAW };

struct exit_field {
    short offset;
    unsigned char kind;
    unsigned char size;   /* bytes of one value in the file and the member */
    unsigned char count;  /* values in a row (arrays) */
    void *member;
};

#define X_INT(off, m) { off, F_INT, sizeof od_control.m, 1, &od_control.m }
#define X_INTS(off, m) { off, F_INT, sizeof od_control.m[0], \
        sizeof od_control.m / sizeof od_control.m[0], od_control.m }
#define X_STR(off, m) { off, F_STR, sizeof od_control.m, 1, od_control.m }
#define X_RAW(off, m) { off, F_RAW, sizeof od_control.m, 1, od_control.m }

/* The speed at offset 0 is read but never written back. */
static const struct exit_field exit_fields[] = {
    X_INT(2, system_calls),
    X_STR(6, system_last_caller),
    X_STR(170, timelog_start_date),
    X_INTS(179, timelog_busyperhour),
    X_INTS(227, timelog_busyperday),
    X_STR(241, user_name),
    X_STR(277, user_location),
    X_STR(303, user_password),
    X_STR(319, user_dataphone),
    X_STR(332, user_homephone),
    X_STR(345, user_lasttime),
    X_STR(351, user_lastdate),
    X_INT(360, user_attribute),
    X_RAW(361, user_flags),
    X_INT(365, user_credit),
    X_INT(367, user_pending),
    X_INT(369, user_messages),
    X_INT(371, user_lastread),
    X_INT(373, user_security),
    X_INT(375, user_numcalls),
    X_INT(377, user_uploads),
    X_INT(379, user_downloads),
    X_INT(381, user_upk),
    X_INT(383, user_downk),
    X_INT(385, user_todayk),
    X_INT(387, user_time_used),
    X_INT(389, user_screen_length),
    X_INT(391, user_last_pwdchange),
    X_INT(392, user_attrib2),
    X_INT(399, event_status),
    X_STR(400, event_starttime),
    X_INT(406, event_errorlevel),
    X_INT(407, event_days),
    X_INT(408, event_force),
    X_STR(409, event_last_run),
    X_INT(418, caller_netmailentered),
    X_INT(419, caller_echomailentered),
    X_STR(420, caller_logintime),
    X_STR(426, caller_logindate),
    X_INT(435, caller_timelimit),
    X_INT(437, caller_loginsec),
    X_INT(441, caller_credit),
    X_INT(445, caller_userrecord),
    X_INT(447, caller_readthru),
    X_INT(449, caller_numpages),
    X_INT(451, caller_downlimit),
    X_STR(453, caller_timeofcreation),
    X_STR(459, caller_logonpassword),
    X_INT(475, caller_wantchat),
};

static const struct exit_field ext_exit_fields[] = {
    X_INT(0, ra_deducted_time),
    { 2, F_STR, sizeof od_control.ra_menustack[0],
      sizeof od_control.ra_menustack / sizeof od_control.ra_menustack[0], od_control.ra_menustack },
    X_INT(452, ra_menustackpointer),
    X_STR(453, ra_userhandle),
    X_STR(489, ra_comment),
    X_STR(570, ra_firstcall),
    X_RAW(579, ra_combinedrecord),
    X_STR(604, ra_birthday),
    X_STR(613, ra_subdate),
    X_INT(622, ra_screenwidth),
    X_INT(706, ra_error_free),
    X_INT(707, ra_sysop_next),
    X_INT(708, ra_emsi_session),
    X_STR(709, ra_emsi_crtdef),
    X_STR(750, ra_emsi_protocols),
    X_STR(791, ra_emsi_capabilities),
    X_STR(832, ra_emsi_requests),
    X_STR(873, ra_emsi_software),
    X_INT(914, ra_hold_attr1),
    X_INT(915, ra_hold_attr2),
    X_INT(916, ra_hold_len),
};

/* Fills the members of the table from an image (to_image 0) or puts them
 * back into it (to_image 1). Integers are little-endian. */
static void exit_fields_move(const struct exit_field *fields, int count, unsigned char *image,
                             int to_image)
{
    for (int i = 0; i < count; i++) {
        const struct exit_field *f = &fields[i];
        unsigned char *member = static_cast<unsigned char *>(f->member);
        for (int k = 0; k < f->count; k++) {
            unsigned char *at = image + f->offset + k * f->size;
            unsigned char *m = member + k * f->size;
            switch (f->kind) {
            case F_INT:
                if (to_image) {
                    uint32_t v = load_int(m, f->size);
                    for (int b = 0; b < f->size; b++)
                        at[b] = (unsigned char)(v >> (8 * b));
                } else {
                    uint32_t v = 0;
                    for (int b = 0; b < f->size; b++)
                        v |= (uint32_t)at[b] << (8 * b);
                    store_int(m, f->size, v);
                }
                break;
            case F_STR:
                if (to_image)
                    c2pasc(at, f->size, reinterpret_cast<char *>(m));
                else
                    pasc2c(reinterpret_cast<char *>(m), at, f->size);
                break;
            case F_RAW:
                if (to_image)
                    memcpy(at, m, f->size);
                else
                    memcpy(m, at, f->size);
                break;
            }
        }
    }
}

#define FIELDS(table) table, (int)(sizeof table / sizeof table[0])

/* EXITINFO.BBS beside the text file: when its basic part is there it
 * overrides the text file's values; the extended part is optional. */
static void read_exitinfo(void)
{
    od_control.od_ra_info = 0;
    FILE *f = dos_fopen(makepath(ipath, "exitinfo.bbs"), "rb");
    if (!f || fread(exitinfo, 1, EXITINFO_SIZE, f) != EXITINFO_SIZE) {
        od_control.od_extended_info = 0;
        if (f)
            fclose(f);
        return;
    }
    od_control.od_extended_info = 1;
    od_control.od_info_type = OD_INFO_EXITINFO;
    od_control.baud = (uint16_t)(exitinfo[0] | exitinfo[1] << 8);
    exit_fields_move(FIELDS(exit_fields), exitinfo, 0);
    od_control.caller_ansi = (signed char)(od_control.user_attribute & 0x08);
    od_control.od_avatar = (signed char)(od_control.user_attrib2 & 0x02);
    if (fread(ext_exitinfo, 1, EXT_EXITINFO_SIZE, f) == EXT_EXITINFO_SIZE) {
        od_control.od_ra_info = 1;
        od_control.od_info_type = OD_INFO_EXITINFO_EXT;
        exit_fields_move(FIELDS(ext_exit_fields), ext_exitinfo, 0);
    } else {
        od_control.caller_wantchat = 0;
    }
    fclose(f);
}

/* Puts the members back into the images and writes them over the file in
 * place; a file that has gone is not made again. */
static void write_exitinfo(void)
{
    exit_fields_move(FIELDS(exit_fields), exitinfo, 1);
    if (od_control.od_ra_info)
        exit_fields_move(FIELDS(ext_exit_fields), ext_exitinfo, 1);
    FILE *f = dos_fopen(makepath(ipath, "exitinfo.bbs"), "r+b");
    if (!f)
        return;
    fwrite(exitinfo, 1, EXITINFO_SIZE, f);
    if (od_control.od_ra_info)
        fwrite(ext_exitinfo, 1, EXT_EXITINFO_SIZE, f);
    fclose(f);
}

/* ===== Start-up ===== */

/* Start-up cannot go on: the message and one more line end on standard
 * output, and the program ends with exit code 0. Nothing is written back. */
[[noreturn]] static void start_fail(const char *message)
{
    if (info_file) {
        fclose(info_file);
        info_file = nullptr;
    }
    fputs(message, stdout);
    fputs("\n", stdout);
    fflush(stdout);
    dos_exit(0);
}

/* Members the information file may replace. */
static void defaults_before_file(void)
{
    od_control.od_list_title_col = 0x0F;
    od_control.od_list_name_col = 0x0E;
    od_control.od_list_size_col = 0x0D;
    od_control.od_list_comment_col = 0x03;
    od_control.od_list_offline_col = 0x0C;
    od_control.caller_wantchat = 0;
    od_control.caller_ansi = 0;
    od_control.od_user_keyboard_on = 1;
    od_control.ra_sysop_next = 0;
    od_control.od_avatar = 0;
    od_control.user_attribute = 6;
    od_control.od_page_len = 15;
    od_control.user_screen_length = 23;
    od_control.key_hangup = 0x2300;
    od_control.key_drop2bbs = 0x2000;
    od_control.key_dosshell = 0x2400;
    od_control.key_chat = 0x2E00;
    od_control.key_sysopnext = 0x3100;
    od_control.key_lockout = 0x2600;
    od_control.key_help = 0x4300;
    od_control.key_nohelp = 0x3B00;
    od_control.key_keyboardoff = 0x2500;
    od_control.key_moretime = 0x4800;
    od_control.key_lesstime = 0x5000;
}

/* Members that are the kit's whatever the file or the door said. */
static void defaults_after_file(void)
{
    od_control.od_status_on = 1;
    od_control.od_okaytopage = 1;
    od_control.od_pagestartmin = 480;
    od_control.od_pageendmin = 1320;
    od_control.od_cbefore_chat = nullptr;
    od_control.od_cafter_chat = nullptr;
    od_control.od_cbefore_shell = nullptr;
    od_control.od_cafter_shell = nullptr;
    od_control.od_inactivity = 200;
    od_control.od_clear_on_exit = 1;
    od_control.od_chat_color1 = 0x0C;
    od_control.od_chat_color2 = 0x0F;
    od_control.od_num_keys = 0;
    od_control.od_last_hot = 0;
    od_control.od_before_shell = "\n\rPlease wait a moment...\n\r";
    od_control.od_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    od_control.od_help_text =
        "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
    od_control.od_before_chat = "\n\rSysop breaking in for chat...\n\r\n\r";
    od_control.od_after_chat = "\n\rChat mode ended...\n\r\n\r";
}

/* The information directory: the door's info_path, else default_path,
 * else the current directory. */
static void choose_ipath(void)
{
    if (od_control.info_path[0])
        copy_text(ipath, sizeof ipath, od_control.info_path, sizeof od_control.info_path);
    else if (default_path[0])
        copy_text(ipath, sizeof ipath, default_path, sizeof default_path);
    else
        copy_text(ipath, sizeof ipath, "./", 3);
    if (!default_path[0] && strlen(ipath) <= sizeof default_path - 1)
        copy_text(default_path, sizeof default_path, ipath, sizeof ipath);
}

/* The line-parameter code of a speed (8 data bits, no parity, 1 stop
 * bit), 0 for a speed without one. */
static unsigned char speed_code(unsigned baud)
{
    static const struct {
        uint16_t baud;
        unsigned char code;
    } codes[] = {
        { 300, 0x43 }, { 600, 0x63 }, { 1200, 0x83 }, { 2400, 0xA3 },
        { 4800, 0xC3 }, { 9600, 0xE3 }, { 19200, 0x03 }, { 38400, 0x23 },
    };
    for (const auto &c : codes)
        if (c.baud == baud)
            return c.code;
    return 0;
}

void od_init(void)
{
    if (inited)
        return;
    inited = 1;

    /* The local screen is the platform's own: no multitasker's shadow
     * screen to look for. */
    defaults_before_file();
    if (od_control.od_disable & OD_DISABLE_INFO_FILE) {
        od_control.od_info_type = OD_INFO_NONE;
    } else {
        choose_ipath();
        read_info_file();
        read_exitinfo();
    }
    defaults_after_file();

    uint32_t now = clk_ticks();
    last_activity = now;
    last_minute = now;
    last_statup = now;

    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_set_attr(0x07);
    scr_clear_window();
    scr_set_window(1, 1, SCR_COLS, 23);
    scr_goto(1, 1);
    status_create();
    con_begin_call(od_control.baud == 0);

    if (od_control.baud != 0) {
        if (line_init(od_control.port) != LINE_FOSSIL_OK)
            start_fail(fossil_missing);
        unsigned char code = speed_code(od_control.baud);
        if (code != 0)
            line_set_params(od_control.port, code);
    }

    od_set_attrib(0x07);
}

/* ===== Shut-down ===== */

void od_exit(int errorlevel, char term_call)
{
    if (od_control.od_before_exit)
        od_control.od_before_exit();

    if (od_control.od_extended_info)
        write_exitinfo();
    switch (od_control.od_info_type) {
    case OD_INFO_CHAIN:
        write_text_file("chain.txt", RULES(chain_rules));
        break;
    case OD_INFO_SFDOORS:
        write_text_file("sfdoors.dat", RULES(sfdoors_rules));
        break;
    case OD_INFO_DOORSYS:
        write_text_file("door.sys", RULES(doorsys_rules));
        break;
    case OD_INFO_DOORSYS_SHORT:
        write_text_file("door.sys", RULES(doorsys_short_rules));
        break;
    default: /* DORINFOn.DEF, EXITINFO.BBS, CALLINFO.BBS, DOOR32.SYS, none */
        break;
    }

    if (od_control.baud != 0) {
        if (term_call)
            line_dtr(od_control.port, 0);
        line_deinit(od_control.port);
    }

    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_set_attr(0x07);
    if (od_control.od_clear_on_exit)
        scr_clear_window();

    dos_exit(errorlevel & 0xFF);
}

/* ===== Supervisor ===== */

enum {
    TICKS_SECOND = 18,
    TICKS_MINUTE = 1092,
    TICKS_WARNING = 90,   /* the inactivity warning: the last 5 seconds */
    TICKS_STATUS = 100,   /* refresh of the status line's changing fields */
    /* Bytes taken from the line in one pass: what was waiting, not what a
     * caller who never stops sending keeps adding (the pass would never
     * end). The line driver holds 4 KiB; the kernel keeps the rest. */
    INTAKE_PER_PASS = 4096,
};

signed char kernal_active;
signed char warned;
signed char last_status;
signed char in_chat;
signed char help_line;
/* The whole local screen, kept across the sysop's shell. */
static struct scr_cell screen_buffer[SCR_COLS * SCR_ROWS];

/* 1 when now is later than mark + offset. The clock does not restart at
 * midnight, and the sum is taken wide so that it cannot wrap. */
static int later(uint32_t now, uint32_t mark, int64_t offset)
{
    return (int64_t)now > (int64_t)mark + offset;
}

/* Runs the command interpreter with the door's screen put aside, and
 * brings the door back exactly as it was. Whatever the caller typed
 * meanwhile is thrown away. */
static void dos_shell(void)
{
    static char old_dir[4096];

    if (od_control.od_cbefore_shell)
        od_control.od_cbefore_shell();
    if (od_control.od_before_shell)
        od_disp_str(od_control.od_before_shell);
    store_cursor();
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_save_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    scr_set_attr(0x07);
    scr_clear_window();
    old_dir[0] = '\0';
    dos_getcwd(old_dir, sizeof old_dir);
    dos_run_shell();
    scr_restore_rect(1, 1, SCR_COLS, SCR_ROWS, screen_buffer);
    restore_cursor();
    od_clear_keybuffer();
    if (od_control.od_after_shell)
        od_disp_str(od_control.od_after_shell);
    if (old_dir[0])
        dos_chdir(old_dir);
    if (od_control.od_cafter_shell)
        od_control.od_cafter_shell();
}

/* Runs a chat inside this pass, with the guard open so that the chat's own
 * input and output make full passes (and can end the chat). */
static void start_chat(void)
{
    kernal_active = 0;
    in_chat = 1;
    chat();
    kernal_active = 1;
}

enum { KEY_NOT_TAKEN, KEY_TAKEN, KEY_TAKEN_REFRESH };

/* Compares a local keystroke with the sysop's commands in their order and
 * carries out the first that applies. A command whose condition fails
 * counts as no match. */
static int sysop_command(uint16_t key)
{
    struct od_control_block *c = &od_control;

    if (key == c->key_hangup)
        od_exit(2, 1);
    if (key == c->key_drop2bbs)
        od_exit(5, 0);
    if (key == c->key_dosshell) {
        dos_shell();
        return KEY_TAKEN;
    }
    if (key == c->key_chat) {
        if (in_chat)
            in_chat = 0;
        else
            start_chat();
        return KEY_TAKEN;
    }
    if (key == c->key_sysopnext) {
        c->ra_sysop_next = c->ra_sysop_next ? 0 : 1;
        return KEY_TAKEN_REFRESH;
    }
    if ((key & 0xFF) == 0x1B && in_chat) {
        in_chat = 0;
        return KEY_TAKEN;
    }
    if (key == c->key_lockout) {
        c->user_security = 0;
        od_exit(2, 1);
    }
    if (key == c->key_help && c->od_status_on) {
        c->od_status_on = 0;
        help_line = 1;
        status_help();
        return KEY_TAKEN;
    }
    if (key == c->key_nohelp && help_line) {
        c->od_status_on = 1;
        help_line = 0;
        return KEY_TAKEN;
    }
    if (key == c->key_keyboardoff) {
        c->od_user_keyboard_on = c->od_user_keyboard_on ? 0 : 1;
        return KEY_TAKEN_REFRESH;
    }
    if (key == c->key_moretime && c->caller_timelimit < 1440) {
        c->caller_timelimit++;
        return KEY_TAKEN_REFRESH;
    }
    if (key == c->key_lesstime && c->caller_timelimit > 0) {
        c->caller_timelimit--;
        return KEY_TAKEN_REFRESH;
    }
    return KEY_NOT_TAKEN;
}

/* One local keystroke: a sysop command, a door hot key, or input. */
static int local_key(uint16_t key)
{
    int taken = sysop_command(key);
    if (taken != KEY_NOT_TAKEN)
        return taken;
    int n = od_control.od_num_keys;
    if (n > 16)
        n = 16;
    for (int i = 0; i < n; i++) {
        if ((uint16_t)od_control.od_hot_key[i] == key) {
            od_control.od_last_hot = (int16_t)key;
            return KEY_TAKEN;
        }
    }
    add_to_buffer((char)(key & 0xFF));
    sysop_key = 1;
    return KEY_TAKEN;
}

/* The housekeeping pass run inside every input and output call: carrier,
 * inactivity, the minute count, one local keystroke, the status line, the
 * caller's bytes and the time limit. */
void od_kernal(void)
{
    struct od_control_block *c = &od_control;

    if (kernal_active)
        return;
    kernal_active = 1;

    /* A hang-up or termination signal is taken as the carrier's loss,
     * whatever the line: the program must end. */
    if (sig_pending())
        od_exit(1, 0);
    if (c->baud != 0 && !(c->od_disable & OD_DISABLE_CARRIER)) {
        if (!(line_status(c->port) & LINE_ST_CARRIER))
            od_exit(1, 0);
    }

    /* One reading of the clock serves the timed steps of the pass. */
    uint32_t now = clk_ticks();
    int64_t limit = (int64_t)c->od_inactivity * TICKS_SECOND;
    if (later(now, last_activity, limit)) {
        if (c->od_inactivity != 0) {
            od_disp_str("User sleeping at keyboard, inactivity timeout...\n\r\n\r");
            od_exit(4, 1);
        }
    } else if (c->od_inactivity != 0 &&
               later(now, last_activity, limit - TICKS_WARNING)) {
        if (!warned) {
            od_disp_str("Inactivity timeout in 5 seconds...\n\r\n\r");
            warned = 1;
        }
    } else {
        warned = 0;
    }

    if (later(now, last_minute, TICKS_MINUTE)) {
        last_minute = now;
        c->caller_timelimit--;
        if (c->caller_timelimit <= 3 && !(c->od_disable & OD_DISABLE_TIME)) {
            char text[80];
            snprintf(text, sizeof text, "Warning, only %d minute(s) remaining today...\n\r\n\r",
                     c->caller_timelimit);
            od_disp_str(text);
        }
    }

    int refresh_now = 0;
    if (kbd_hit()) {
        uint16_t key = kbd_get();
        last_activity = clk_ticks();
        refresh_now = local_key(key) == KEY_TAKEN_REFRESH;
        now = clk_ticks(); /* a chat or the shell may have taken long */
    }

    if (!refresh_now) {
        if (last_status != c->od_status_on)
            status_create();
        last_status = c->od_status_on;
    }

    if (refresh_now || later(now, last_statup, TICKS_STATUS)) {
        last_statup = now;
        if (c->od_status_on)
            status_refresh();
    }

    if (c->baud != 0) {
        for (int taken = 0;
             taken < INTAKE_PER_PASS && (line_status(c->port) & LINE_ST_DATA_READY); taken++) {
            last_activity = clk_ticks();
            unsigned char b = line_rx(c->port);
            if (c->od_user_keyboard_on)
                add_to_buffer((char)b);
            sysop_key = 0;
        }
    }

    if (c->caller_timelimit < 1 && !(c->od_disable & OD_DISABLE_TIME)) {
        od_disp_str("Sorry, you have used up your time for today...\n\r\n\r");
        od_exit(3, 0);
    }

    kernal_active = 0;
}

/* The tick a waiting loop may sleep until: the first at which a pass has
 * something to do on time alone (the inactivity warning or end, the next
 * minute, the status refresh), and at most a second ahead, so that a line
 * whose carrier loss wakes no wait is still checked. Input, hang-ups and
 * signals wake the wait before then. */
uint32_t kernal_next_due(void)
{
    uint32_t now = clk_ticks();
    int64_t due = (int64_t)now + TICKS_SECOND;
    int64_t limit = (int64_t)od_control.od_inactivity * TICKS_SECOND;
    if (od_control.od_inactivity != 0) {
        if (!warned)
            due = std::min(due, (int64_t)last_activity + limit - TICKS_WARNING + 1);
        due = std::min(due, (int64_t)last_activity + limit + 1);
    }
    due = std::min(due, (int64_t)last_minute + TICKS_MINUTE + 1);
    due = std::min(due, (int64_t)last_statup + TICKS_STATUS + 1);
    if (due <= (int64_t)now)
        due = (int64_t)now + 1;
    return (uint32_t)due;
}

/* ===== Status line ===== */

/* The door's text state, put aside while the status line or the shell
 * uses the whole screen. The cursor is relative to the window. */
struct text_state {
    int left, top, right, bottom;
    unsigned char attr;
    int x, y;
};
static struct text_state user_text;
/* The bottom-right cell, written directly: writing it through the cursor
 * would scroll the screen. */
static const struct scr_cell block = {0x20, 0x70};
/* Scrolling as the door had it, while a drawing routine holds it off. */
static int user_scrolling;

void store_cursor(void)
{
    scr_get_window(&user_text.left, &user_text.top, &user_text.right, &user_text.bottom);
    user_text.attr = scr_attr();
    user_text.x = scr_where_x();
    user_text.y = scr_where_y();
}

void restore_cursor(void)
{
    scr_set_window(user_text.left, user_text.top, user_text.right, user_text.bottom);
    scr_set_attr(user_text.attr);
    scr_goto(user_text.x, user_text.y);
}

/* The door's text state aside, the whole screen as window, attribute
 * 0x70 and no scrolling, whatever is written. */
static void status_begin(void)
{
    store_cursor();
    user_scrolling = scr_scrolling();
    scr_set_scrolling(0);
    scr_set_attr(0x70);
    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
}

static void status_end(void)
{
    scr_set_scrolling(user_scrolling);
    restore_cursor();
}

/* Writes text at column x of row y in the current attribute; what would
 * run past the end of the row is cut. */
static void status_put(int x, int y, const char *text)
{
    int n = (int)strlen(text);
    if (n > SCR_COLS + 1 - x)
        n = SCR_COLS + 1 - x;
    scr_goto(x, y);
    scr_write(text, n);
}

/* Draws the whole status line in rows 24 and 25. */
void status_create(void)
{
    struct od_control_block *c = &od_control;
    char text[120];

    if (!c->od_status_on)
        return;
    status_begin();
    status_put(1, 24, "                                                                     [Line: 1]  ");
    snprintf(text, sizeof text, "%.35s of %.25s at %u baud", c->user_name, c->user_location,
             (unsigned)c->baud);
    status_put(1, 24, text);
    status_put(1, 25, "Security:        Time:                                               [F9]=Help ");
    scr_put_cell(SCR_COLS, SCR_ROWS, block.ch, block.attr);
    snprintf(text, sizeof text, "%u", (unsigned)c->user_security);
    status_put(11, 25, text);
    snprintf(text, sizeof text, "%d mins", c->caller_timelimit);
    status_put(24, 25, text);
    if (c->caller_ansi)
        status_put(40, 25, "[ANSI]");
    if (c->od_avatar)
        status_put(47, 25, "[AVT]");
    if (c->ra_sysop_next)
        status_put(35, 25, "[SN]");
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    }
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    }
    status_end();
}

/* Redraws the fields of the status line that change during a call. */
void status_refresh(void)
{
    struct od_control_block *c = &od_control;
    char text[40];

    status_begin();
    snprintf(text, sizeof text, "%d mins   ", c->caller_timelimit);
    status_put(24, 25, text);
    snprintf(text, sizeof text, "%s%s%s", c->ra_sysop_next ? "[SN] " : "     ",
             c->caller_ansi ? "[ANSI] " : "       ", c->od_avatar ? "[AVT] " : "      ");
    status_put(35, 25, text);
    if (!c->od_user_keyboard_on) {
        scr_set_attr(0xF0);
        status_put(58, 24, "[Keyboard]");
    } else {
        status_put(58, 24, "          ");
    }
    if (c->caller_wantchat) {
        scr_set_attr(0xF0);
        status_put(57, 25, "[Want-Chat]");
    } else {
        scr_set_attr(0x70);
        status_put(57, 25, "           ");
    }
    status_end();
}

/* Shows the help text in place of the first status row. */
void status_help(void)
{
    status_begin();
    if (od_control.od_help_text)
        status_put(1, 24, od_control.od_help_text);
    status_end();
}

/* ===== Page and chat ===== */

/* Set by every chat; a page that is ringing stops when it sees it. */
static signed char chatted;
/* Whose colour is in effect in the chat: 1 the sysop's, 0 the caller's. */
static signed char sysop_color;

/* The caller asks the sysop to chat: a reason, then the bell once a
 * second. The sysop answers with the chat key at any time. */
void od_page(void)
{
    static char reason[78];
    struct od_control_block *c = &od_control;

    if (!inited)
        od_init();
    od_clr_scr();
    od_set_attrib(c->od_chat_color1);
    if (!c->od_okaytopage) {
        od_disp_str("\n\rI'm afraid the sysop is not available at this time.\n\r");
        od_disp_str("Press any key to continue...\n\r\n\r");
        od_get_key(1);
        return;
    }
    od_disp_str("                          Why would you like to chat?\n\r");
    if (c->caller_ansi) {
        char frame[83];
        od_set_attrib(c->od_chat_color2);
        frame[0] = '[';
        memset(frame + 1, 0xC4, 77);
        memcpy(frame + 78, "]\n\r ", 5);
        od_disp_str(frame);
    } else {
        od_disp_str("[-----------------------------------------------------------------------------]\n\r ");
    }
    od_input_str(reason, 77, 0x20, 0x7F);
    if (reason[0] == '\0')
        return;

    od_set_attrib(c->od_chat_color1);
    od_disp_str("\n\rPaging Sysop for Chat.");
    c->caller_wantchat = 1;
    chatted = 0;
    for (int ring = 0; ring < c->od_page_len; ring++) {
        uint32_t deadline = clk_ticks() + TICKS_SECOND;
        od_disp_str("\a.");
        if (chatted)
            return;
        /* A second between rings, asleep. Input that wakes the wait early
         * is taken by a pass at once (the wait cannot sleep while it is
         * pending), so a chat the sysop starts then runs here; once it has
         * ended the next ring follows at once and ends the page. */
        for (;;) {
            wt_wait(deadline + 1);
            if (later(clk_ticks(), deadline, 0))
                break;
            od_kernal();
            if (chatted)
                break;
        }
    }
    od_disp_str(" No response.\n\r\n\r");
}

/* Shows text at the end of the chat line; keeps the column and the word
 * being typed so that a word cut by the end of the line moves whole to the
 * next one. */
static void chat_char(unsigned char ch, char *word, int *word_len, int *column)
{
    static char erase[160];

    erase[0] = (char)ch;
    erase[1] = '\0';
    od_disp_str(erase);
    if (ch == ' ') {
        *word_len = 0;
    } else if (*word_len < 70) {
        word[(*word_len)++] = (char)ch;
    }
    word[*word_len] = '\0';
    if (*column < 75) {
        (*column)++;
        return;
    }
    if (*word_len >= 1 && *word_len <= 69) {
        memset(erase, '\b', (size_t)*word_len);
        memset(erase + *word_len, ' ', (size_t)*word_len);
        erase[2 * *word_len] = '\0';
        od_disp_str(erase);
        od_disp_str("\n\r");
        od_disp_str(word);
        *column = *word_len;
    } else {
        od_disp_str("\n\r");
        *column = 0;
    }
    *word_len = 0;
    word[0] = '\0';
}

/* The sysop's chat with the caller, run by the supervisor on the chat key;
 * ends when in_chat is cleared (the chat key again, or Esc). */
void chat(void)
{
    static char word[71];
    int word_len = 0;
    int column = 0;
    struct od_control_block *c = &od_control;

    word[0] = '\0';
    chatted = 1;
    c->caller_wantchat = 0;
    if (c->od_cbefore_chat)
        c->od_cbefore_chat();
    od_set_attrib(c->od_chat_color1);
    if (c->od_before_chat)
        od_disp_str(c->od_before_chat);
    sysop_color = 1;

    while (in_chat) {
        /* The caller's time stands still while the chat lasts. */
        last_minute = clk_ticks();
        unsigned char ch = (unsigned char)od_get_key(0);
        if (sysop_key != sysop_color) {
            od_set_attrib(sysop_key == 1 ? c->od_chat_color1 : c->od_chat_color2);
            sysop_color = sysop_key;
        }
        if (ch >= 0x20 && ch <= 0x7F) {
            chat_char(ch, word, &word_len, &column);
        } else if (ch == '\b') {
            od_disp_str("\b \b");
            if (word_len > 0)
                word[--word_len] = '\0';
            if (column > 0)
                column--;
        } else if (ch == '\r') {
            od_disp_str("\n\r");
            word_len = 0;
            word[0] = '\0';
            column = 0;
        } else if (ch == 0 && in_chat && b_head == b_tail) {
            /* Nothing typed: sleep until a key or the next pass is due. */
            wt_wait(kernal_next_due());
        }
    }

    od_set_attrib(c->od_chat_color1);
    if (c->od_after_chat)
        od_disp_str(c->od_after_chat);
    if (c->od_cafter_chat)
        c->od_cafter_chat();
}
