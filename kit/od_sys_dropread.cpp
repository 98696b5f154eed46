/* od_sys: reading the door information files in text, at start-up, by
 * the line rules of their format (od_sys_dropformats.cpp). Every line is
 * kept as read in info_read, with its line end and the bytes after the
 * last line the table lists, for the rewrite: the record may not hold a
 * line's value (a protocol letter where a number is kept, a speed past
 * 65535, a name longer than its member or with control bytes), and the
 * board gets back what it wrote. */
#include "kit/od_dropfile.h"

#include <stdio.h>
#include <string.h>

#include "kit/od_dropformat.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/dos.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/files/safefile.h"
#include "platform/text.h"

enum { SHORT_DOORSYS_LINES = 5 };

/* --- Reading text files line by line --- */

/* The reader's place in the file being read, set afresh by every read. */
struct text_reader {
    FILE *file;
    int at_end;
    char line[INFO_LINE_MAX + 1];
    /* How the line ended: CR LF, LF or nothing; and 1 when a Ctrl-Z
     * ended the file (it is kept with what follows it). */
    char end[3];
    int ctrl_z;
    /* Lines carried in storestr so far. */
    int carried;
};
static struct text_reader reader;

FILE *od_kit_internal::open_info_file(const struct sf_listing *dir, int i)
{
    return sf_open_listed(dir, i, &sys.info_read.origin);
}

const char *od_kit_internal::info_file_name(char *out, size_t room)
{
    return dos_log_path(out, room, sys.info_read.origin.dir, sys.info_read.origin.name);
}

/* The next line of the file into reader.line; 0 at the end of the file. CR LF
 * or a lone LF ends a line; Ctrl-Z ends the file, as in a DOS text file. */
static int read_line(void)
{
    int c = EOF, last = EOF, n = 0, length = 0;
    if (reader.at_end)
        return 0;
    while ((c = getc(reader.file)) != EOF && c != 0x1A && c != '\n') {
        if (n < INFO_LINE_MAX)
            reader.line[n++] = (char)c;
        length++;
        last = c;
    }
    if (c != '\n')
        reader.at_end = 1;
    if (c == 0x1A)
        reader.ctrl_z = 1;
    txt_copy(reader.end, sizeof reader.end, c == '\n' ? "\n" : "");
    /* A line cut to what is kept still ends as it did: its CR may lie
     * past the cut. */
    if (c == '\n' && last == '\r') {
        if (length == n)
            n--;
        txt_copy(reader.end, sizeof reader.end, "\r\n");
    }
    reader.line[n] = '\0';
    return c == '\n' || length > 0;
}

/* 1 when at least n more lines follow; the reading goes on from where it
 * was. */
static int lines_follow(int n)
{
    struct text_reader was = reader;
    long at = ftell(reader.file);
    if (at < 0)
        return 0;
    int found = 0;
    while (found < n && read_line())
        found++;
    if (fseek(reader.file, at, SEEK_SET) != 0)
        return 0;
    reader = was;
    return found == n;
}

/* Drops trailing blanks: boards of today pad values ("FALSE ", "38400 "). */
static void trim_blanks(char *s)
{
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r'))
        s[--n] = '\0';
}

/* Keeps what follows the listed lines, raw, for the rewrite: a Ctrl-Z
 * that ended the file and whatever comes after it too. */
