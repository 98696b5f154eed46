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

/* The door's name and version, filled by the door before its first kit
 * call. */
extern char od_program_name[40];

/* Start-up and shut-down */
void od_init(void);
[[noreturn]] void od_exit(int errorlevel, char term_call);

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

#endif
