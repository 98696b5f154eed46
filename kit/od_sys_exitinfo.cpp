/* od_sys: EXITINFO.BBS, the binary image a board may leave beside the text
 * information file: a basic part and an optional extended one, every
 * member at its offset, read and written back by one table per part. */
#include "kit/od_dropfile.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/dos.h"
#include "platform/log.h"
#include "platform/files/safefile.h"

enum {
    EXITINFO_SIZE = 476,
    EXT_EXITINFO_SIZE = 1017,
};

void od_kit_internal::pasc2c(char *dest, const unsigned char *pasc, int size)
{
    int len = pasc[0];
    if (len > size - 1)
        len = 0;
    memcpy(dest, pasc + 1, (size_t)len);
    dest[len] = '\0';
}

void od_kit_internal::c2pasc(unsigned char *pasc, int size, const char *src)
{
    size_t len = strnlen(src, (size_t)(size - 1));
    pasc[0] = (unsigned char)len;
    memcpy(pasc + 1, src, len);
}

/* F_STR texts and F_NAME names are cleaned as they are read (clean_text,
 * clean_name); one the call left as it was read goes back into the image
 * untouched, so the board gets its own bytes back. */
enum { F_INT, F_STR, F_NAME, F_RAW };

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
#define X_NAME(off, m) { off, F_NAME, sizeof od_control.m, 1, od_control.m }
#define X_RAW(off, m) { off, F_RAW, sizeof od_control.m, 1, od_control.m }

/* The speed at offset 0 is read but never written back. */
static const struct exit_field exit_fields[] = {
    X_INT(2, system_calls),
    X_NAME(6, system_last_caller),
    X_STR(170, timelog_start_date),
    X_INTS(179, timelog_busyperhour),
    X_INTS(227, timelog_busyperday),
    X_NAME(241, user_name),
    X_NAME(277, user_location),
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
    X_NAME(453, ra_userhandle),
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

/* A string field of the image into its member, cleaned. */
static void read_text(const struct exit_field *f, const unsigned char *at, char *member)
{
    pasc2c(member, at, f->size);
    if (f->kind == F_NAME)
        clean_name(member);
    else
        clean_text(member);
}

/* 1 when the member holds what reading the field gave, from a length
 * within the field (one past it comes back as length 0). */
static int text_as_read(const struct exit_field *f, const unsigned char *at, const char *member)
{
    char was[256];
    if (at[0] > f->size - 1)
        return 0;
    read_text(f, at, was);
    return strcmp(was, member) == 0;
}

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
            case F_NAME:
                if (to_image && !text_as_read(f, at, reinterpret_cast<char *>(m)))
                    c2pasc(at, f->size, reinterpret_cast<char *>(m));
                else if (!to_image)
                    read_text(f, at, reinterpret_cast<char *>(m));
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

void od_kit_internal::read_exitinfo(FILE *f)
{
    od_control.od_ra_info = 0;
    if (!f || fread(sys.exitinfo, 1, EXITINFO_SIZE, f) != EXITINFO_SIZE) {
        od_control.od_extended_info = 0;
        if (f)
            fclose(f);
        return;
    }
    od_control.od_extended_info = 1;
    od_control.od_info_type = OD_INFO_EXITINFO;
    od_control.baud = (uint16_t)(sys.exitinfo[0] | sys.exitinfo[1] << 8);
    exit_fields_move(FIELDS(exit_fields), sys.exitinfo, 0);
    od_control.caller_ansi = (signed char)(od_control.user_attribute & 0x08);
    od_control.od_avatar = (signed char)(od_control.user_attrib2 & 0x02);
    if (fread(sys.ext_exitinfo, 1, EXT_EXITINFO_SIZE, f) == EXT_EXITINFO_SIZE) {
        od_control.od_ra_info = 1;
        od_control.od_info_type = OD_INFO_EXITINFO_EXT;
        exit_fields_move(FIELDS(ext_exit_fields), sys.ext_exitinfo, 0);
    } else {
        od_control.caller_wantchat = 0;
    }
    fclose(f);
}

void od_kit_internal::write_exitinfo(void)
{
    exit_fields_move(FIELDS(exit_fields), sys.exitinfo, 1);
    if (od_control.od_ra_info)
        exit_fields_move(FIELDS(ext_exit_fields), sys.ext_exitinfo, 1);
    /* Written in place over the very file read at start, never through a
     * link or into a file put under its name since. */
    static unsigned char both[EXITINFO_SIZE + EXT_EXITINFO_SIZE];
    size_t size = EXITINFO_SIZE;
    memcpy(both, sys.exitinfo, EXITINFO_SIZE);
    if (od_control.od_ra_info) {
        memcpy(both + EXITINFO_SIZE, sys.ext_exitinfo, EXT_EXITINFO_SIZE);
        size += EXT_EXITINFO_SIZE;
    }
    if (sf_write_origin(&sys.exitinfo_origin, both, size) != 0) {
        int err = errno;
        char shown[2 * PATH_MAX + 2];
        log_msg(LOG_ERR, "drop file %s not written back: %s",
                dos_log_path(shown, sizeof shown, sys.exitinfo_origin.dir,
                             sys.exitinfo_origin.name),
                write_back_refusal(err));
    }
}
