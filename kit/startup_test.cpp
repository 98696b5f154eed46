// Start-up: defaults, the choice of information file and directory, the
// timers, the local screen, the line, and the failures, in process (the
// built door as a board starts it: startup_process_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "kit/startup_test.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

// Runs od_init inside a throw-away session and checks what it leaves behind in od_control, sys,
// the kept paths, the local screen and the line's call counters. A test lays drop files in the
// session's directory, sets the fields a door could set beforehand, calls start and compares the
// results. A start that succeeds gives -1 here and a failed one gives 0. Much of that state is
// global to the process, so the tests that loop over a table call forget_program before they make
// each new session, and only then write files and settings.
int start(session &s)
{
    return s.run_code([] { od_init(); });
}

/* A local DORINFOn.DEF naming its board after tag. */
std::string dorinfo(const std::string &tag)
{
    // The speed of 0 is what makes the call local. The tag comes back in od_control.system_name
    // with only its first letter a capital, so "ONE" is read as "One", and a test with several
    // files can tell by it which one was read.
    return dorinfo_text({.board = tag, .sysop_first = "SYS", .sysop_last = "OP", .baud = "0",
                         .user_first = "JOE", .user_last = "CALLER", .location = "TOWN",
                         .security = 10, .minutes = 30});
}

std::string chain_txt()
{
    std::vector<std::string> l(30, "x");
    l[2] = "CHAIN CALLER";
    l[15] = "1800";
    l[19] = "KB";
    return crlf(l);
}

// Five lines with the caller's name first, where the long form has the port. It is stored under
// the same name, DOOR.SYS, so start-up can tell the two forms apart only by what is in them.
std::string short_door_sys()
{
    return crlf({"SHORT CALLER", "0", "0", "30", "G"});
}

std::string callinfo_bbs()
{
    std::vector<std::string> l(31, "x");
    l[0] = "CALLINFO CALLER";
    l[4] = "30";
    l[28] = "COM0";
    l[30] = "0";
    return crlf(l);
}

// Eleven lines, the last of which is the node, here 1.
std::string door32_sys()
{
    return crlf({"0", "0", "0", "BBS", "1", "DOOR32 CALLER", "ALIAS", "10", "30", "1", "1"});
}

// Set by exit_hook and never cleared by it, so a test that looks at it must set it to false before
// the start.
bool saw_exit_hook;
// Serves twice: as a hook whose running can be seen, and as a plain non-null pointer to show which
// callback fields start-up clears and which it keeps.
void exit_hook()
{
    saw_exit_hook = true;
}

} // namespace

