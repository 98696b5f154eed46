/* What the kit's three units (od_sys, od_door, od_emu) and the files of
 * each share among themselves and show to the kit's tests and harnesses.
 * Door programs use od_kit.h.
 *
 * The rule every output routine keeps: any output call may run the
 * supervisor (od_disp runs a pass before and after sending), a pass may
 * run the sysop's chat (the chat key), and the chat's hooks and texts
 * print. So an output routine may be entered again, from inside that
 * pass, before what it built has gone out: such a routine keeps what it
 * builds in a buffer of its own call (on the stack), never a static one,
 * and takes nothing it set before the pass as still standing after it (a
 * chat may have changed the colour, the cursor, the screen). */
#ifndef KIT_OD_INTERNAL_H
#define KIT_OD_INTERNAL_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "kit/od_kit.h"
#include "platform/files/safefile.h"

struct srv_conf;
struct srv_board;
struct line_caller;

/* The kit's own names are in a namespace of their own, so that none of
 * them can collide with a door's (a door may well have its own "chat" or
 * "inited"). The kit's files and tests use them unqualified. */
namespace od_kit_internal {

/* The sysop's log names the door by od_program_name (its first word in
 * lower case), the booth's "voxtrellan" as every kit door's own. */
void name_the_log(void);

/* A PC colour number (0-7) as ANSI numbers it, and back: the red and
 * blue bits change places, so one table serves both ways (od_door sends
 * colours, od_emu reads them). */
inline unsigned char pc_ansi_colour(int colour)
{
    static const unsigned char swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return swapped[colour & 0x07];
}

/* --- od_sys: the node socket (od_sys_node.cpp) --- */
/* Starts the socket at the end of start-up. */
void node_socket_start(void);
/* Every supervisor pass: the call's state to the socket, and a chat ended
 * when the last attached sysop has gone. */
void node_socket_pass(void);

/* --- od_door: output --- */
/* What follows the form feed of a screen clear for a caller whose
 * terminal takes ANSI: the whole screen cleared, the cursor home. The
 * terminals of today (xterm and its kin, PuTTY, tmux) ignore the form
 * feed, which only the BBS terminals clear on. */
inline constexpr char ANSI_CLEAR_AFTER_FF[] = "\x1b[2J\x1b[H";

/* --- od_door: the sequences of keys (od_door_keyseq.cpp) --- */
/* What the bytes after a key's ESC wait for. */
enum keyseq_wait {
    KS_AFTER_ESC = 0,     /* '[', 'O', a meta key's character, or ESC again */
    KS_CSI_FIRST,         /* ESC [: '[' (Linux console), a parameter, ... */
    KS_CSI_PARAMS,        /* parameters, intermediates or the final byte */
    KS_CSI_INTERMEDIATES, /* intermediates or the final byte */
    KS_LINUX_FKEY,        /* ESC [ [: the letter of F1-F5 */
    KS_SS3,               /* ESC O: a modifier's digits or the final byte */
};
struct key_seq {
    unsigned char wait;       /* enum keyseq_wait */
    unsigned char meta;       /* an ESC came before this sequence's ESC */
    unsigned char digits;     /* the CSI's parameters hold a digit ... */
    unsigned char not_digits; /* ... and one that is no digit */
};
/* What one byte did to the sequence. */
enum keyseq_step {
    KS_MORE,      /* taken: the sequence goes on */
    KS_WHOLE,     /* taken: it ended the sequence */
    KS_CUT,       /* no part of it: the byte is a key of its own */
    KS_ESC_ALONE, /* the ESC began no sequence: it and the byte are keys */
};
/* A sequence whose ESC has just come. */
void keyseq_start(struct key_seq *k);
enum keyseq_step keyseq_byte(struct key_seq *k, unsigned char b);
/* The bytes stopped coming: 1 when the ESC alone came (the Esc key), 0
 * when a sequence was under way (it is dropped). */
int keyseq_lone_esc(const struct key_seq *k);

/* --- od_door: the unit's state, one record --- */
struct door_state {
    /* The input buffer, 63 usable of 64 slots: head is where the next
     * character goes, tail the next one taken. */
    unsigned char input_buffer[64];
    int b_head, b_tail;
    /* 1 when the last character put into the buffer came from the
     * sysop's keyboard, 0 when from the line. */
    signed char sysop_key;
    /* The attribute last set with od_set_attrib; 0xFF: none yet, the next
     * ANSI colour starts with a reset. */
    int cur_attrib = 0xFF;
};
/* The one instance. */
extern struct door_state io;
/* od_door as at program load: the input buffer empty, no colour sent. */
void od_door_reset(void);

void add_to_buffer(char c);
int get_char(void);
/* Characters the buffer can still take. */
int input_room(void);

/* --- od_sys: drop-file helpers --- */
/* dir joined with name into the file-name buffer, which is returned. The
 * buffer holds any directory shorter than PATH_MAX with any name of up to
 * NAME_MAX characters, so nothing is cut; a join longer than PATH_MAX - 1
 * is refused by the file calls (ENAMETOOLONG). */
char *makepath(const char *dir, const char *name);
/* The name rule: first letter of each word upper case, the rest lower. */
void toname(char *name);
/* Bytes below 0x20 and 0x7F become '?' (a board's file may hold a
 * caller's escapes); clean_name also drops trailing blanks, since a name
 * never ends in one. Both return 1 when they changed the text. */
int clean_text(char *text);
int clean_name(char *name);
/* 1 when the text of at most room bytes is empty or all blanks. */
int name_is_blank(const char *name, size_t room);
/* A decimal number at the start of s: blanks skipped, an optional sign,
 * digits up to the first other character. *low gets it modulo 2^32 (so
 * storing it keeps its low bits whatever its length), *exact its value
 * (saturated far beyond any member's range). 0 when s does not begin with
 * a number. */
int parse_decimal(const char *s, uint32_t *low, int64_t *exact = nullptr);
/* A speed in the 16-bit member: 0 stays 0 (a local call), any other
 * speed stays a remote one, held as at most 65535. */
uint16_t speed_in_range(int64_t speed);
/* Length-prefixed string (Pascal) to zero-terminated and back; size is
 * the room of the destination. */
void pasc2c(char *dest, const unsigned char *pasc, int size);
void c2pasc(unsigned char *pasc, int size, const char *src);
/* A number in a member of 1, 2 or 4 bytes. */
void store_int(void *member, int size, uint32_t value);
uint32_t load_int(const void *member, int size);

/* --- od_sys: the information path the door set (od_sys_infopath.cpp) --- */
/* The path start-up looks in: the door's own od_control.info_path when it
 * wrote that itself, else the whole path od_set_info_path took (empty:
 * none given). */
const char *info_path_in_use(void);
/* 1 when the door gave a path too long for the system (PATH_MAX);
 * start-up then refuses to run. */
int info_path_refused(size_t *length);

/* --- od_sys: the door information files --- */
/* INFO_NO_LINE: DOOR32.SYS names a caller's socket that is not there. */
enum info_result { INFO_READ, INFO_MISSING, INFO_INVALID, INFO_NO_LINE };
/* When ipath names a file rather than a directory, ipath becomes its
 * directory and that file the only one read_info_file tries. */
void split_info_path(void);
/* Finds the text information file in ipath and reads it, setting
 * od_info_type; says whether there was none or it was short, and tells
 * the log why. sysop_name and system_name set before it, which only
 * DORINFOn.DEF gives, stand where the file gives none. */
enum info_result read_info_file(void);
/* Opens the information file at path (safely: no link another user
 * planted, nothing but a regular file) and remembers it as the one the
 * rewrite writes back; NULL with errno when it cannot be used. */
FILE *open_info_file(const char *path);
/* The file opened last, as the log names it (its whole path), in out. */
const char *info_file_name(char *out, size_t room);
/* Why a drop file was not written back (the errno of the platform's
 * write to the file read at start), in words for the log. */
const char *write_back_refusal(int err);
/* Reads the open file f of the given format (DOOR.SYS's form is decided
 * by its first line); 0 when every listed line was there, else the number
 * of the first missing one. *listed gets the number the format lists. */
int read_info_text(FILE *f, unsigned char type, int *listed);
/* DOOR32.SYS's comm type and handle as the line the call uses; 0 (and
 * logged) when its handle is no line the door can use. 1 for the other
 * formats. */
int door32_choose_line(void);
/* Line n (from 1) of the text file as read, without its line end, into
 * out (cut to room); 0 when the file has no such line. Lines past the
 * format's table come from the bytes kept after it. */
int info_line(int n, char *out, size_t room);
/* The names a format carries on lines its table keeps as read: the
 * sysop's, the board's, and the caller's handle, which becomes user_name
 * when the door asked for it (od_set_caller_name). After read_info_text. */
void read_info_names(void);
/* The members as they stand now are what the call began with: a line the
 * rewrite finds its member still holding goes back as read. Start-up
 * calls it last (read_info_text too, for its own callers). */
void info_mark_call_start(void);
/* Rewrites the text information file of od_info_type, for the formats
 * that are written back. */
void write_info_file(void);
/* --- od_sys: the text formats, line by line ---
 * Each format is a table of line rules (od_sys_dropformats.cpp); the
 * reader (od_sys_dropread.cpp) fills the members by them and keeps what
 * the rewrite needs, the writer (od_sys_dropwrite.cpp) writes them back. */
enum {
    INFO_LINE_MAX = 254, /* characters kept of a line; the rest is skipped */
    CARRIED_MAX = 79,    /* characters kept of a carried line */
    CARRIED_SLOTS = 15,  /* carried lines, in storestr */
    LISTED_MAX = 32,     /* lines of the longest table that is written back */
    SNAPSHOT_MAX = 40,   /* bytes of the largest member a line fills */
    TAIL_MAX = 8192,     /* bytes after the listed lines that are kept */
};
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
    K_MINUTES_AS_SECONDS, /* seconds left beside a line of minutes left:
                       * the minutes are read, the line agrees with them */
    K_SEX,            /* one character */
    K_REMOTE,         /* "0" local, "1" remote; ignored on reading */
    K_TRUEFALSE,      /* "FALSE" is 0, anything else 1 */
    K_GRAPHICS_G,     /* 1 when the line begins with G; "G" or "M" */
    K_ANSI_NOT0,      /* 0 when the line begins with '0', else 1 */
    K_ANSI_NOTM,      /* 0 when the line begins with 'M', else 1 */
    K_DOORSYS_COM,    /* COMn: of DOOR.SYS; COM0: for a local call */
    K_DOORSYS_BAUD,   /* speed, 0 when the port is -1 */
    K_DOORSYS_PORT,   /* short DOOR.SYS: first character - '1'; -1 local */
    K_NODE,           /* the node number, 1 to 255, into sys.file_node;
                       * written back as read */
};
struct line_rule {
    unsigned char kind;  /* enum line_kind */
    unsigned char n;     /* characters taken (texts), bytes (numbers) */
    unsigned char room;  /* bytes of the member */
    void *member;        /* what the line fills, nullptr when nothing */
};
struct info_format {
    unsigned char type;  /* OD_INFO_ */
    const struct line_rule *rules;
    int count;
    unsigned char written_back;
};
/* The format of od_info_type type; nullptr for one that is not text. */
const struct info_format *info_format_of(unsigned char type);
/* Bytes of a rule's member kept to see whether the call changed it. */
size_t snapshot_size(const struct line_rule *r);
/* The value of a rule's line as the rewrite puts it (without line end). */
void format_value(const struct line_rule *r, char *out, size_t room);
/* DOOR32.SYS's comm type, handle and emulation: its table reads them here,
 * and they become members and a line mode after the file is read. */
