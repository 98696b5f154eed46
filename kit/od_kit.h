/* The door kit: the control block od_control, which the door program and
 * the kit share, and the od_ routines a door program calls.
 *
 * Every routine that talks to the caller starts the kit (od_init) when it
 * has not started yet. The door ends only through od_exit, which never
 * returns.
 */
#ifndef KIT_OD_KIT_H
#define KIT_OD_KIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define OD_NORETURN [[noreturn]]
#else
#define OD_NORETURN _Noreturn
#endif

typedef void (*od_hook)(void);

struct od_control_block {
    /* Line and information path */
    char info_path[60];
    signed char port;
    uint16_t baud;

    /* The board */
    char system_name[40];
    char sysop_name[40];
    int32_t system_calls;
    char system_last_caller[36];
    char timelog_start_date[9];
    int16_t timelog_busyperhour[24];
    int16_t timelog_busyperday[7];

    /* The caller's user record */
    char user_name[36];
    char user_location[26];
    char user_password[16];
    char user_dataphone[13];
    char user_homephone[13];
    char user_lasttime[6];
    char user_lastdate[9];
    signed char user_attribute;
    unsigned char user_flags[4];
    uint16_t user_credit;
    uint16_t user_pending;
    uint16_t user_messages;
    uint16_t user_lastread;
    uint16_t user_security;
    uint16_t user_numcalls;
    uint16_t user_uploads;
    uint16_t user_downloads;
    uint16_t user_upk;
    uint16_t user_downk;
    uint16_t user_todayk;
    uint16_t user_time_used;
    uint16_t user_screen_length;
    signed char user_last_pwdchange;
    signed char user_attrib2;

    /* The board's next event */
    signed char event_status;
    char event_starttime[6];
    signed char event_errorlevel;
    signed char event_days;
    signed char event_force;
    char event_last_run[9];

    /* This call */
    signed char caller_netmailentered;
    signed char caller_echomailentered;
    char caller_logintime[6];
    char caller_logindate[9];
    int16_t caller_timelimit;
    int32_t caller_loginsec;
    int32_t caller_credit;
    int16_t caller_userrecord;
    int16_t caller_readthru;
    int16_t caller_numpages;
    int16_t caller_downlimit;
    char caller_timeofcreation[6];
    char caller_logonpassword[16];
    signed char caller_wantchat;
    signed char caller_ansi;

    /* Extended caller information */
    int16_t ra_deducted_time;
    char ra_menustack[50][9];
    signed char ra_menustackpointer;
    char ra_userhandle[36];
    char ra_comment[81];
    char ra_firstcall[9];
    unsigned char ra_combinedrecord[25];
    char ra_birthday[9];
    char ra_subdate[9];
    signed char ra_screenwidth;
    signed char ra_error_free;
    signed char ra_sysop_next;
    signed char ra_emsi_session;
    char ra_emsi_crtdef[41];
    char ra_emsi_protocols[41];
    char ra_emsi_capabilities[41];
    char ra_emsi_requests[41];
    char ra_emsi_software[41];
    signed char ra_hold_attr1;
    signed char ra_hold_attr2;
    signed char ra_hold_len;

    /* Kit settings, hooks and texts */
    signed char od_status_on;
    signed char od_okaytopage;
    int16_t od_pagestartmin;
    int16_t od_pageendmin;
    od_hook od_before_exit;
    od_hook od_cbefore_chat;
    od_hook od_cafter_chat;
    od_hook od_cbefore_shell;
    od_hook od_cafter_shell;
    signed char od_extended_info;
    signed char od_ra_info;
    int16_t od_inactivity;
    signed char od_clear_on_exit;
    signed char od_user_keyboard_on;
    signed char od_chat_color1;
    signed char od_chat_color2;
    signed char od_list_title_col;
    signed char od_list_name_col;
    signed char od_list_size_col;
    signed char od_list_comment_col;
    signed char od_list_offline_col;
    signed char od_num_keys;
    int16_t od_hot_key[16];
    int16_t od_last_hot;
    const char *od_before_shell;
    const char *od_after_shell;
    const char *od_help_text;
    const char *od_before_chat;
    const char *od_after_chat;
    signed char od_avatar;
    unsigned char od_info_type; /* OD_INFO_ values, 0xFF among them */
    signed char od_page_len;
    unsigned char od_disable;
    signed char od_rbbs_node;

    /* More about the caller */
    int16_t caller_usernum;
    char caller_callsign[12];
    signed char caller_sex;

    /* The sysop's hot keys, BIOS key codes */
    uint16_t key_hangup;
    uint16_t key_drop2bbs;
    uint16_t key_dosshell;
    uint16_t key_chat;
    uint16_t key_sysopnext;
    uint16_t key_lockout;
    uint16_t key_help;
    uint16_t key_nohelp;
    uint16_t key_keyboardoff;
    uint16_t key_moretime;
    uint16_t key_lesstime;
};

extern struct od_control_block od_control;

/* od_info_type values */
enum {
    OD_INFO_DORINFO = 0,
    OD_INFO_EXITINFO = 1,
    OD_INFO_EXITINFO_EXT = 2,
    OD_INFO_CHAIN = 3,
    OD_INFO_SFDOORS = 4,
    OD_INFO_CALLINFO = 5,
    OD_INFO_DOORSYS = 6,
    OD_INFO_DOORSYS_SHORT = 7,
    OD_INFO_DOOR32 = 8,
    OD_INFO_NONE = 0xFF,
};

