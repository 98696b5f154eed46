/* The Voxtrellan door kit: everything a door program may use. This header
 * is the whole contract; nothing else of the kit is meant for doors.
 *
 * A door's life:
 *   1. Before any other kit call: fill od_program_name, call
 *      od_parse_cmd_line(argc, argv) (it takes --line, --console, --log,
 *      --node, --sysop, --board-name, --caller-name, --help, --version
 *      and gives the drop file's directory to od_set_info_path), and set
 *      the few members marked "before start-up" below.
 *   2. Start-up, od_init: the first kit call that talks to the caller runs
 *      it when the door has not. It reads the drop file into od_control,
 *      sets every other member to its default (so settings made before
 *      it are lost, except those marked "before start-up"), opens the
 *      caller's line, draws the local screen with its status line, and
 *      installs handlers for SIGHUP, SIGTERM and SIGINT. A door that wants
 *      settings of its own calls od_init() itself and sets them after it.
 *      A start-up that fails prints why on standard output and ends the
 *      program with exit code 0.
 *   3. The call: od_disp_str, od_printf, od_get_key, od_input_str ... Every
 *      such call runs the supervisor (od_kernal), which keeps the time
 *      limit, the inactivity limit, the carrier, the sysop's keys and the
 *      status line. When the caller hangs up, time runs out, the sysop ends
 *      the call or a signal comes, the supervisor ends the door through
 *      od_exit from inside whatever kit call the door is in.
 *   4. The end, od_exit: calls od_control.od_before_exit, once, writes
 *      the drop file back, releases the line, restores the terminal,
 *      exits. No supervisor pass runs from its start on, so nothing ends
 *      the call a second time while the hook runs. It never returns; the
 *      door's code after it does not run.
 *
 * Output is collected and sent in large writes. It goes out, and the local
 * screen is drawn, whenever the door stops producing: in every wait for a
 * key, in od_get_key(0) that finds none, in od_sleep, in the door's own
 * od_kernal, and at the end. A door that idles calls od_sleep, never a
 * loop around od_get_key(0) alone.
 *
 * Texts are 8-bit characters (code page 437 on the local screen), passed
 * NUL-terminated. A member declared char x[N] holds at most N - 1
 * characters and its terminator. Colours are PC text attributes (OD_ATTR
 * below). Times are in minutes or seconds as each member says.
 *
 * The kit serves one call in one thread; none of it may be called from a
 * signal handler or another thread. Usable from C (C11) and C++.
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

/* A hook: a routine of the door's that the kit calls, no arguments, no
 * result. NULL means none. */
typedef void (*od_hook)(void);

/* The control block: what the board said of the call (read from the drop
 * file at start-up), the kit's settings, and the door's hooks. Members
 * the door may set say when; the others are for reading once start-up has
 * run. Members filled from the drop file are left as the file gave them
 * (empty or 0 when the file has no such line); those that go back into a
 * rewritten file (CHAIN.TXT, SFDOORS.DAT, DOOR.SYS, EXITINFO.BBS) are
 * written back with what the door left in them. */
struct od_control_block {
    /* Line and information path */
    char info_path[60];  /* before start-up: the drop file's directory, or
                          * the drop file itself; empty: the current. Holds
                          * 59 characters: od_set_info_path (which
                          * od_parse_cmd_line calls) takes any longer path
                          * and leaves this empty then, never cut; the
                          * kit keeps the whole path, od_info_path gives it.
                          * A door that writes this member itself later has
                          * its own path used instead. */
    signed char port;    /* the board's serial port number, COM1 = 0; -1 for COM0 */
    uint16_t baud;       /* the caller's speed in bits per second; 0: a local
                          * call, no line at all */

    /* The board */
    /* DORINFOn.DEF names the board and the sysop, WWIV's DOOR.SYS (line
     * 35) and CHAIN.TXT (line 23) the sysop, DOOR32.SYS (line 4) the
     * board; names set before start-up stand where the drop file gives
     * none (the sysop's taken by the name rule, as callers' names are). A
     * name never ends in a blank, and an empty sysop name is nobody's. */
    char system_name[40];
    char sysop_name[40];       /* first and last name, one blank between */
    int32_t system_calls;
    char system_last_caller[36];
    char timelog_start_date[9];
    int16_t timelog_busyperhour[24];
    int16_t timelog_busyperday[7];