struct door32_values {
    int32_t comm, handle, emulation;
};
/* What reading a text file leaves for its rewrite: nothing of the board's
 * file is lost in it. Each line goes back as the board wrote it, its line
 * end too, while its member holds what the call started with. */
struct info_as_read {
    struct sf_origin origin; /* where the file was read from */
    struct {
        unsigned short raw_at; /* the line as read, without its end, in text */
        char end[3];         /* its end: CR LF, LF, or none (the file's end) */
        unsigned char member[SNAPSHOT_MAX]; /* the member as the call began */
    } line[LISTED_MAX];
    int count;               /* lines of the table read */
    /* The lines as read, one after another, each ended by a NUL: a call
     * touches only as much of it as the board's file holds. */
    char text[LISTED_MAX * (INFO_LINE_MAX + 1)];
    size_t text_len;
    char tail[TAIL_MAX];     /* the bytes after the listed lines */
    size_t tail_len;
    int tail_too_long;       /* more than TAIL_MAX of them: not written back */
    /* The speed as the file gave it. Start-up may run a call the file
     * calls local at a nominal speed; the board still gets its own speed
     * (and its local marks: KB, COM0:, -1) back. */
    uint16_t baud;
};

/* Line i of the table (from 0, below info_read.count) as it was read. */
const char *info_raw(int i);

