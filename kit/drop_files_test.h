/* Helpers and fixtures for the kit's tests of the door information files
 * (drop_files_test.cpp, drop_files_write_test.cpp, exitinfo_test.cpp). */
#ifndef KIT_DROP_FILES_TEST_H
#define KIT_DROP_FILES_TEST_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/console/console.h"
#include "platform/files/log_file.h"
#include "platform/log.h"
#include "testing/fixtures.h"
#include "testing/session.h"

/* Starts the kit in the session's directory: -1 when start-up returned,
 * else the exit code it ended the program with. */
inline int start(session &s)
{
    /* run_code hands back an exit as a value, so a test can check a start-up that ends the program
       and still carry on. */
    return s.run_code([] { od_init(); });
}

/* Ends the door in the same session after start has returned -1, and gives back what run_code
   reports. Since od_exit writes the information file back, tests of the written file read it after
   this call. */
inline int finish(session &s, int code = 10, int term_call = 0)
{
    return s.run_code([=] { od_exit(code, (char)term_call); });
}

/* The log goes to a file of the session's own, read back by log_text. */
inline void log_here(session &s)
{
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    /* ASSERT_EQ needs a function returning void, and on failure it leaves this helper only: the
       calling test goes on unless it checks for a fatal failure itself. */
    ASSERT_EQ(0, log_set_file((s.dir + "/door.log").c_str()));
}

inline std::string log_text(session &s)
{
    /* A log that was never created reads as empty text, so a test can expect "nothing logged"
       without checking for the file first. */
    return s.file_exists("door.log") ? s.read_file("door.log") : "";
}

inline std::string text_of(const char *m, size_t room)
{
    /* strnlen stops at the member's size, so a text that fills its array without a terminating
       null is not read past its end. */
    return std::string(m, strnlen(m, room));
}

/* Every data member of the control block and the carried state, one per
 * line, for comparing two readings in one assertion. */
inline std::string members()
{
    std::string out;
/* The member's name becomes the label, so a failed comparison shows which member differs. sizeof
   gives the room only for true arrays; a pointer member must not be listed with T. */
#define T(m) out += #m "=" + text_of(od_control.m, sizeof od_control.m) + "\n"
/* Numbers go through to_string, so character members appear as codes: a caller_sex of 'M' prints
   as 77. */
#define N(m) out += #m "=" + std::to_string(od_control.m) + "\n"
    /* The list is kept by hand. A data member added to the control block has to be added here too,
       or a difference in it goes unnoticed by every comparison. */
    T(info_path); N(port); N(baud);
    T(system_name); T(sysop_name); N(system_calls); T(system_last_caller); T(timelog_start_date);
    for (int i = 0; i < 24; i++)
        out += "hour" + std::to_string(i) + "=" + std::to_string(od_control.timelog_busyperhour[i]) + "\n";
    for (int i = 0; i < 7; i++)
        out += "day" + std::to_string(i) + "=" + std::to_string(od_control.timelog_busyperday[i]) + "\n";
    T(user_name); T(user_location); T(user_password); T(user_dataphone); T(user_homephone);
    T(user_lasttime); T(user_lastdate); N(user_attribute);
    for (int i = 0; i < 4; i++)
        out += "flags" + std::to_string(i) + "=" + std::to_string(od_control.user_flags[i]) + "\n";
    N(user_credit); N(user_pending); N(user_messages); N(user_lastread); N(user_security);
    N(user_numcalls); N(user_uploads); N(user_downloads); N(user_upk); N(user_downk);
    N(user_todayk); N(user_time_used); N(user_screen_length); N(user_last_pwdchange);
    N(user_attrib2);
    N(event_status); T(event_starttime); N(event_errorlevel); N(event_days); N(event_force);
    T(event_last_run);
    N(caller_netmailentered); N(caller_echomailentered); T(caller_logintime);
    T(caller_logindate); N(caller_timelimit); N(caller_loginsec); N(caller_credit);
    N(caller_userrecord); N(caller_readthru); N(caller_numpages); N(caller_downlimit);
    T(caller_timeofcreation); T(caller_logonpassword); N(caller_wantchat); N(caller_ansi);
    N(ra_deducted_time);
    /* Each menu entry is a text in a 9-byte array, so it goes through text_of with that size and
       not through the macros, which take a plain member name. */
    for (int i = 0; i < 50; i++)
        out += "menu" + std::to_string(i) + "=" + text_of(od_control.ra_menustack[i], 9) + "\n";
    N(ra_menustackpointer); T(ra_userhandle); T(ra_comment); T(ra_firstcall);
    for (int i = 0; i < 25; i++)
        out += "combined" + std::to_string(i) + "=" +
               std::to_string(od_control.ra_combinedrecord[i]) + "\n";
    T(ra_birthday); T(ra_subdate); N(ra_screenwidth); N(ra_error_free); N(ra_sysop_next);
    N(ra_emsi_session); T(ra_emsi_crtdef); T(ra_emsi_protocols); T(ra_emsi_capabilities);
    T(ra_emsi_requests); T(ra_emsi_software); N(ra_hold_attr1); N(ra_hold_attr2);
    N(ra_hold_len);
    N(od_extended_info); N(od_ra_info); N(od_avatar); N(od_info_type); N(od_rbbs_node);
    N(caller_usernum); T(caller_callsign); N(caller_sex);
#undef T
#undef N
    /* These two flags and the carried lines live in sys, outside the control block, so the macros
       do not reach them. */
    out += "is_sysop=" + std::to_string(sys.is_sysop) + "\nis_cosys=" +
           std::to_string(sys.is_cosys) + "\n";
    /* All fifteen slots are listed, also for formats that fill fewer, so text left over from an
       earlier reading shows up as a difference. */
    for (int i = 0; i < 15; i++)
        out += "carried" + std::to_string(i) + "=" + text_of(sys.storestr[i], 81) + "\n";
    return out;
}