// Every field set before the start gets a value that differs from its default, so an equal value
// afterwards proves that start-up wrote it. Fields under "What it honours" are checked the other
// way round: they must come back as they were set.
TEST(Startup, DefaultsBeforeAndAfterTheFile)
{
    session s;
    s.write_file("DORINFO1.DEF", dorinfo("BOARD"));
    /* What a door program might set too early: start-up sets all of it. */
    od_control.od_inactivity = 600;
    od_control.od_status_on = 0;
    od_control.od_clear_on_exit = 0;
    od_control.od_num_keys = 3;
    od_control.od_last_hot = 5;
    od_control.od_cbefore_chat = exit_hook;
    od_control.key_hangup = 1;
    od_control.od_page_len = 99;
    od_control.caller_wantchat = 1;
    od_control.od_avatar = 1;
    od_control.user_attribute = 0;
    /* What it honours. */
    od_control.od_before_exit = exit_hook;
    // The entry in the table survives although od_num_keys, set to 3 above, goes back to 0. After
    // the start the table therefore still holds 0x1234 while the count says it has no keys.
    od_control.od_hot_key[0] = 0x1234;
    ASSERT_EQ(-1, start(s));

    const od_control_block &c = od_control;
    EXPECT_EQ(0x0F, c.od_list_title_col);
    EXPECT_EQ(0x0E, c.od_list_name_col);
    EXPECT_EQ(0x0D, c.od_list_size_col);
    EXPECT_EQ(0x03, c.od_list_comment_col);
    EXPECT_EQ(0x0C, c.od_list_offline_col);
    EXPECT_EQ(0, c.caller_wantchat);
    EXPECT_EQ(1, c.od_user_keyboard_on);
    EXPECT_EQ(0, c.ra_sysop_next);
    EXPECT_EQ(0, c.od_avatar);
    // Was set to 0 above, so the 6 comes from start-up and not from a field that happened to be
    // left alone.
    EXPECT_EQ(6, c.user_attribute);
    EXPECT_EQ(15, c.od_page_len);
    EXPECT_EQ(23, c.user_screen_length);
    // Gathered into an array in the same order as want_keys, so that a mismatch is reported by its
    // index. The two lists must be changed together; key_hangup, set to 1 above, is entry 0.
    const uint16_t keys[11] = {c.key_hangup,  c.key_drop2bbs, c.key_dosshell,   c.key_chat,
                               c.key_sysopnext, c.key_lockout, c.key_help,      c.key_nohelp,
                               c.key_keyboardoff, c.key_moretime, c.key_lesstime};
    const uint16_t want_keys[11] = {KBD_ALT_H, KBD_ALT_D, KBD_ALT_J, KBD_ALT_C,
                                    KBD_ALT_N, KBD_ALT_L, KBD_F9,    KBD_F1,
                                    KBD_ALT_K, KBD_UP,    KBD_DOWN};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(want_keys[i], keys[i]) << "key " << i;

    EXPECT_EQ(1, c.od_status_on);
    EXPECT_EQ(1, c.od_okaytopage);
    EXPECT_EQ(480, c.od_pagestartmin);
    EXPECT_EQ(1320, c.od_pageendmin);
    EXPECT_EQ(nullptr, c.od_cbefore_chat);
    EXPECT_EQ(nullptr, c.od_cafter_chat);
    EXPECT_EQ(nullptr, c.od_cbefore_shell);
    EXPECT_EQ(nullptr, c.od_cafter_shell);
    // The door's 600 is lost here. A door that wants another limit has to set it after od_init, as
    // SecondCallChangesNothing does.
    EXPECT_EQ(200, c.od_inactivity);
    EXPECT_EQ(1, c.od_clear_on_exit);
    EXPECT_EQ(0x0C, c.od_chat_color1);
    EXPECT_EQ(0x0F, c.od_chat_color2);
    EXPECT_EQ(0, c.od_num_keys);
    EXPECT_EQ(0, c.od_last_hot);
    EXPECT_STREQ("\n\rPlease wait a moment...\n\r", c.od_before_shell);
    EXPECT_STREQ("\n\r...Thanks for waiting\n\r\n\r", c.od_after_shell);
    EXPECT_STREQ("\n\rSysop breaking in for chat...\n\r\n\r", c.od_before_chat);
    EXPECT_STREQ("\n\rChat mode ended...\n\r\n\r", c.od_after_chat);
    // The text must fill a screen row exactly: 68 characters of help and 12 blanks make 80. A
    // shorter text would leave cells of the status line showing behind it.
    EXPECT_EQ(80u, strlen(c.od_help_text));
    EXPECT_EQ("  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS" +
                  std::string(12, ' '),
              c.od_help_text);

    // The two settings a door may make before the start are still in place.
    EXPECT_EQ(exit_hook, c.od_before_exit);
    EXPECT_EQ(0x1234, c.od_hot_key[0]);
    EXPECT_EQ(1, sys.inited);
}

