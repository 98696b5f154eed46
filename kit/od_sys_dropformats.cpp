/* od_sys: the text formats of the door information files, each a table
 * of line rules that the reader fills the members by and the writer
 * writes them back by, and how a rule's value is written. */
#include "kit/od_dropformat.h"

#include <stdio.h>

#include "kit/od_dropfile.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/text.h"

// A rule's place in its table is the number of the line it stands for, so a line with no use still
// needs a rule. With no member and a room of 0, format_value gives an empty string for it and
// snapshot_size gives 0.
#define R_IGNORE { K_IGNORE, 0, 0, nullptr }
#define R_CARRY { K_CARRY, 0, 0, nullptr }
// Here n is the width given for the text and room is the size of the whole member. The two may
// differ, and format_value goes by room.
#define R_NAME(m, n) { K_NAME, n, sizeof od_control.m, od_control.m }
#define R_TEXT(m, n) { K_TEXT, n, sizeof od_control.m, od_control.m }
// For a number, n is the member's size in bytes, which picks the load width and the sign handling
// in format_value. It follows the member's type by itself when that type changes.
#define R_SDEC(m) { K_SDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_UDEC(m) { K_UDEC, sizeof od_control.m, sizeof od_control.m, &od_control.m }
#define R_DEC0(m) { K_DEC0, sizeof od_control.m, sizeof od_control.m, &od_control.m }
// The size is fixed at one byte, so the member must be a one-byte flag. A wider one would have
// just its first byte looked at.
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
    { K_SDEC, 2, 2, &sys.is_sysop },
    { K_SDEC, 2, 2, &sys.is_cosys },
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
    R_CARRY, R_CARRY,
    R_SPECIAL(K_NODE),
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
    R_OF(K_MINUTES_AS_SECONDS, caller_timelimit),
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

// The caller's name comes first here, where the full form has the port.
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

static const struct line_rule door32_rules[] = {
    { K_SDEC, 4, 4, &sys.door32.comm },
    { K_SDEC, 4, 4, &sys.door32.handle },
    R_OF(K_BAUD, baud),
    R_IGNORE,
    R_IGNORE,
    R_NAME(user_name, 35),
    R_NAME(ra_userhandle, 35),
    R_UDEC(user_security),
    R_SDEC(caller_timelimit),
    { K_SDEC, 4, 4, &sys.door32.emulation },
    R_SPECIAL(K_NODE),
};

// Gives two initialisers, the table and its number of rules. It needs the array itself, as sizeof
// on a pointer would give a wrong count.
#define RULES(table) table, (int)(sizeof table / sizeof table[0])

/* The full and the short DOOR.SYS are one type in the file's name; the
 * reader tells them apart by the first line. */
static const struct info_format formats[] = {
    {OD_INFO_DORINFO, RULES(dorinfo_rules), 0},
    {OD_INFO_CHAIN, RULES(chain_rules), 1},
    {OD_INFO_SFDOORS, RULES(sfdoors_rules), 1},
    {OD_INFO_DOORSYS, RULES(doorsys_rules), 1},
    {OD_INFO_DOORSYS_SHORT, RULES(doorsys_short_rules), 1},
    {OD_INFO_CALLINFO, RULES(callinfo_rules), 0},
    {OD_INFO_DOOR32, RULES(door32_rules), 0},
};
static_assert(sizeof chain_rules / sizeof chain_rules[0] <= LISTED_MAX &&
                  sizeof sfdoors_rules / sizeof sfdoors_rules[0] <= LISTED_MAX &&
                  sizeof doorsys_rules / sizeof doorsys_rules[0] <= LISTED_MAX,
              "every line of a table that is written back is kept as read");

// The result points into the static table, so it stays valid and is not to be freed.
const struct info_format *od_kit_internal::info_format_of(unsigned char type)
{
    for (const struct info_format &f : formats)
        if (f.type == type)
            return &f;
    // A type without a table ends here, so callers must be ready for null.
    return nullptr;
}

// The member's size, capped at SNAPSHOT_MAX; for a longer member the size covers just its first
// bytes.
size_t od_kit_internal::snapshot_size(const struct line_rule *r)
{
    return r->room < (size_t)SNAPSHOT_MAX ? r->room : (size_t)SNAPSHOT_MAX;
}

// Room must be at least 1, since the terminator is stored before anything else. Several kinds read
// od_control directly and not r->member, so pointing such a rule at another member would not
// change what is written.
void od_kit_internal::format_value(const struct line_rule *r, char *out, size_t room)
{
    const char *text = static_cast<const char *>(r->member);
    // Text rules have an n above 4 and rules without a member have none to load, so both get 0
    // here.
    uint32_t v = r->member && r->n <= 4 ? load_int(r->member, r->n) : 0;
    out[0] = '\0';

    switch (r->kind) {
    case K_IGNORE:
    case K_CARRY:
    case K_NODE:
        break;
    case K_NAME:
    case K_NAME_BLANK:
    case K_NAME_APPEND:
    case K_TEXT:
        // The precision stops the read inside the member even if it has no terminator.
        snprintf(out, room, "%.*s", (int)(r->room - 1), text);
        break;
    /* One-byte numbers are written as 0 to 255: a screen width of 132
     * comes back as 132. */
    case K_SDEC:
    case K_DEC0:
        // The casts bring back the sign: a two-byte member holding 0xFFFF is written as -1, not
        // 65535.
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
        // The port member counts from 0, so port 0 is written as COM1.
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
        // A baud rate of 0 means a local caller, written as KB in place of a speed.
        if (od_control.baud == 0)
            txt_copy(out, room, "KB");
        else
            snprintf(out, room, "%u", (unsigned)od_control.baud);
        break;
    case K_SECONDS:
        // 45 minutes become 2700.00; the fraction is fixed text.
        snprintf(out, room, "%ld.00", (long)od_control.caller_timelimit * 60L);
        break;
    case K_MINUTES_AS_SECONDS:
        snprintf(out, room, "%ld", (long)od_control.caller_timelimit * 60L);
        break;
    case K_SEX:
        // An unset value leaves the line empty instead of writing a zero byte.
        if (od_control.caller_sex != 0)
            snprintf(out, room, "%c", (unsigned char)od_control.caller_sex);
        break;
    case K_REMOTE:
        txt_copy(out, room, od_control.baud == 0 ? "0" : "1");
        break;
    case K_TRUEFALSE:
        txt_copy(out, room, v ? "TRUE" : "FALSE");
        break;
    case K_GRAPHICS_G:
        txt_copy(out, room, v ? "G" : "M");
        break;
    case K_ANSI_NOT0:
    case K_ANSI_NOTM:
        // Both kinds are written as a digit, whichever letter or digit the reader tests for.
        txt_copy(out, room, od_control.caller_ansi ? "1" : "0");
        break;
    case K_DOORSYS_COM:
        // COM0: cannot be mistaken for a real port, because port 0 comes out as COM1:.
        if (od_control.baud == 0)
            txt_copy(out, room, "COM0:");
        else
            snprintf(out, room, "COM%d:", od_control.port + 1);
        break;
    case K_DOORSYS_PORT:
        // Local is -1 here, while port 0 with a baud rate gives 1.
        if (od_control.baud == 0)
            txt_copy(out, room, "-1");
        else
            snprintf(out, room, "%d", od_control.port + 1);
        break;
    }
}
