/* od_sys: writing the door information files in text back at shut-down,
 * by the same line rules they were read by (od_sys_dropformats.cpp).
 *
 * Nothing of the board's file is lost in the rewrite: a line whose value
 * the record cannot hold (a protocol letter where a number is kept, a
 * speed past 65535, a name longer than its member or with control bytes)
 * is written back as it was read unless the call changed the member, and
 * the lines after the last one the table lists are written back byte for
 * byte (today's boards write 52 lines of DOOR.SYS). */
#include <errno.h>
#include <string.h>

#include "kit/od_internal.h"
#include "platform/log.h"
#include "platform/safefile.h"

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
    const char *then = reinterpret_cast<const char *>(sys.info_read.line[i].member);
    if (is_text_kind(r->kind))
        return strncmp(now, then, snapshot_size(r)) == 0;
    return memcmp(now, then, snapshot_size(r)) == 0;
}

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
static void write_rule(const struct line_rule *r, int i, int *carried)
{
    char value[INFO_LINE_MAX + 1];
    if (r->kind == K_IGNORE)
        return;
    if (i < LISTED_MAX && sys.info_read.line[i].kept && member_as_read(r, i)) {
        copy_bounded(value, sizeof value, sys.info_read.line[i].raw,
                     sizeof sys.info_read.line[i].raw);
        if (r->kind == K_CARRY)
            (*carried)++;
    } else if (r->kind == K_CARRY) {
        value[0] = '\0';
        if (*carried < CARRIED_SLOTS)
            copy_bounded(value, sizeof value, sys.storestr[(*carried)++], sizeof sys.storestr[0]);
    } else {
        format_value(r, value, sizeof value);
    }
    out_bytes(value, strlen(value));
    out_bytes("\r\n", 2);
}

/* Writes the rules and the lines kept after them as the new contents of
 * the file read at start, and of no other (one put under its name since
 * is left alone). The platform puts them in a temporary file beside it,
 * flushed to disk and renamed over it, so the board never finds half a
 * file. A file that cannot be written is left alone, and the sysop's log
 * says so. */
static void write_text_file(const struct line_rule *rules, int count)
{
    if (sys.info_read.tail_too_long) {
        log_msg(LOG_ERR, "drop file %s/%s not written back: more than %d bytes follow its %d lines",
                sys.info_read.origin.dir, sys.info_read.origin.name, TAIL_MAX, count);
        return;
    }
    uint16_t call_baud = od_control.baud;
    od_control.baud = sys.info_read.baud;
    text_len = 0;
    int carried = 0;
    for (int i = 0; i < count; i++)
        write_rule(&rules[i], i, &carried);
    out_bytes(sys.info_read.tail, sys.info_read.tail_len);
    od_control.baud = call_baud;
    /* A call killed while it wrote the file back left its temporary file;
     * the node's directory is this call's alone while it runs. */
    sf_remove_stale_temps_origin(&sys.info_read.origin);
    if (sf_replace_origin(&sys.info_read.origin, text_out, text_len) != 0)
        log_msg(LOG_ERR, "drop file %s/%s not written back: %s", sys.info_read.origin.dir,
                sys.info_read.origin.name, strerror(errno));
}

void od_kit_internal::write_info_file(void)
{
    /* DORINFOn.DEF, CALLINFO.BBS and DOOR32.SYS are read only; EXITINFO.BBS
     * is written by write_exitinfo. */
    const struct info_format *format = info_format_of(od_control.od_info_type);
    if (format && format->written_back)
        write_text_file(format->rules, format->count);
}