    /* The caller's user record. Dates and times as the board wrote them. */
    char user_name[36];        /* capitalised as a name: "John Doe" */
    char user_location[26];
    char user_password[16];
    char user_dataphone[13];
    char user_homephone[13];
    char user_lasttime[6];
    char user_lastdate[9];
    signed char user_attribute; /* bits: 0x02 clear screens, 0x04 pause after
                                 * each screenful, 0x08 ANSI */
    unsigned char user_flags[4];
    uint16_t user_credit;
    uint16_t user_pending;
    uint16_t user_messages;
    uint16_t user_lastread;
    uint16_t user_security;    /* the sysop's lock-out key sets it to 0 */
    uint16_t user_numcalls;
    uint16_t user_uploads;
    uint16_t user_downloads;
    uint16_t user_upk;         /* kilobytes */
    uint16_t user_downk;       /* kilobytes */
    uint16_t user_todayk;      /* kilobytes */
    uint16_t user_time_used;   /* minutes today, as the board counted them */
    uint16_t user_screen_length; /* lines; od_send_file pauses after a screenful */
    signed char user_last_pwdchange;
    signed char user_attrib2;  /* bit 0x02: AVATAR */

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
    int16_t caller_timelimit;  /* minutes left; the supervisor counts it down
                                * once a minute and ends the call at 0 (exit
                                * code 3); the door may change it any time */
    int32_t caller_loginsec;
    int32_t caller_credit;
    int16_t caller_userrecord;
    int16_t caller_readthru;
    int16_t caller_numpages;
    int16_t caller_downlimit;
    char caller_timeofcreation[6];
    char caller_logonpassword[16];
    signed char caller_wantchat; /* 1 from a page until a chat begins */
    signed char caller_ansi;     /* the caller's terminal takes ANSI codes */

    /* Extended caller information (EXITINFO.BBS and some text files) */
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
    signed char ra_sysop_next;   /* the sysop-next key toggles it */
    signed char ra_emsi_session;
    char ra_emsi_crtdef[41];
    char ra_emsi_protocols[41];
    char ra_emsi_capabilities[41];
    char ra_emsi_requests[41];
    char ra_emsi_software[41];
    signed char ra_hold_attr1;
    signed char ra_hold_attr2;
    signed char ra_hold_len;

    /* Kit settings, hooks and texts. Start-up sets each to its default
     * (given here); the door sets them after start-up. Texts are the
     * door's: the kit keeps the pointer, so they must stay valid. */
    signed char od_status_on;    /* the status line is shown (1) */
    signed char od_okaytopage;   /* the caller may page the sysop (1) */
    int16_t od_pagestartmin;     /* minutes after midnight (480); unused */
    int16_t od_pageendmin;       /* (1320); unused */
    od_hook od_before_exit;      /* called first by od_exit, once, whatever
                                  * ends the call; it may print and must
                                  * not wait for input (no supervisor pass
                                  * runs); kept from before start-up */
    od_hook od_cbefore_chat;     /* before a sysop chat (NULL) */
    od_hook od_cafter_chat;      /* after it (NULL) */
    od_hook od_cbefore_shell;    /* before the sysop's shell (NULL) */
    od_hook od_cafter_shell;     /* after it (NULL) */
    signed char od_extended_info; /* EXITINFO.BBS was read */
    signed char od_ra_info;
    int16_t od_inactivity;       /* seconds without input that end the call
                                  * (exit code 4), 0 to 1820; 0: no limit (200) */
    signed char od_clear_on_exit; /* od_exit clears the local screen (1) */
    signed char od_user_keyboard_on; /* the caller's keys are taken (1) */
    signed char od_chat_color1;  /* attribute of the sysop in chat (0x0C) */
    signed char od_chat_color2;  /* attribute of the caller in chat (0x0F) */
    signed char od_list_title_col; /* list colours, unused by the kit */
    signed char od_list_name_col;
    signed char od_list_size_col;
    signed char od_list_comment_col;
    signed char od_list_offline_col;
    signed char od_num_keys;     /* how many of od_hot_key count, 0 to 16 (0) */
    int16_t od_hot_key[16];      /* the door's own keys on the sysop's
                                  * keyboard, BIOS codes (OD_KEY_ below) */
    int16_t od_last_hot;         /* the door's hot key pressed last, 0: none;
                                  * the door clears it when it has acted */
    const char *od_before_shell; /* sent to the caller before the shell */
    const char *od_after_shell;  /* and after it */
    const char *od_help_text;    /* the status line's help row, 80 columns */
    const char *od_before_chat;  /* sent when the sysop breaks in for a chat */
    const char *od_after_chat;   /* and when it ends */
    signed char od_avatar;       /* the caller's terminal takes AVATAR codes */
    unsigned char od_info_type;  /* the drop file read: OD_INFO_ below */
    signed char od_page_len;     /* seconds a page rings (15) */
    unsigned char od_disable;    /* before start-up: OD_DISABLE_ bits below */
    unsigned char od_rbbs_node;  /* before start-up: the node, 1 to 255 (--node);
                                  * 0: the drop file's (a DORINFOn.DEF named,
                                  * DOOR.SYS line 4, DOOR32.SYS line 11), else
                                  * 1. It names the DORINFO file read. */