// Fields are changed between two calls of od_init in one session. Were the second call to do its
// work again, od_inactivity would fall back to 200, the name would be read from DOOR.SYS once
// more, and the line's init count would reach 2.
TEST(Startup, SecondCallChangesNothing)
{
    session s;
    s.door_sys("JOHN DOE", true, 45, 2400);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(1, line_calls()->init);
    od_control.od_inactivity = 600;
    strcpy(od_control.user_name, "Someone Else");
    ASSERT_EQ(-1, s.run_code([] { od_init(); }));
    EXPECT_EQ(600, od_control.od_inactivity);
    EXPECT_STREQ("Someone Else", od_control.user_name);
    EXPECT_EQ(1, line_calls()->init);
}

// All three timers must start from the session's own start tick, so that none of them counts time
// from before the start.
TEST(Startup, TimersAndLocalScreen)
{
    session s;
    s.write_file("DORINFO1.DEF", dorinfo("BOARD"));
    // Soils the screen with text and a colour first; on a screen that was blank already, the
    // checks below would pass without any clearing.
    scr_set_attr(0x4F);
    scr_write("left over", 9);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(s.start_tick, sys.last_activity);
    EXPECT_EQ(s.start_tick, sys.last_minute);
    EXPECT_EQ(s.start_tick, sys.last_statup);

    int l, t, r, b;
    scr_get_window(&l, &t, &r, &b);
    EXPECT_EQ(1, l);
    EXPECT_EQ(1, t);
    EXPECT_EQ(80, r);
    EXPECT_EQ(23, b);
    EXPECT_EQ(1, scr_where_x());
    EXPECT_EQ(1, scr_where_y());
    EXPECT_EQ(0x07, scr_attr());
    // Only the door's window, rows 1 to 23, has to be blank. Row 24 lies outside it and must
    // already hold the status line.
    for (int y = 1; y <= 23; y++) {
        EXPECT_EQ(std::string(80, ' '), s.row(y)) << y;
        EXPECT_EQ(std::string(80, '\x07'), s.attrs(y)) << y;
    }
    EXPECT_NE(std::string(80, ' '), s.row(24)); /* the status line */
}

// Several drop files lie side by side and od_info_type tells which one was taken. A DORINFO file
// wins over all others, even when the node's own is absent: node 3 with only DORINFO1.DEF and
// CHAIN.TXT takes DORINFO1.DEF. File names match in upper and lower case alike.
TEST(Startup, CandidatesInOrder)
{
    struct row {
        const char *what;
        int node;
        std::vector<std::pair<std::string, std::string>> files;
        unsigned type;
    } rows[] = {
        {"DORINFO1 before DOOR.SYS", 0,
         {{"DORINFO1.DEF", dorinfo("B")}, {"DOOR.SYS", door_sys(0)}}, OD_INFO_DORINFO},
        {"CHAIN before the rest", 0,
         {{"CHAIN.TXT", chain_txt()}, {"SFDOORS.DAT", "x"}, {"DOOR.SYS", door_sys(0)},
          {"CALLINFO.BBS", callinfo_bbs()}, {"DOOR32.SYS", door32_sys()}},
         OD_INFO_CHAIN},
        {"DOOR.SYS before CALLINFO", 0,
         {{"door.sys", door_sys(0)}, {"callinfo.bbs", callinfo_bbs()}}, OD_INFO_DOORSYS},
        {"short DOOR.SYS", 0, {{"DOOR.SYS", short_door_sys()}}, OD_INFO_DOORSYS_SHORT},
        {"CALLINFO before DOOR32", 0,
         {{"CALLINFO.BBS", callinfo_bbs()}, {"DOOR32.SYS", door32_sys()}}, OD_INFO_CALLINFO},
        {"DOOR32 last", 0, {{"door32.sys", door32_sys()}}, OD_INFO_DOOR32},
        {"node 3 without DORINFO3 takes DORINFO1", 3,
         {{"DORINFO1.DEF", dorinfo("B")}, {"CHAIN.TXT", chain_txt()}}, OD_INFO_DORINFO},
        {"node 3 with no DORINFO at all", 3, {{"CHAIN.TXT", chain_txt()}}, OD_INFO_CHAIN},
        {"node 3", 3, {{"DORINFO3.DEF", dorinfo("B")}, {"CHAIN.TXT", chain_txt()}},
         OD_INFO_DORINFO},
        {"lower-case dorinfo", 0, {{"dorinfo1.def", dorinfo("B")}}, OD_INFO_DORINFO},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A second od_init in the same program changes nothing, so each row has to begin with the
        // program forgotten, or it would see the result of the row before.
        forget_program();
        session s;
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        od_control.od_rbbs_node = (signed char)r.node;
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.type, od_control.od_info_type);
    }
}