/* --- od_sys: a door server's call, with no drop file (od_sys_server.cpp) --- */
/* The board a line's caller comes from, by the server file's trust, and
 * the caller's voter name "Name@TAG" in voter (room bytes, at least
 * SRV_TAG_MAX + 3); NULL and *why for the log when the caller is not let
 * in. */
const struct srv_board *server_board_for(const struct srv_conf *conf,
                                         const struct line_caller *c, char *voter, size_t room,
                                         const char **why);
/* A handshake's terminal ("ansi-bbs/38400"): whether it takes ANSI (every
 * type but the plain ones: dumb, ascii, tty, glass, network, unknown), and
 * its speed (38400 when it gives none). */
void server_terminal(const char *terminal, signed char *ansi, uint16_t *baud);
/* Start-up of a call whose line says who calls: the server file, the
 * handshake, the board's trust and a node; the members a drop file would
 * fill. A call that cannot be taken ends here (exit code 0), the caller
 * told in one line and the log in another. */
void server_call_start(void);

/* EXITINFO.BBS beside the text file: when its basic part is there it
 * overrides the text file's values; the extended part is optional. */
void read_exitinfo(void);
/* Puts the members back into the images and writes them over the file in
 * place; a file that has gone is not made again. */
void write_exitinfo(void);

