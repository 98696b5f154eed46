/* od_emu: the substitution codes of the AVATAR decoder. Ctrl-F and a code
 * byte stand for one of the caller's details, Ctrl-K and a code byte for
 * one of the board's; the text goes to both screens through the console
 * (a few to the local screen only), in place of the two bytes, which the
 * caller never gets. An unknown code stands for nothing. */
#include "kit/od_emu_codes.h"

#include <stdio.h>
#include <string.h>

#include "kit/od_kit.h"
#include "platform/console/screen.h"

/* A text field of the control block to both screens, never reading past
 * its array even when it lacks its terminating zero. */
template <size_t N>
static void send_field(const char (&field)[N])
{
    od_disp(field, (int)strnlen(field, N), 1);
}

static void send_on_off(int on)
{
    od_disp_str(on ? "ON" : "OFF");
}

/* The 8 flags of one byte of user_flags, bit 0 first. */
static void send_flags(unsigned char flags)
{
    char text[8];
    for (int i = 0; i < 8; i++)
        text[i] = (flags >> i) & 1 ? 'X' : '-';
    od_disp(text, 8, 1);
}

/* The caller's name up to its first space. */
static void send_first_name(void)
{
    size_t n = strnlen(od_control.user_name, sizeof od_control.user_name);
    size_t i = 0;
    while (i < n && od_control.user_name[i] != ' ')
        i++;
    od_disp(od_control.user_name, (int)i, 1);
}

/* Ctrl-F code: the caller's details. */
void od_kit_internal::emu_user_code(unsigned char code)
{
    struct od_control_block *c = &od_control;

    switch (code) {
    case '0': send_on_off(c->user_attribute & 0x40); break;
    case '1': send_on_off(c->user_attribute & 0x80); break;
    case '2': send_on_off(c->user_attrib2 & 0x01); break;
    case '3': send_field(c->ra_userhandle); break;
    case '4': send_field(c->ra_firstcall); break;
    case '5': send_field(c->ra_birthday); break;
    case '6': send_field(c->ra_subdate); break;
    case '8': send_on_off(c->user_attrib2 & 0x02); break;
    case '9': od_printf("%u:%u", c->user_uploads, c->user_downloads); break;
    case ':': od_printf("%u:%u", c->user_upk, c->user_downk); break;
    case ';': send_on_off(c->user_attrib2 & 0x04); break;
    case 'A': send_field(c->user_name); break;
    case 'B': send_field(c->user_location); break;
    case 'C': send_field(c->user_password); break;
    case 'D': send_field(c->user_dataphone); break;
    case 'E': send_field(c->user_homephone); break;
    case 'F': send_field(c->user_lastdate); break;
    case 'G': send_field(c->user_lasttime); break;
    case 'H': send_flags(c->user_flags[0]); break;
    case 'I': send_flags(c->user_flags[1]); break;
    case 'J': send_flags(c->user_flags[2]); break;
    case 'K': send_flags(c->user_flags[3]); break;
    /* The 16-bit unsigned fields shown with %d print as their unsigned
     * value: a count above 32767 is not shown negative. */
    case 'L': od_printf("%d", (int)c->user_credit); break;
    case 'M': od_printf("%u", c->user_messages); break;
    case 'N': od_printf("%u", c->user_lastread); break;
    case 'O': od_printf("%u", c->user_security); break;
    case 'P': od_printf("%u", c->user_numcalls); break;
    case 'Q': od_printf("%u", c->user_uploads); break;
    case 'R': od_printf("%u", c->user_upk); break;
    case 'S': od_printf("%u", c->user_downloads); break;
    case 'T': od_printf("%u", c->user_downk); break;
    case 'U': od_printf("%d", (int)c->user_time_used); break;
    case 'V': od_printf("%u", c->user_screen_length); break;
    case 'W': send_first_name(); break;
    case 'X': send_on_off(c->caller_ansi); break;
    case 'Y': send_on_off(c->user_attribute & 0x04); break;
    case 'Z': send_on_off(c->user_attribute & 0x02); break;
    default: /* "7", 0x3C to 0x40 and everything outside "0" to "Z" */
        break;
    }
}

/* Ctrl-K code: the board's details and the sysop's end-of-call code. */
void od_kit_internal::emu_system_code(unsigned char code)
{
    struct od_control_block *c = &od_control;
    char num[16];

    switch (code) {
    case 'A': /* local screen only */
        snprintf(num, sizeof num, "%lu", (unsigned long)(uint32_t)c->system_calls);
        scr_write(num, (int)strlen(num));
        break;
    case 'B': /* local screen only */
        scr_write(c->system_last_caller,
                  (int)strnlen(c->system_last_caller, sizeof c->system_last_caller));
        break;
    case 'M': od_printf("%d", (int)c->user_time_used); break;
    case 'N': od_disp_str("00"); break;
    case 'Q': od_printf("%d", c->caller_timelimit); break;
    case 'R': od_printf("%u", c->baud); break;
    case 'V': send_field(c->event_starttime); break;
    case 'X': od_exit(2, 1);
    default:
        break;
    }
}