/* The node's DORINFO file under each name boards give it (ENiGMA's 0
 * for node 10, a, b, ... from 11), else DORINFO1.DEF (WWIV's for every
 * node); the node given stands whichever is read. */
TEST(Startup, TheNodeNamesItsDorinfoFile)
{
    // The board's name shows which file was read, want_node what becomes of the node. Letters
    // count from node 11: node 12 is one further, so b, and node 36 is 25 further, so z. Node 37
    // is past the last letter and gets DORINFO1.DEF. Node 10 looks for the digit 0, so a
    // DORINFO10.DEF is passed over. Node 0 stands for none given and ends as 1.
    struct row {
        int node;
        std::vector<std::pair<std::string, std::string>> files;
        int want_node;
        const char *board;
    } rows[] = {
        {0, {{"DORINFO1.DEF", dorinfo("ONE")}, {"DORINFO9.DEF", dorinfo("NINE")}}, 1, "One"},
        {9, {{"DORINFO1.DEF", dorinfo("ONE")}, {"DORINFO9.DEF", dorinfo("NINE")}}, 9, "Nine"},
        {10, {{"DORINFO1.DEF", dorinfo("ONE")}, {"DORINFO0.DEF", dorinfo("TEN")}}, 10, "Ten"},
        {11, {{"DORINFO1.DEF", dorinfo("ONE")}, {"dorinfoa.def", dorinfo("ELEVEN")}}, 11, "Eleven"},
        {12, {{"DORINFOa.DEF", dorinfo("ELEVEN")}, {"DORINFOb.DEF", dorinfo("TWELVE")}}, 12,
         "Twelve"},
        {36, {{"DORINFO1.DEF", dorinfo("ONE")}, {"DORINFOz.DEF", dorinfo("LAST")}}, 36, "Last"},
        {2, {{"dorinfo1.def", dorinfo("WWIV")}, {"chain.txt", chain_txt()}}, 2, "Wwiv"},
        {10, {{"DORINFO1.DEF", dorinfo("ONE")}, {"DORINFO10.DEF", dorinfo("TEN")}}, 10, "One"},
        {37, {{"DORINFO1.DEF", dorinfo("ONE")}}, 37, "One"},
        {255, {{"DORINFO1.DEF", dorinfo("ONE")}}, 255, "One"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.node);
        SCOPED_TRACE(r.board);
        forget_program();
        session s;
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        // Goes through unsigned char so that the row with 255 is stored as 255 and can be compared
        // with want_node below.
        od_control.od_rbbs_node = (unsigned char)r.node;
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.want_node, od_control.od_rbbs_node);
        EXPECT_EQ(OD_INFO_DORINFO, od_control.od_info_type);
        EXPECT_STREQ(r.board, od_control.system_name);
    }
}

/* With no node given, DOOR.SYS (line 4), DOOR32.SYS (line 11) and a
 * DORINFO file named give it; a number no node can have is not taken. */