static void keep_tail(void)
{
    struct info_as_read *in = &sys.info_read;
    in->tail_at = in->text_len;
    in->tail_len = 0;
    in->tail_too_long = 0;
    if (reader.at_end && !reader.ctrl_z)
        return;
    char *tail = in->text + in->tail_at;
    if (reader.ctrl_z)
        tail[in->tail_len++] = 0x1A;
    in->tail_len += fread(tail + in->tail_len, 1, TAIL_MAX - in->tail_len, reader.file);
    if (in->tail_len == TAIL_MAX && getc(reader.file) != EOF)
        in->tail_too_long = 1;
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

/* Applies one rule to a line just read (changing the line). What the
 * record cannot hold of it stays in the line kept as read. */
static void read_rule(const struct line_rule *r, char *line)
{
    char *text = static_cast<char *>(r->member);
    uint32_t v = 0;
    int64_t exact = 0;

    if (r->kind == K_CARRY) {
        if (reader.carried >= CARRIED_SLOTS)
            return;
        txt_copy_n(sys.storestr[reader.carried++], CARRIED_MAX + 1, line, INFO_LINE_MAX + 1);
        return;
    }
    trim_blanks(line);
    int parsed = 0;
    switch (r->kind) {
    case K_IGNORE:
    case K_REMOTE:
        break;
    case K_NAME:
    case K_NAME_BLANK:
    case K_NAME_APPEND:
    case K_TEXT: {
        if (r->kind != K_TEXT)
            toname(line);
        if (r->kind != K_NAME_APPEND)
            text[0] = '\0';
        append_cut(text, r->room, line, r->n);
        if (r->kind == K_NAME_BLANK) {
            clean_text(text);
            append_cut(text, r->room, " ", 1);
        } else {
            clean_name(text);
        }
        break;
    }
    case K_SDEC:
    case K_UDEC:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            store_int(r->member, r->n, v);
        break;
    case K_DEC0:
        store_int(r->member, r->n, parse_decimal(line, &v) ? v : 0);
        break;
    case K_PORT_COM:
        od_control.port = (signed char)(char_at(line, 3) - '1');
        break;
    case K_DOORSYS_COM:
        od_control.port = (signed char)(char_at(line, 3) - '1');
        break;
    case K_PORT_NUM:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            od_control.port = (signed char)(v - 1);
        break;
    /* Speeds are read whole: any speed but 0 is a remote call, kept
     * within the member (115200 is held as 65535, never wrapped to 0). */
    case K_BAUD:
        parsed = parse_decimal(line, &v, &exact);
        if (parsed)
            od_control.baud = speed_in_range(exact);
        break;
    case K_BAUD_KB:
        if (strcmp(line, "KB") == 0)
            od_control.baud = 0;
        else if (parse_decimal(line, &v, &exact))
            od_control.baud = speed_in_range(exact);
        break;
    case K_DOORSYS_BAUD:
        parsed = parse_decimal(line, &v, &exact);
        if (od_control.port == -1)
            od_control.baud = 0;
        else if (parsed)
            od_control.baud = speed_in_range(exact);
        break;
    case K_MINUTES_AS_SECONDS: /* the line of minutes is the one read */
        break;
    case K_SECONDS:
        parsed = parse_decimal(line, &v);
        if (parsed)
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
    case K_NODE:
        /* Only the number of a node a call may have; the line goes back
         * as read. */
        if (parse_decimal(line, &v, &exact) && exact >= 1 && exact <= 255)
            sys.file_node = (int)exact;
        break;
    case K_DOORSYS_PORT:
        od_control.port = (signed char)(line[0] - '1');
        break;
    }
}

/* Keeps the line just read as the i-th of the table, for the rewrite. A
 * line is kept as far as its first NUL, as every use of it reads it. */
static void keep_line(int i)
{
    struct info_as_read *in = &sys.info_read;
    size_t n = strlen(reader.line) + 1;
    if (n > sizeof in->text - TAIL_MAX - in->text_len)
        return; /* cannot happen: the text has room for every line whole */
    in->line[i].raw_at = (unsigned short)in->text_len;
    memcpy(in->text + in->text_len, reader.line, n);
    in->text_len += n;
    memcpy(in->line[i].end, reader.end, sizeof reader.end);
    in->count = i + 1;
}

const char *od_kit_internal::info_raw(int i)
{
    return sys.info_read.text + sys.info_read.line[i].raw_at;
}

/* Reads count lines by the rules; the first may have been read already.
 * Returns 0 when all were there, else the number of the missing line. */
static int read_lines(const struct line_rule *rules, int count, int first_read)
{
    for (int i = 0; i < count; i++) {
        if (!(i == 0 && first_read) && !read_line())
            return i + 1;
        if (i < LISTED_MAX)
            keep_line(i);
        read_rule(&rules[i], reader.line);
    }
    return 0;
}

/* Members and the line mode from DOOR32.SYS's comm type, handle and
 * emulation. A mode given on the command line always stands; otherwise
 * comm type 0 is a local call, and a remote one is on the handle when that
 * is a socket (comm type 2, telnet, in the passive telnet mode), or on
 * standard I/O when the handle is 0, or when it is -1 for a telnet caller
 * with standard input a terminal or a socket (ENiGMA's "io: stdio" runs
 * the door on its pseudo-terminal and writes that). Any other handle
 * names no line the door could use: the board expects the door to connect
 * to it. */
static int door32_apply(void)
{
    od_control.caller_ansi = sys.door32.emulation >= 1;
    od_control.od_avatar = sys.door32.emulation == 2;
    if (!line_mode_chosen()) {
        if (sys.door32.comm == 0) {
            od_control.baud = 0;
        } else if (sys.door32.handle >= 0 && line_fd_is_socket(sys.door32.handle)) {
            /* Comm type 2 says telnet, but some boards do the telnet on
             * the socket themselves: the passive mode sends no
             * negotiation and takes the peer's commands out either way. */
            char mode[40];
            snprintf(mode, sizeof mode, "%s:%ld", sys.door32.comm == 2 ? "telnet-passive" : "fd",
                     (long)sys.door32.handle);
            line_choose(mode);
        } else if (sys.door32.handle == 0) {
            line_choose("stdio");
        } else if (sys.door32.comm == 2 && sys.door32.handle == -1 &&
                   (line_fd_is_terminal(0) || line_fd_is_socket(0))) {
            /* The mode first: the log then knows standard error may be
             * the caller's terminal. */
            line_choose("stdio");
            log_msg(LOG_INFO,
                    "DOOR32.SYS gives no handle (-1) for a telnet caller, and standard input is "
                    "a %s: the call runs on standard I/O (--line stdio)",
                    line_fd_is_terminal(0) ? "terminal" : "socket");
        } else {
            log_msg(LOG_ERR,
                    "DOOR32.SYS gives the caller's socket as handle %ld, which is not an open "
                    "socket here: give the door --line connect:HOST:PORT (the port the board "
                    "waits on for the door), or --line stdio",
                    (long)sys.door32.handle);
            return 0;
        }
    }
    /* A speed of 0 would make the kit leave the line alone. A line named
     * on the command line always carries the caller, whatever comm type
     * the board wrote (some write 0 for a telnet caller). */
    if ((sys.door32.comm != 0 || line_mode_chosen()) && od_control.baud == 0)
        od_control.baud = 38400;
    return 1;
}

/* --- The formats --- */

/* The full DOOR.SYS begins with its port: "COM1:" as the kit has always
 * known it, or "COM1" or "COM12:" as boards of today write it, in a file
 * longer than the short form. */
static int doorsys_is_full(void)
{
    if (strncmp(reader.line, "COM", 3) == 0 && char_at(reader.line, 4) == ':')
        return 1;
    char first[INFO_LINE_MAX + 1];
    memcpy(first, reader.line, sizeof first);
    trim_blanks(first);
    return is_com_line(first) && lines_follow(SHORT_DOORSYS_LINES);
}

int od_kit_internal::read_info_text(FILE *f, unsigned char type, int *listed)
{
    reader = text_reader{};
    reader.file = f;
    sys.info_read.tail_at = 0;
    sys.info_read.tail_len = 0;
    sys.info_read.tail_too_long = 0;
    sys.info_read.count = 0;
    sys.info_read.text_len = 0;
    sys.door32 = door32_values{0, -1, 0};
    sys.file_node = 0;
    od_control.od_info_type = type;

    const struct info_format *format = info_format_of(type);
    int first_read = 0;
    int missing = 0;
    if (type == OD_INFO_DOORSYS) {
        /* Its first line tells the full form from the short one. */
        first_read = read_line();
        if (!first_read) {
            missing = 1;
        } else if (!doorsys_is_full()) {
            od_control.od_info_type = OD_INFO_DOORSYS_SHORT;
            format = info_format_of(OD_INFO_DOORSYS_SHORT);
        }
    }
    *listed = format ? format->count : 0;
    if (format && missing == 0)
        missing = read_lines(format->rules, format->count, first_read);
    if (missing == 0)
        keep_tail();
    sys.info_read.baud = od_control.baud;
    info_mark_call_start();
    reader.file = nullptr;
    return missing;
}

int od_kit_internal::door32_choose_line(void)
{
    return od_control.od_info_type != OD_INFO_DOOR32 || door32_apply();
}