/* --- od_sys: the caller's character set (od_sys_charset.cpp) --- */
/* With --charset auto, asks an ANSI caller's terminal whether it shows
 * UTF-8 and sets the line's character set by the answer; keys typed
 * meanwhile stay in the input buffer. Start-up calls it once the line is
 * open, before anything else is sent. */
void find_charset(void);

/* --- od_sys: supervisor state --- */
/* One pass of the supervisor, as od_kernal makes it but leaving the output
 * gathered: the kit's calls run it before and after every output, which
 * goes out in large writes when the door stops producing. */
void kernal_pass(void);
/* 1 when now is later than mark + offset. The clock does not restart at
 * midnight, and the sum is taken wide so that it cannot wrap. */
int ticks_later(uint32_t now, uint32_t mark, int64_t offset);
/* The tick a loop waiting for input may sleep until (wt_wait): when the
 * next pass has something to do on time alone, at most a second ahead. */
uint32_t kernal_next_due(void);

/* --- od_sys: the unit's state, one record (beside the public control
 * block, od_control) --- */
struct sys_state {
    /* 1 once od_init has run. */
    signed char inited;
    /* The fallback directory of the drop files when info_path is empty
     * (after start-up, the one used), and the directory start-up used. */
    char default_path[PATH_MAX];
    char ipath[PATH_MAX];
    /* The information path as od_set_info_path took it, whole; what it
     * put into od_control.info_path (empty when the path does not fit
     * there), to tell whether the door wrote that member since; and the
     * length of a path refused as too long, 0 when none was. */
    char info_path[PATH_MAX];
    char info_path_shown[sizeof od_control.info_path];
    size_t info_path_too_long;
    /* Lines of the drop file the kit holds no member for (the rewrite puts
     * them back from info_read, whole). */
    char storestr[15][81];
    /* EXITINFO.BBS as read: its basic and its extended part. */
    unsigned char exitinfo[476];
    unsigned char ext_exitinfo[1017];
    int16_t is_sysop, is_cosys;
    /* Where EXITINFO.BBS was read from, for its rewrite. */
    struct sf_origin exitinfo_origin;
    /* What reading the text drop file leaves for its rewrite, and
     * DOOR32.SYS's own values. */
    struct info_as_read info_read;
    struct door32_values door32;
    /* The node number the file read gives, 0 when none. */
    int file_node;
    /* OD_CALLER_HANDLE: the caller's handle becomes user_name where the
     * file holds both names. */
    int caller_name;
    /* The file INFO_DIR named, empty when it named a directory; and 1 when
     * it named a file of a name the kit does not read. */
    char named_file[16];
    int named_unknown;