/* --- Fixtures --- */

inline const std::vector<std::string> dorinfo_lines = {
    "THE SPRINGFIELD BBS", "JOHN", "SYSOPSON", "COM2", "2400 BAUD,N,8,1", " 0",
    "HOMER", "SIMPSON", "SPRINGFIELD, USA", "1", "100", "45",
};

inline const std::vector<std::string> chain_lines = {
    "17", "THE HANDLE", "BART SIMPSON", "EL BARTO", "c5", "M", "c7", "03/04/26", "80", "24",
    "30", "0", "1", "1", "1", "    1799.00", "c17", "c18", "c19", "38400", "2", "c22",
    "PASSWORD", "c24", "c25", "c26", "c27", "c28", "c29", "c30",
};

/* The 32 lines include exactly fifteen fillers, c4 to c27, which fill every carried slot. The
   number of fillers therefore matters when this list is edited. */
inline const std::vector<std::string> sfdoors_lines = {
    "5", "LISA SIMPSON", "SAX", "c4", "19200", "1", "60", "c8", "c9", "TRUE", "20", "3", "4",
    "c14", "c15", "c16", "FALSE", "c18", "c19", "c20", "TRUE", "c22", "c23", "c24", "c25",
    "c26", "c27", "100", "200", "300", "555-1234", "SPRINGFIELD",
};

inline const std::vector<std::string> doorsys_lines = {
    "COM2:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "MARGE SIMPSON",
    "SPRINGFIELD, USA", "555-123-4567", "555-765-4321", "SECRET", "65535", "12", "12/01/26",
    "3600", "60", "GR", "24", "N", "1", "1", "12/31/99", "7", "3", "4", "0",
};

/* DOOR.SYS as WWIV writes it (with LF line ends): "COM1" without a colon,
 * a protocol letter on line 27 where the kit keeps a number, and 52 lines. */
inline const std::vector<std::string> wwiv_doorsys_lines = {
    "COM1", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "MARGE SIMPSON", "SPRINGFIELD",
    "555-123-4567", "555-765-4321", "", "50", "12", "12/01/26", "3600", "60", "GR", "24", "N",
    "", "", "12/31/99", "7", "Z", "4", "0", "0", "0", "", "", "", "", "", "", "", "",
    "00:00", "00:00", "0", "0", "0", "0", "My WWIV BBS", "Sysop Name", "0", "0", "0", "0", "0",
};

inline const std::vector<std::string> callinfo_lines = {
    "NED FLANDERS", "i2", "SPRINGFIELD", "40", "33", "MONO", "DIDDLY", "i8", "i9", "i10",
    "i11", "i12", "i13", "i14", "i15", "i16", "555-0000", "i18", "i19", "i20", "i21", "i22",
    "25", "i24", "i25", "i26", "i27", "i28", "COM3", "i30", "14400",
};

/* The last line, "3", has to be present even though the reading tests compare no member with it:
   without it start-up ends with an error. */
inline const std::vector<std::string> door32_lines = {
    "2", "-1", "38400", "Mystic BBS", "12", "NED FLANDERS", "NEDDY", "50", "90", "1", "3",
};

#endif