TEST(Startup, TheDropFileGivesTheNode)
{
    auto doorsys = [](const std::string &node) {
        std::string text = door_sys_text();
        size_t at = text.find("\r\n1\r\n38400");
        return text.replace(at, 3, "\r\n" + node);
    };
    // A given node of 0 means none, and any other wins over the file: with 3 given, a DOOR.SYS
    // that says 7 leaves 3. The file's 200 is taken, but 300 does not fit a byte and must give 1,
    // not the 44 that cutting it to 8 bits would leave. A file saying 0 gives 1 as well.
    struct row {
        const char *what;
        int given;
        std::string info_path, name, text;
        int want;
    } rows[] = {
        {"DOOR.SYS", 0, "", "DOOR.SYS", doorsys("7"), 7},
        {"DOOR.SYS, node given", 3, "", "DOOR.SYS", doorsys("7"), 3},
        {"DOOR.SYS, node 200", 0, "", "DOOR.SYS", doorsys("200"), 200},
        {"DOOR.SYS, node 300", 0, "", "DOOR.SYS", doorsys("300"), 1},
        {"DOOR.SYS, node 0", 0, "", "DOOR.SYS", doorsys("0"), 1},
        {"DOOR32.SYS", 0, "", "door32.sys",
         crlf({"2", "-1", "38400", "Board", "1", "ANN", "ANN", "50", "90", "1", "12"}), 12},
        {"DORINFOb.DEF named", 0, "DORINFOb.DEF", "DORINFOb.DEF", dorinfo("B"), 12},
        {"DORINFOb.DEF named, node given", 5, "DORINFOb.DEF", "DORINFOb.DEF", dorinfo("B"), 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.write_file(r.name, r.text);
        od_control.od_rbbs_node = (unsigned char)r.given;
        // The path may name the drop file itself and not just its directory; the letter in
        // DORINFOb.DEF then yields node 12.
        od_set_info_path(r.info_path.c_str());
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.want, od_control.od_rbbs_node);
    }
}

// Both directories hold a DORINFO1.DEF with a board name of its own, so system_name shows where
// start-up looked. The information path and the default path each fill in for the other when one
// is missing, and with neither both become "./". When both are given, each stays as it is and the
// information path decides where the file is read.
TEST(Startup, InformationDirectory)
{
    struct row {
        const char *info_path, *default_path, *want_ipath, *want_default;
    } rows[] = {
        {"sub", "", "sub", "sub"},
        {"sub/", "", "sub/", "sub/"},
        {"", "", "./", "./"},
        {"", "sub", "sub", "sub"},
        {"sub", "elsewhere", "sub", "elsewhere"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.info_path) + "|" + r.default_path);
        forget_program();
        session s;
        s.write_file("DORINFO1.DEF", dorinfo("HERE"));
        s.write_file("sub/DORINFO1.DEF", dorinfo("SUB"));
        strcpy(od_control.info_path, r.info_path);
        keep_path(KEPT_DEFAULT_DIR, r.default_path, PATH_MAX);
        ASSERT_EQ(-1, start(s));
        EXPECT_STREQ(r.want_ipath, kept_path(KEPT_INFO_DIR));
        EXPECT_STREQ(r.want_default, kept_path(KEPT_DEFAULT_DIR));
        // The expected board follows from the directory wanted, so a row needs no column for it.
        EXPECT_STREQ(std::string(r.want_ipath) == "./" ? "Here" : "Sub", od_control.system_name);
    }
}

// A directory name of 59 letters must serve to find the file and must also arrive whole, with no
// letter cut off, as the default directory.
TEST(Startup, LongInfoPathIsNotCopiedToDefault)
{
    session s;
    std::string dir(59, 'd');
    s.write_file(dir + "/DORINFO1.DEF", dorinfo("DEEP"));
    memcpy(od_control.info_path, dir.data(), 59);
    ASSERT_EQ(-1, start(s));
    EXPECT_STREQ("Deep", od_control.system_name);
    EXPECT_EQ(dir, kept_path(KEPT_DEFAULT_DIR));
}

/* A call the drop file calls local is one only with the sysop at the
 * console and no line named; otherwise the line carries a caller at a
 * nominal 38400. */