    /* The supervisor's tick marks: the last input of either side, the
     * caller's last byte from the line, the last minute counted, the last
     * refresh of the status line. */
    uint32_t last_activity;
    uint32_t last_caller_key;
    uint32_t last_minute;
    uint32_t last_statup;
    /* A pass is running, or shut-down is: a pass entered again returns at
     * once. */
    signed char kernal_active;
    /* The line's status as last asked, and the wait and the tick of that
     * asking (line_asked 0: never asked). */
    signed char line_asked;
    unsigned line_st;
    uint32_t line_waits;
    uint32_t line_tick;
    /* The inactivity warning has been given. */
    signed char warned;
    /* od_status_on as the last pass saw it. */
    signed char last_status;
    /* A chat is running. */
    signed char in_chat;
    /* The status line shows the sysop's keys. */
    signed char help_line;
    /* Door hot keys pressed so far this run (od_sleep wakes on a change). */
    unsigned hot_key_count;
    /* Set by every chat; a page that is ringing stops when it sees it. */
    signed char chatted;
    /* od_exit has begun: the sysop's keys are no longer acted on inside
     * the waits of its save and hang-up, and an od_exit from inside the
     * before-exit hook does not call the hook again. */
    signed char exiting;
    /* The sysop's keys are being taken inside a wait (keys_in_wait). */
    signed char keys_in_wait;

    /* The door's text state, put aside while the status line or the shell
     * uses the whole screen (the cursor relative to the window), and its
     * scrolling while a drawing routine holds it off. */
    struct {
        int left, top, right, bottom;
        unsigned char attr;
        int x, y;
    } user_text;
    int user_scrolling;
};
/* The one instance. */
extern struct sys_state sys;
/* od_sys as at program load: the control block, the program name and the
 * record above. The files' own statics (the shell's saved screen and
 * directory, the drop-file reader's place, set afresh by every read,
 * buffers for a file name or a file's image) are always written before
 * they are read, so they need none. */
void od_sys_reset(void);
/* The whole kit, each unit's reset in turn, and the platform below it, as
 * at program load (a test or a fuzz input starts here). */
void od_kit_reset(void);

/* --- od_sys: status line --- */
void store_cursor(void);
void restore_cursor(void);
void status_create(void);
void status_refresh(void);
void status_help(void);

/* --- od_sys: the supervisor's keys inside the platform's other waits
 * (output waiting for room, a save waiting for a lock), registered at
 * start-up --- */
void keys_in_wait(void);

/* --- od_sys: chat, run by the supervisor on the chat key --- */
void chat(void);

/* --- od_emu: the local terminal emulator ---
 * od_emu.cpp takes the bytes of a displayed file and hands each to the
 * ANSI parser (od_emu_ansi.cpp) or the AVATAR decoder (od_emu_avatar.cpp);
 * the decoder's substitution codes are in od_emu_codes.cpp, the area
 * commands both draw in od_emu_draw.cpp. The parsers draw only on the
 * local screen; which bytes go on to the caller is od_emu.cpp's to say. */
void od_emulate(char in_char);
/* od_emulate for each of n bytes in turn, with runs of text drawn and
 * sent in one piece. */
void od_emulate_buf(const char *buf, int n);
/* The emulator as at program load (a session of the test harness starts
 * here). */
void od_emu_reset(void);
/* A displayed file starts outside any sequence and insert mode; the saved
 * cursor stays, as a terminal keeps it. */