/* od_disable bits */
enum {
    OD_DISABLE_INFO_FILE = 0x01,
    OD_DISABLE_CARRIER = 0x02,
    OD_DISABLE_TIME = 0x04,
};

/* Colours. An attribute (od_set_attrib, od_chat_color1 ...) is a PC text
 * attribute byte: foreground in bits 0-3 (one of the 16 below), background
 * in bits 4-6 (one of the first 8), blink in bit 7. */
enum {
    OD_BLACK = 0,
    OD_BLUE = 1,
    OD_GREEN = 2,
    OD_CYAN = 3,
    OD_RED = 4,
    OD_MAGENTA = 5,
    OD_BROWN = 6,
    OD_LIGHTGREY = 7,
    OD_DARKGREY = 8,
    OD_LIGHTBLUE = 9,
    OD_LIGHTGREEN = 10,
    OD_LIGHTCYAN = 11,
    OD_LIGHTRED = 12,
    OD_LIGHTMAGENTA = 13,
    OD_YELLOW = 14,
    OD_WHITE = 15,
    OD_BLINK = 0x80,
};
/* The attribute of foreground fg (0-15) on background bg (0-7). */
#define OD_ATTR(fg, bg) ((((bg) & 0x07) << 4) | ((fg) & 0x0F))

/* Keys of the sysop's keyboard as BIOS key codes (scan code in the high
 * byte, character in the low byte), the form of the key_ members and of
 * od_hot_key[]: the function keys, the cursor keys and Alt with a letter. */
enum {
    OD_KEY_F1 = 0x3B00, OD_KEY_F2 = 0x3C00, OD_KEY_F3 = 0x3D00, OD_KEY_F4 = 0x3E00,
    OD_KEY_F5 = 0x3F00, OD_KEY_F6 = 0x4000, OD_KEY_F7 = 0x4100, OD_KEY_F8 = 0x4200,
    OD_KEY_F9 = 0x4300, OD_KEY_F10 = 0x4400,
    OD_KEY_HOME = 0x4700, OD_KEY_UP = 0x4800, OD_KEY_PGUP = 0x4900, OD_KEY_LEFT = 0x4B00,
    OD_KEY_RIGHT = 0x4D00, OD_KEY_END = 0x4F00, OD_KEY_DOWN = 0x5000, OD_KEY_PGDN = 0x5100,
    OD_KEY_INSERT = 0x5200, OD_KEY_DELETE = 0x5300,
    OD_KEY_ALT_Q = 0x1000, OD_KEY_ALT_W = 0x1100, OD_KEY_ALT_E = 0x1200, OD_KEY_ALT_R = 0x1300,
    OD_KEY_ALT_T = 0x1400, OD_KEY_ALT_Y = 0x1500, OD_KEY_ALT_U = 0x1600, OD_KEY_ALT_I = 0x1700,
    OD_KEY_ALT_O = 0x1800, OD_KEY_ALT_P = 0x1900, OD_KEY_ALT_A = 0x1E00, OD_KEY_ALT_S = 0x1F00,
    OD_KEY_ALT_D = 0x2000, OD_KEY_ALT_F = 0x2100, OD_KEY_ALT_G = 0x2200, OD_KEY_ALT_H = 0x2300,
    OD_KEY_ALT_J = 0x2400, OD_KEY_ALT_K = 0x2500, OD_KEY_ALT_L = 0x2600, OD_KEY_ALT_Z = 0x2C00,
    OD_KEY_ALT_X = 0x2D00, OD_KEY_ALT_C = 0x2E00, OD_KEY_ALT_V = 0x2F00, OD_KEY_ALT_B = 0x3000,
    OD_KEY_ALT_N = 0x3100, OD_KEY_ALT_M = 0x3200,
};

/* The door's name and version, filled by the door before its first kit
 * call. */
extern char od_program_name[40];

/* Start-up and shut-down */
/* Takes the options every door takes off the command line (--line MODE,
 * --console tty|none, --log FILE, -h/--help, -V/--version) and copies the
 * first argument left, the directory of the drop file, into
 * od_control.info_path. Help, version and a bad option are printed (with
 * od_program_name) and end the program, status 0 or 2. argv is rearranged
 * in place: argv[1] to argv[n - 1] are the arguments left; returns n.
 * Call it before any other kit call. */
int od_parse_cmd_line(int argc, char **argv);
void od_init(void);
OD_NORETURN void od_exit(int errorlevel, char term_call);

/* The supervisor: runs inside every input and output call. */
void od_kernal(void);

/* Console */
void od_disp(const char *buffer, int size, char local_echo);
void od_disp_str(const char *string);
void od_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void od_clr_scr(void);
char od_get_key(int wait);
void od_clear_keybuffer(void);
void od_input_str(char *string, int max_len, unsigned char minchar, unsigned char maxchar);

/* Colour and cursor */
void od_set_attrib(int color);
void od_set_cursor(int row, int col);
void od_clr_line(void);
void od_repeat(unsigned char value, unsigned char times);

/* Page and chat */
void od_page(void);

/* Text file display */
int od_send_file(const char *filename);

#ifdef __cplusplus
}
#endif

#endif