TEST(Startup, LocalCallUsesNoLine)
{
    // The drop file is the same local one in every row, so only the console and the line name make
    // the difference. init is also the number of set_params calls expected: the nominal 38400 has
    // a speed code, so an opened line has its speed set once.
    const struct {
        const char *what;
        int console;
        const char *line;
        unsigned baud;
        int init;
    } rows[] = {
        {"console, no line named", CON_MEMORY, "", 0, 0},
        {"console, a line named", CON_MEMORY, "memory", 38400, 1},
        {"no console, a line named", CON_NONE, "memory", 38400, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        s.console = r.console;
        s.line = r.line;
        s.write_file("DORINFO1.DEF", dorinfo("BOARD"));
        ASSERT_EQ(-1, start(s));
        EXPECT_EQ(r.baud, od_control.baud);
        const struct line_call_counts *c = line_calls();
        EXPECT_EQ(r.init, c->init);
        EXPECT_EQ(r.init, c->set_params);
    }
    // With no line named and the driver refusing to start, the call must still succeed. That shows
    // a local call does not merely ignore the line's failure but has no need of the line.
    forget_program();
    session s;
    s.line = "";
    s.write_file("DORINFO1.DEF", dorinfo("BOARD"));
    line_mem_set_fail_init(1); /* no driver at all */
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0, od_control.baud);
}

// The low five bits of every code are 0x03 and the top three count the speeds: 300 has 2 (0x43),
// 9600 has 7 (0xE3), then 19200 and 38400 take the free values 0 (0x03) and 1 (0x23). Speeds
// without a code still open the line, but set_params is not called and the line keeps the speed it
// has.
TEST(Startup, SpeedCodes)
{
    struct row {
        unsigned baud;
        int calls, code;
    } rows[] = {
        {300, 1, 0x43},   {600, 1, 0x63},   {1200, 1, 0x83}, {2400, 1, 0xA3},
        {4800, 1, 0xC3},  {9600, 1, 0xE3},  {19200, 1, 0x03}, {38400, 1, 0x23},
        {14400, 0, 0},    {57600, 0, 0},    {115200, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.baud);
        forget_program();
        session s;
        s.write_file("DOOR.SYS", door_sys(r.baud));
        // A copy of the counts, not the pointer: line_calls gives the live counters, which the
        // start is about to change. The checks then use the difference.
        const struct line_call_counts was = *line_calls();
        ASSERT_EQ(-1, start(s));
        const struct line_call_counts *c = line_calls();
        EXPECT_EQ(1, c->init - was.init);
        EXPECT_EQ(r.calls, c->set_params - was.set_params);
        // last_params says something about this row only if set_params was called in it.
        if (r.calls) {
            EXPECT_EQ(r.code, c->last_params);
        }
        line_deinit(0);
    }
}

// Both files here are ones whose reading would show: the DORINFO1.DEF is too short to be valid and
// would make the start fail, and the EXITINFO.BBS has no zero byte, so fields filled from it would
// not stay 0. The name set by the door must survive, while the ordinary defaults are still
// applied.
TEST(Startup, InfoFileSwitchedOff)
{
    session s;
    s.line = ""; /* a local call: no line named, the sysop at the console */
    s.write_file("DORINFO1.DEF", "not even one line");
    s.write_file("EXITINFO.BBS", std::string(1493, '\x01'));
    od_control.od_disable = OD_DISABLE_INFO_FILE;
    strcpy(od_control.user_name, "Door Set");
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_NONE, od_control.od_info_type);
    EXPECT_STREQ("Door Set", od_control.user_name);
    EXPECT_EQ(0, od_control.od_extended_info);
    EXPECT_EQ(0, od_control.od_ra_info);
    EXPECT_EQ(0, od_control.baud);
    EXPECT_EQ(0, line_calls()->init);
    EXPECT_EQ(200, od_control.od_inactivity);
    EXPECT_EQ(KBD_ALT_H, od_control.key_hangup);
}

