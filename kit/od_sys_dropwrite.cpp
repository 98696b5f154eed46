/* od_sys: writing the door information files in text back at shut-down,
 * by the same line rules they were read by (od_sys_dropformats.cpp).
 *
 * Every line goes back byte for byte as the board wrote it, its line end
 * included, unless the call changed what the line says (the time left, a
 * lock-out's security): that line is written in the board's own form (its
 * padding, COM1 or COM1:, GR or G), and every line that says the same
 * thing (DOOR.SYS's seconds and minutes left) follows it. The lines after
 * the last one the table lists go back byte for byte (today's boards
 * write 52 lines of DOOR.SYS). The members keep the forms the door shows
 * and uses ("John Doe"); the board's file keeps its own. */
#include "kit/od_dropfile.h"

#include <errno.h>
#include <string.h>

#include "kit/od_dropformat.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/log.h"
#include "platform/files/safefile.h"
#include "platform/text.h"

static int is_text_kind(unsigned char kind)
{
    return kind == K_NAME || kind == K_NAME_BLANK || kind == K_NAME_APPEND || kind == K_TEXT;
}

void od_kit_internal::info_mark_call_start(void)
{
    const struct info_format *format = info_format_of(od_control.od_info_type);
    if (!format)
        return;
    for (int i = 0; i < format->count && i < LISTED_MAX; i++)
        if (format->rules[i].member)
            memcpy(sys.info_read.line[i].member, format->rules[i].member,
                   snapshot_size(&format->rules[i]));
}

/* 1 when the member still holds what the call began with. */
static int member_as_begun(const struct line_rule *r, int i)
{
    if (!r->member)
        return 1;
    const char *now = static_cast<const char *>(r->member);
    const char *then = reinterpret_cast<const char *>(sys.info_read.line[i].member);
    if (is_text_kind(r->kind))
        return strncmp(now, then, snapshot_size(r)) == 0;
    return memcmp(now, then, snapshot_size(r)) == 0;
}

/* The value in the form of the line it replaces: a board that pads a
 * number to a width of its own (WWIV's CHAIN.TXT: "    100.00" in 10,
 * "   15252.00" in 11) gets it in that width, and blanks a board puts
 * after a value stay. */
static void in_line_form(const char *raw, const char *value, char *out, size_t room)
{
    size_t len = strlen(raw), lead = strspn(raw, " \t"), trail = 0;
    while (trail < len - lead && raw[len - 1 - trail] == ' ')
        trail++;
    size_t width = len - trail, vlen = strlen(value);
    size_t pad = lead > 0 && width > vlen ? width - vlen : 0;
    size_t n = 0;
    for (; n < pad && n + 1 < room; n++)
        out[n] = ' ';
    for (size_t i = 0; i < vlen && n + 1 < room; i++)
        out[n++] = value[i];
    for (size_t i = len - trail; i < len && n + 1 < room; i++)
        out[n++] = raw[i];
    out[n] = '\0';
}

/* The value of rule r's line in the board's own form, raw the line as the
 * board wrote it. */
static void board_form(const struct line_rule *r, const char *raw, char *out, size_t room)
{
    char value[INFO_LINE_MAX + 1];
    char core[INFO_LINE_MAX + 1];
    txt_copy(core, sizeof core, raw + strspn(raw, " \t"));
    size_t n = strlen(core);
    while (n > 0 && core[n - 1] == ' ')
        core[--n] = '\0';
    format_value(r, value, sizeof value);
    switch (r->kind) {
    case K_DOORSYS_COM:
        /* "COM1" or "COM1:", as the board writes it. */
        if (n > 0 && core[n - 1] != ':' && strlen(value) > 0 && value[strlen(value) - 1] == ':')
            value[strlen(value) - 1] = '\0';
        break;
    case K_GRAPHICS_G:
        /* "GR" and "NG" from a board that writes those. */
        if (n == 2)
            txt_copy(value, sizeof value, od_control.caller_ansi ? "GR" : "NG");
        break;
    default:
        break;
    }
    in_line_form(raw, value, out, room);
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

/* Appends the i-th rule's line with the line end it had. The members are
 * compared with the call's speed; the board's own speed is formatted. */
static void write_rule(const struct line_rule *r, int i, uint16_t board_baud)
{
    const char *raw = info_raw(i);
    char value[INFO_LINE_MAX + 1];
    if (member_as_begun(r, i)) {
        txt_copy(value, sizeof value, raw);
    } else {
        uint16_t call_baud = od_control.baud;
        od_control.baud = board_baud;
        board_form(r, raw, value, sizeof value);
        od_control.baud = call_baud;
    }
    out_bytes(value, strlen(value));
    out_bytes(sys.info_read.line[i].end, strlen(sys.info_read.line[i].end));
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
        char shown[2 * PATH_MAX + 2];
        log_msg(LOG_ERR, "drop file %s not written back: more than %d bytes follow its %d lines",
                info_file_name(shown, sizeof shown), TAIL_MAX, count);
        return;
    }
    text_len = 0;
    for (int i = 0; i < count && i < sys.info_read.count; i++)
        write_rule(&rules[i], i, sys.info_read.baud);
    out_bytes(sys.info_read.text + sys.info_read.tail_at, sys.info_read.tail_len);
    /* A call killed while it wrote the file back left its temporary file;
     * the node's directory is this call's alone while it runs. */
    sf_remove_stale_temps_origin(&sys.info_read.origin);
    if (sf_replace_origin(&sys.info_read.origin, text_out, text_len) != 0) {
        int err = errno;
        char shown[2 * PATH_MAX + 2];
        log_msg(LOG_ERR, "drop file %s not written back: %s", info_file_name(shown, sizeof shown),
                write_back_refusal(err));
    }
}

const char *od_kit_internal::write_back_refusal(int err)
{
    switch (err) {
    case ESTALE:
        return "another file has taken its name since the door read it";
    case ENOENT:
        return "it is no longer there";
    default:
        return strerror(err);
    }
}

void od_kit_internal::write_info_file(void)
{
    /* DORINFOn.DEF, CALLINFO.BBS and DOOR32.SYS are read only; EXITINFO.BBS
     * is written by write_exitinfo. */
    const struct info_format *format = info_format_of(od_control.od_info_type);
    if (format && format->written_back)
        write_text_file(format->rules, format->count);
}