void od_emu_start_file(void);

enum {
    EMU_MAX_DIGITS = 3,   /* digits of one ANSI parameter */
    EMU_MAX_PARAMS = 10,  /* ANSI parameters of one sequence */
    EMU_NO_PARAM = 255,   /* an empty ANSI parameter */
    EMU_MAX_PATTERN = 127 /* bytes of an AVATAR repeated pattern */
};
/* What the ANSI parser waits for. */
enum ansi_wait {
    ANSI_GROUND = 0,  /* no sequence: bytes go to the AVATAR decoder */
    ANSI_BRACKET = 1, /* ESC received, waiting for "[" */
    ANSI_PARAMS = 2,  /* inside ESC [: digits, ";" or the final byte */
};
/* What the AVATAR decoder waits for. */
enum avt_wait {
    AVT_GROUND = 0,  /* text or a command introducer */
    AVT_COMMAND = 1, /* Ctrl-V received: the command byte */
    AVT_ARGS = 2,    /* the argument bytes of the command under way */
};
struct emu_ansi {
    unsigned char wait;    /* enum ansi_wait */
    unsigned char ndigits; /* digits of the parameter being read */
    unsigned value;        /* ... and their value */
    unsigned char param[EMU_MAX_PARAMS];
    unsigned char nparams;
};
struct emu_avatar {
    unsigned char wait;   /* enum avt_wait */
    unsigned char insert; /* insert mode */
    unsigned char cmd;    /* the command collecting arguments (od_emu_avatar.cpp) */
    unsigned char want;   /* argument bytes it takes, as far as known yet */
    unsigned char got;    /* ... and has */
    /* The longest: a repeated pattern's length, pattern and count. */
    unsigned char arg[1 + EMU_MAX_PATTERN + 1];
};
struct emu_state {
    struct emu_ansi ansi;
    struct emu_avatar avt;
    unsigned char saved_x = 1, saved_y = 1; /* ESC [ s */
};
/* The one instance. */
extern struct emu_state emu;

/* One byte inside an ANSI sequence (ansi.wait is not ANSI_GROUND). */
void emu_ansi_byte(unsigned char b);
/* Ends the ANSI parameter being read. */
void emu_ansi_end_param(void);
/* A digit or separator inside ESC [ that the parameters have room for:
 * taken, 1; anything else 0 and nothing done. Here in the header so that
 * the emulator's entry takes a run of parameter bytes without a call for
 * each. */
inline int emu_ansi_param(unsigned char b)
{
    struct emu_ansi *a = &emu.ansi;
    if (b >= '0' && b <= '9' && a->ndigits < EMU_MAX_DIGITS) {
        a->ndigits++;
        a->value = a->value * 10 + (unsigned)(b - '0');
        return 1;
    }
    if (b == ';' && a->nparams < EMU_MAX_PARAMS) {
        emu_ansi_end_param();
        return 1;
    }
    return 0;
}
/* One byte for the AVATAR decoder; 1 when it goes on to the caller. */
int emu_avatar_byte(unsigned char b);
/* The text of a Ctrl-F or Ctrl-K substitution code. */
void emu_user_code(unsigned char code);
void emu_system_code(unsigned char code);

/* Drawing beyond single cells (od_emu_draw.cpp). */
/* Insert mode: the cells from the cursor to column 79 move one right. */
void emu_insert_cell(void);
/* The cells right of the cursor move one left, column 80 a space. */
void emu_delete_cell(void);
/* Scrolls the area (screen coordinates) up by n rows, down when n is
 * negative. */
void emu_scroll_area(int n, int x1, int y1, int x2, int y2);
/* attr becomes the current attribute, and the cells from the cursor to
 * lines rows down and cols columns right get ch. */
void emu_clear_area(unsigned char attr, unsigned char ch, int lines, int cols);
/* Fills the rectangle (window coordinates, bytes 0 to 255, cut to the
 * window) with ch in the current attribute; the cursor stays. */
void fill_area(char x1, char y1, char x2, char y2, char ch);

} // namespace od_kit_internal
using namespace od_kit_internal;

#endif