    /* More about the caller */
    int16_t caller_usernum;
    char caller_callsign[12];
    signed char caller_sex;

    /* The sysop's command keys, BIOS key codes; the door may change them
     * after start-up (defaults in brackets). */
    uint16_t key_hangup;      /* hang up, exit code 2 [Alt+H] */
    uint16_t key_drop2bbs;    /* back to the board, exit code 5 [Alt+D] */
    uint16_t key_dosshell;    /* the sysop's shell [Alt+J] */
    uint16_t key_chat;        /* chat with the caller [Alt+C] */
    uint16_t key_sysopnext;   /* ra_sysop_next on and off [Alt+N] */
    uint16_t key_lockout;     /* lock out: security 0, exit code 2 [Alt+L] */
    uint16_t key_help;        /* the help row on the status line [F9] */
    uint16_t key_nohelp;      /* the status line back [F1] */
    uint16_t key_keyboardoff; /* od_user_keyboard_on off and on [Alt+K] */
    uint16_t key_moretime;    /* a minute more [Up] */
    uint16_t key_lesstime;    /* a minute less [Down] */

    /* Called inside the supervisor when the sysop presses one of the
     * door's hot keys, with od_last_hot set: it may print, and must not
     * wait for input (the supervisor is busy). NULL: the door looks at
     * od_last_hot itself. Kept from before start-up. */
    od_hook od_hot_key_hook;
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

/* od_disable bits, set before start-up */
enum {
    OD_DISABLE_INFO_FILE = 0x01, /* read no drop file: the door fills
                                  * od_control itself (baud 0: a local call) */
    OD_DISABLE_CARRIER = 0x02,   /* a lost carrier does not end the call */
    OD_DISABLE_TIME = 0x04,      /* the time limit does not end the call */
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

/* The door's name and version ("Guest Book 1.0"), filled by the door
 * before its first kit call; --help and --version show it. */
extern char od_program_name[40];

/* --- Start-up and shut-down --- */

/* Takes the options every door takes off the command line (--line MODE,
 * --console tty|none, --log FILE, --node N, --sysop NAME, --board-name
 * NAME, --caller-name real|handle, -h/--help, -V/--version; the manual
 * page voxtrellan(1) describes
 * them) and gives the first argument left, the drop file's directory,
 * to od_set_info_path (whole, whatever its length). Help, version and
 * a bad option are printed (naming od_program_name) and end the program,
 * status 0, 0 and 2. argv is rearranged in place: argv[1] to argv[n - 1]
 * are the arguments left, argv[n] is NULL; returns n. Call it before any
 * other kit call. */
int od_parse_cmd_line(int argc, char **argv);
/* What od_parse_cmd_line makes of the options it took (the console, the
 * node, the names), for a program that reads its command line with the
 * platform's cmd_parse itself, as the booth does. */
struct cmd_options;
void od_use_options(const struct cmd_options *opt);
/* Before start-up: the drop file's directory, or the drop file itself,
 * of any length below PATH_MAX (a node directory is often longer than
 * od_control.info_path holds). It goes into info_path too when it fits
 * there, else info_path is left empty. A path of PATH_MAX characters or
 * more is not taken: returns -1 (errno ENAMETOOLONG), and start-up then
 * refuses to run (a start-up failure, the log saying why); else 0. NULL or
 * "": none (the current directory). */
int od_set_info_path(const char *path);
/* The whole information path start-up reads (before and after it): the
 * one od_set_info_path took, or od_control.info_path when the door wrote
 * that since; "" when none was given. */
const char *od_info_path(void);
/* Before start-up: which of the caller's names becomes user_name where
 * the drop file holds both: OD_CALLER_REAL (the default: DOOR.SYS line
 * 10, CHAIN.TXT line 3, DOOR32.SYS line 6, as ever) or OD_CALLER_HANDLE
 * (WWIV's DOOR.SYS line 36, CHAIN.TXT line 2, DOOR32.SYS line 7), so that
 * a caller is one voter whichever file the board writes; a file with one
 * name gives that (DORINFOn.DEF carries the handle). The line the name
 * came from and the other go back to the board as read. --caller-name
 * real|handle sets it through od_parse_cmd_line. */
enum { OD_CALLER_REAL = 0, OD_CALLER_HANDLE = 1 };
void od_set_caller_name(int which);
/* Starts the kit (step 2 above); later calls do nothing. */
void od_init(void);
/* Ends the door with exit code errorlevel (0 to 255; boards do not act on
 * it). term_call nonzero hangs up on the caller first. Never returns.
 * Called from inside od_before_exit, it ends the door with its own code
 * without calling the hook again. */
OD_NORETURN void od_exit(int errorlevel, char term_call);

/* The supervisor's pass. Every kit call runs it; a door that computes for
 * long without calling the kit may call it now and then, and what the door
 * printed goes out there and the local screen is drawn. */
void od_kernal(void);
/* Waits ms milliseconds with the supervisor running (at least that long,
 * less than one tick of the clock, about 55 ms, longer), and returns at
 * once when a key is waiting (1) or the sysop pressed one of the door's
 * hot keys (2), else 0 when the time is up. Output goes out and the local
 * screen is drawn first; od_sleep(0) does only that. The door's idle. */
int od_sleep(long ms);

/* --- Output, to the caller and the local screen ---
 * Bytes go as they are: "\r\n" ends a line; a caller with ANSI or
 * AVATAR gets the codes the kit makes for colours and the cursor. */
/* size bytes of buffer (NULs included); local_echo 0 sends to the caller
 * only, leaving the local screen as it was. */
void od_disp(const char *buffer, int size, char local_echo);
void od_disp_str(const char *string);
/* printf's formats; a result longer than 254 characters is cut there. */
void od_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Clears both screens, when the caller's settings allow (user_attribute
 * bit 0x02): the caller gets a form feed, and ESC[2J ESC[H after it when
 * the terminal takes ANSI. */
void od_clr_scr(void);
/* The colour for what follows, an OD_ATTR attribute; a caller without
 * ANSI or AVATAR gets no codes. */
void od_set_attrib(int color);
/* Row 1 to 23, column 1 to 80, on callers with ANSI or AVATAR. */
void od_set_cursor(int row, int col);
/* Clears the line from the cursor to column 79. */
void od_clr_line(void);
/* value sent times times (AVATAR callers get it compressed). */
void od_repeat(unsigned char value, unsigned char times);
/* Shows a text file through the kit's terminal emulator, pausing after each
 * screenful. A name without an extension picks the richest the caller
 * shows: NAME.AVT, NAME.ANS, NAME.ASC (found in any case). Its substitution
 * codes (Ctrl+K with a letter) show the caller's values. Returns 1 when a
 * file was shown, 0 when none could be opened. */
int od_send_file(const char *filename);

/* --- Input, from the caller and the sysop's keyboard alike --- */
/* The next character typed (a byte: '\r' for Enter, '\b' for Backspace,
 * 0x1B for Esc); with wait 0, 0 when none is waiting. Keys are not
 * echoed. */
char od_get_key(int wait);
/* Throws away what was typed ahead. */
void od_clear_keybuffer(void);
/* Reads a line with echo: at most max_len characters, each from minchar to
 * maxchar; Backspace erases, Enter ends. string holds max_len + 1 bytes. */
void od_input_str(char *string, int max_len, unsigned char minchar, unsigned char maxchar);

/* --- The sysop --- */
/* The caller pages the sysop: asks the reason and rings the local screen
 * for od_page_len seconds; returns when the page or the chat is over. */
void od_page(void);

#ifdef __cplusplus
}
#endif

#endif
