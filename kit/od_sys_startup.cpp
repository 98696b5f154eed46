/* od_sys: start-up (od_init) and shut-down (od_exit), the two ends of a
 * call. */
#include "kit/od_kit.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kit/od_charset.h"
#include "kit/od_dropfile.h"
#include "kit/od_node.h"
#include "kit/od_server.h"
#include "kit/od_state.h"
#include "kit/od_status.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/line/line_charset.h"
#include "platform/console/screen.h"
#include "platform/program/dos_program.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/wait_source.h"

static const char info_missing[] = "Critical Error [RideDevev]: Door caller information file missing.\n";
static const char info_invalid[] = "Critical Error [RideDevev]: Invalid door caller information file\n";
static const char fossil_missing[] = "Critical Error [RideDevev]: Fossil driver not installed.\n";

/* Start-up cannot go on: the message and one more line end on standard
 * output, and the program ends with exit code 0. Nothing is written back. */
[[noreturn]] static void start_fail(const char *message)
{
    fputs(message, stdout);
    fputs("\n", stdout);
    fflush(stdout);
    dos_exit(0);
}

static const char nobody_to_type[] =
    "the drop file says this is a local call, but there is no sysop console "
    "(--console tty) and no terminal on standard I/O: nobody could type; "
    "start the door from a terminal with --console tty";

/* The speed a call runs at when the drop file calls it local but it is
 * not (see choose_call_kind). */
enum { NOMINAL_BAUD = 38400 };

/* Local or remote. Only the sysop can make a call local: a drop file
 * that says so (speed 0, COM0) gives a local call only when the sysop
 * asked for the console, it started, and no line was named; otherwise
 * the caller is on the line (standard I/O by default) and the call runs
 * as any other. A board writes what it likes, and the door may be
 * running on the caller's own terminal. A local call with no console and
 * nobody on standard I/O could only wait for the inactivity limit: it
 * ends here instead. */
static void choose_call_kind(void)
{
    int local = od_control.baud == 0 && !line_mode_chosen();
    if (con_begin_call(local) && local)
        return;
    if (od_control.baud != 0)
        return;
    if (!line_mode_chosen() && !line_stdio_is_interactive()) {
        log_msg(LOG_ERR, "%s", nobody_to_type);
        printf("voxtrellan: %s.\n", nobody_to_type);
        fflush(stdout);
        dos_exit(0);
    }
    od_control.baud = NOMINAL_BAUD;
}

/* Members the information file may replace. */
static void defaults_before_file(void)
{
    od_control.od_list_title_col = 0x0F;
    od_control.od_list_name_col = 0x0E;
    od_control.od_list_size_col = 0x0D;
    od_control.od_list_comment_col = 0x03;
    od_control.od_list_offline_col = 0x0C;
    od_control.caller_wantchat = 0;
    od_control.caller_ansi = 0;
    od_control.od_user_keyboard_on = 1;
    od_control.ra_sysop_next = 0;
    od_control.od_avatar = 0;
    od_control.user_attribute = 6;
    od_control.od_page_len = 15;
    od_control.user_screen_length = 23;
    od_control.key_hangup = OD_KEY_ALT_H;
    od_control.key_drop2bbs = OD_KEY_ALT_D;
    od_control.key_dosshell = OD_KEY_ALT_J;
    od_control.key_chat = OD_KEY_ALT_C;
    od_control.key_sysopnext = OD_KEY_ALT_N;
    od_control.key_lockout = OD_KEY_ALT_L;
    od_control.key_help = OD_KEY_F9;
    od_control.key_nohelp = OD_KEY_F1;
    od_control.key_keyboardoff = OD_KEY_ALT_K;
    od_control.key_moretime = OD_KEY_UP;
    od_control.key_lesstime = OD_KEY_DOWN;
}

/* Members that are the kit's whatever the file or the door said. */
static void defaults_after_file(void)
{
    od_control.od_status_on = 1;
    od_control.od_okaytopage = 1;
    od_control.od_pagestartmin = 480;
    od_control.od_pageendmin = 1320;
    od_control.od_cbefore_chat = nullptr;
    od_control.od_cafter_chat = nullptr;
    od_control.od_cbefore_shell = nullptr;
    od_control.od_cafter_shell = nullptr;
    od_control.od_inactivity = 200;
    od_control.od_clear_on_exit = 1;
    od_control.od_chat_color1 = 0x0C;
    od_control.od_chat_color2 = 0x0F;
    od_control.od_num_keys = 0;
    od_control.od_last_hot = 0;
    od_control.od_before_shell = "\n\rPlease wait a moment...\n\r";
    od_control.od_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    od_control.od_help_text =
        "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
    od_control.od_before_chat = "\n\rSysop breaking in for chat...\n\r\n\r";
    od_control.od_after_chat = "\n\rChat mode ended...\n\r\n\r";
}

/* The information directory: the door's information path, else
 * default_path, else the current directory; a path that names a file
 * gives its directory. A path too long for the system is refused whole
 * rather than cut to one that may name another node's directory. */