// Nearly every line is "1", so if any of them were taken for one of these flags, the flag would be
// set. caller_ansi does become 1, which proves the file was read at all. The time has leading
// blanks and decimals and must not upset the reading.
TEST(Startup, TextFilesNeverSetChatAvatarOrAttribute)
{
    std::vector<std::string> l(30, "1");
    l[15] = "    1800.00";
    l[19] = "KB";
    session s;
    s.write_file("CHAIN.TXT", crlf(l));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(0, od_control.caller_wantchat);
    EXPECT_EQ(0, od_control.od_avatar);
    EXPECT_EQ(6, od_control.user_attribute);
    EXPECT_EQ(1, od_control.caller_ansi);
}

TEST(Startup, FailuresInProcess)
{
    struct row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        int fail_init;
        const char *message;
    } rows[] = {
        {"nothing", {}, 0, "Critical Error [RideDevev]: Door caller information file missing.\n\n"},
        {"only EXITINFO.BBS", {{"EXITINFO.BBS", std::string(1493, '\0')}}, 0,
         "Critical Error [RideDevev]: Door caller information file missing.\n\n"},
        {"first candidate short", {{"CHAIN.TXT", "1\r\n2\r\n"}, {"DOOR.SYS", door_sys(2400)}}, 0,
         "Critical Error [RideDevev]: Invalid door caller information file\n\n"},
        {"no driver", {{"DOOR.SYS", door_sys(2400)}}, 1,
         "Critical Error [RideDevev]: Fossil driver not installed.\n\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        for (const auto &f : r.files)
            s.write_file(f.first, f.second);
        // Taken after the row's files are written and before the start, so any file that start-up
        // creates, changes or deletes shows as a difference.
        std::map<std::string, std::string> before = files_in(s.dir);
        line_mem_set_fail_init(r.fail_init);
        saw_exit_hook = false;
        od_control.od_before_exit = exit_hook;
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s));
        EXPECT_EQ(r.message, testing::internal::GetCapturedStdout());
        EXPECT_FALSE(saw_exit_hook);
        EXPECT_EQ(before, files_in(s.dir));
        // Takes the refusal back so that it does not outlast the row that asked for it.
        line_mem_set_fail_init(0);
    }
}

/* A kit door's log lines carry its own name, the first word of
 * od_program_name, not the booth's. */
TEST(Startup, TheLogIsNamedAfterTheDoor)
{
    const std::pair<const char *, const char *> rows[] = {
        {"Guestbook 2.0", "guestbook"},
        {"VOXTRELLAN 1.1", "voxtrellan"},
        {"", "voxtrellan"},
    };
    // A drop file is left out on purpose: the failing start is what puts a line into the log. The
    // log must be set up before the start, and od_program_name too, as the name is looked for in
    // the line that start writes.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.first);
        forget_program();
        session s;
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file((s.dir + "/door.log").c_str()));
        strcpy(od_program_name, r.first);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s)); /* no drop file: the start fails, and says so in the log */
        testing::internal::GetCapturedStdout();
        std::string log = s.read_file("door.log");
        // The blank before and the bracket after the name make sure the whole name is matched:
        // "Guestbook 2.0" must appear as guestbook, in lower case and without its version.
        EXPECT_NE(std::string::npos, log.find(" " + std::string(r.second) + "[")) << log;
        log_reset();
    }
}

// The window is set and the status line drawn before the line is opened, so a driver that refuses
// leaves both in place. No speed may have been set by then.
TEST(Startup, DriverFailureLeavesTheScreenPrepared)
{
    session s;
    s.door_sys("JOHN DOE", true, 45, 2400);
    line_mem_set_fail_init(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, start(s));
    testing::internal::GetCapturedStdout();
    int l, t, r, b;
    scr_get_window(&l, &t, &r, &b);
    EXPECT_EQ(23, b);
    EXPECT_NE(std::string(80, ' '), s.row(24));
    EXPECT_EQ(0, line_calls()->set_params);
}