static void choose_ipath(void)
{
    size_t length;
    if (info_path_refused(&length)) {
        log_msg(LOG_ERR,
                "the door information path given is %zu characters long, more than the %d a "
                "path may have here: refused",
                length, PATH_MAX - 1);
        start_fail(info_missing);
    }
    const char *given = info_path_in_use();
    if (given[0])
        keep_path(KEPT_INFO_DIR, given, PATH_MAX);
    else if (kept_path(KEPT_DEFAULT_DIR)[0])
        keep_path(KEPT_INFO_DIR, kept_path(KEPT_DEFAULT_DIR), PATH_MAX);
    else
        keep_path(KEPT_INFO_DIR, "./", 3);
    split_info_path();
    if (!kept_path(KEPT_DEFAULT_DIR)[0])
        keep_path(KEPT_DEFAULT_DIR, kept_path(KEPT_INFO_DIR), PATH_MAX);
}

/* The line-parameter code of a speed (8 data bits, no parity, 1 stop
 * bit), 0 for a speed without one. */
static unsigned char speed_code(unsigned baud)
{
    static const struct {
        uint16_t baud;
        unsigned char code;
    } codes[] = {
        { 300, 0x43 }, { 600, 0x63 }, { 1200, 0x83 }, { 2400, 0xA3 },
        { 4800, 0xC3 }, { 9600, 0xE3 }, { 19200, 0x03 }, { 38400, 0x23 },
    };
    for (const auto &c : codes)
        if (c.baud == baud)
            return c.code;
    return 0;
}

void od_init(void)
{
    if (sys.inited)
        return;
    sys.inited = 1;
    name_the_log();
    /* A hang-up or a termination request ends the call through the
     * supervisor, as a lost carrier does: the hooks run, the drop file is
     * written back, the exit code is 1. */
    sig_install();

    /* The local screen is the platform's own: no multitasker's shadow
     * screen to look for. */
    defaults_before_file();
    if (od_control.od_disable & OD_DISABLE_INFO_FILE) {
        od_control.od_info_type = OD_INFO_NONE;
    } else if (line_tells_caller()) {
        /* A door server's caller: the line says who calls, and there is
         * no drop file to read or write back. */
        server_call_start();
    } else {
        choose_ipath();
        enum info_result found = read_info_file();
        if (found == INFO_MISSING)
            start_fail(info_missing);
        if (found == INFO_INVALID)
            start_fail(info_invalid);
        if (found == INFO_NO_LINE)
            start_fail(fossil_missing);
    }
    defaults_after_file();
    choose_call_kind();

    uint32_t now = clk_ticks();
    sys.last_activity = now;
    sys.last_minute = now;
    sys.last_statup = now;

    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_set_attr(0x07);
    scr_clear_window();
    scr_set_window(1, 1, SCR_COLS, 23);
    scr_goto(1, 1);
    status_create();

    if (od_control.baud != 0) {
        if (line_init(od_control.port) != LINE_FOSSIL_OK) {
            int err = errno;
            log_msg(LOG_ERR, "the caller's line (--line %s) could not be opened: %s",
                    line_mode(), err ? strerror(err) : "no reason known");
            start_fail(fossil_missing);
        }
        unsigned char code = speed_code(od_control.baud);
        if (code != 0)
            line_set_params(od_control.port, code);
    }
    node_socket_start();
    wt_set_side_keys(keys_in_wait);

    find_charset();
    /* A caller's terminal that takes UTF-8 is a terminal of today, which
     * knows no AVATAR codes, whatever the board recorded. */
    if (line_charset() == LINE_UTF8)
        od_control.od_avatar = 0;
    /* What the door and the supervisor change from here on is what the
     * drop file's rewrite writes in; the rest goes back as read. */
    if (!(od_control.od_disable & OD_DISABLE_INFO_FILE))
        info_mark_call_start();

    od_set_attrib(0x07);
}

/* --- Shut-down --- */

/* Shut-down runs with the supervisor held off, as it is when a pass ends
 * the call: otherwise the hook's output would run a pass, which could find
 * the call over (the caller hung up while the door computed) and end it
 * again from inside the hook, whose remaining work would then never run.
 * An od_exit from inside the hook goes on from here without it. */
void od_exit(int errorlevel, char term_call)
{
    int begun_before = sys.exiting;
    sys.exiting = 1;
    sys.kernal_active = 1;
    if (od_control.od_before_exit && !begun_before)
        od_control.od_before_exit();

    if (od_control.od_extended_info)
        write_exitinfo();
    write_info_file();

    if (od_control.baud != 0) {
        if (term_call)
            line_dtr(od_control.port, 0);
        line_deinit(od_control.port);
    }

    scr_set_window(1, 1, SCR_COLS, SCR_ROWS);
    scr_set_attr(0x07);
    if (od_control.od_clear_on_exit)
        scr_clear_window();

    dos_exit(errorlevel & 0xFF);
}
