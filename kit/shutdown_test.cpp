// Shut-down: the order of its steps, which file goes back, the line, the
// local screen and the exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "platform/console/console.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/log.h"
#include "platform/console/screen.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/process.h"
#include "testing/script.h"
#include "testing/session.h"

namespace {

int start(session &s)
{
    return s.run_code([] { od_init(); });
}

int finish(session &s, int code, int term_call)
{
    return s.run_code([=] { od_exit(code, (char)term_call); });
}

std::string chain_txt(int minutes)
{
    std::vector<std::string> l(30, "1");
    l[15] = "    " + std::to_string(minutes * 60) + ".00";
    l[19] = "38400";
    return crlf(l);
}

/* What the before-exit hook saw of the other steps. */
struct seen {
    bool called;
    std::string drop_file;
    int deinit, dtr_low;
    int window_bottom;
} hook_saw;
session *hook_session;

void before_exit()
{
    hook_saw.called = true;
    hook_saw.drop_file = hook_session->read_file("DOOR.SYS");
    hook_saw.deinit = line_calls()->deinit;
    hook_saw.dtr_low = line_calls()->dtr_low;
    int l, t, r, b;
    scr_get_window(&l, &t, &r, &b);
    hook_saw.window_bottom = b;
}

/* The program exit releases the line once more, whatever the kit did. */
const int exit_releases = 1;

} // namespace

TEST(Shutdown, BeforeExitHookRunsFirst)
{
    session s;
    s.door_sys("JOHN DOE", true, 45, 2400);
    std::string original = s.read_file("DOOR.SYS");
    ASSERT_EQ(-1, start(s));
    hook_session = &s;
    od_control.od_before_exit = before_exit;
    od_control.caller_timelimit = 30;
    ASSERT_EQ(2, finish(s, 2, 1));

    EXPECT_TRUE(hook_saw.called);
    EXPECT_EQ(original, hook_saw.drop_file);
    EXPECT_EQ(0, hook_saw.deinit);
    EXPECT_EQ(0, hook_saw.dtr_low);
    EXPECT_EQ(23, hook_saw.window_bottom);

    EXPECT_NE(original, s.read_file("DOOR.SYS"));
    EXPECT_EQ(1, line_calls()->dtr_low);
    EXPECT_EQ(1, line_calls()->deinit - exit_releases);
}

TEST(Shutdown, ExitCodeKeepsItsLowEightBits)
{
    struct row {
        int code, want;
    } rows[] = {{10, 10}, {266, 10}, {0, 0}, {255, 255}, {256, 0}, {-1, 255}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        session s;
        EXPECT_EQ(r.want, finish(s, r.code, 0));
    }
}

TEST(Shutdown, LineCallsByCallAndHangUp)
{
    struct row {
        const char *what;
        unsigned speed;
        int term_call;
        int init, dtr_low, deinit;
    } rows[] = {
        {"sysop hang-up at 2400", 2400, 1, 1, 1, 1},
        {"carrier lost", 2400, 0, 1, 0, 1},
        {"local call with hang-up", 0, 1, 0, 0, 0},
        {"local call", 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        forget_program();
        session s;
        if (r.speed == 0)
            s.line = ""; /* a local call: no line named, the sysop at the console */
        s.door_sys("JOHN DOE", true, 45, r.speed);
        const struct line_call_counts was = *line_calls();
        ASSERT_EQ(-1, start(s));
        ASSERT_EQ(4, finish(s, 4, r.term_call));
        const struct line_call_counts *c = line_calls();
        EXPECT_EQ(r.init, c->init - was.init);
        EXPECT_EQ(r.dtr_low, c->dtr_low - was.dtr_low);
        EXPECT_EQ(0, c->dtr_high - was.dtr_high);
        EXPECT_EQ(r.deinit, c->deinit - was.deinit - exit_releases);
    }
}

TEST(Shutdown, LocalScreenGivenBack)
{
    for (int clear : {1, 0}) {
        SCOPED_TRACE(clear);
        forget_program();
        session s;
        s.door_sys("JOHN DOE", false, 45, 0);
        ASSERT_EQ(-1, start(s));
        scr_set_attr(0x1E);
        scr_write("last picture", 12);
        od_control.od_clear_on_exit = (signed char)clear;
        ASSERT_EQ(10, finish(s, 10, 0));
        int l, t, r, b;
        scr_get_window(&l, &t, &r, &b);
        EXPECT_EQ(1, l);
        EXPECT_EQ(1, t);
        EXPECT_EQ(80, r);
        EXPECT_EQ(25, b);
        EXPECT_EQ(0x07, scr_attr());
        if (clear) {
            EXPECT_EQ(std::string(24, '\n'), s.screen_text());
        } else {
            EXPECT_EQ("last picture", s.row(1).substr(0, 12));
            EXPECT_NE(std::string(80, ' '), s.row(24)); /* the status line stays */
        }
    }
}

TEST(Shutdown, ChainTxtGetsTheMinutesLeft)
{
    session s;
    s.write_file("CHAIN.TXT", chain_txt(45));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(45, od_control.caller_timelimit);
    od_control.caller_timelimit -= 10;
    ASSERT_EQ(1, finish(s, 1, 0));
    std::string text = s.read_file("CHAIN.TXT");
    size_t at = 0;
    for (int line = 1; line < 16; line++)
        at = text.find("\r\n", at) + 2;
    EXPECT_EQ("    2100.00\r\n", text.substr(at, 13)) << show_bytes(text);
}

TEST(Shutdown, ExitinfoGoesBackInsteadOfTheTextFile)
{
    session s;
    std::string chain = chain_txt(45);
    s.write_file("CHAIN.TXT", chain);
    std::string exitinfo_bytes(1493, '\0');
    exitinfo_bytes[0] = 0x60; /* 2400 */
    exitinfo_bytes[1] = 0x09;
    s.write_file("EXITINFO.BBS", exitinfo_bytes);
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_EXITINFO_EXT, od_control.od_info_type);
    od_control.caller_timelimit = 7;
    od_control.user_security = 0; /* a lock-out */
    ASSERT_EQ(2, finish(s, 2, 1));
    EXPECT_EQ(chain, s.read_file("CHAIN.TXT"));
    std::string after = s.read_file("EXITINFO.BBS");
    ASSERT_EQ(1493u, after.size());
    EXPECT_EQ(7, after[435]);
    EXPECT_EQ(0, after[436]);
}

TEST(Shutdown, VanishedExitinfoIsNotMadeAgain)
{
    session s;
    s.write_file("DORINFO1.DEF", crlf({"B", "S", "O", "COM0", "0", "0", "J", "C", "T", "1", "1",
                                       "30"}));
    s.write_file("exitinfo.bbs", std::string(476, '\0'));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(1, od_control.od_extended_info);
    std::remove((s.dir + "/exitinfo.bbs").c_str());
    ASSERT_EQ(10, finish(s, 10, 0));
    EXPECT_FALSE(s.file_exists("exitinfo.bbs"));
    EXPECT_FALSE(s.file_exists("EXITINFO.BBS"));
}

TEST(Shutdown, NothingWrittenWithoutAFile)
{
    session s;
    s.door_sys();
    std::string door_sys = s.read_file("DOOR.SYS");
    od_control.od_disable = OD_DISABLE_INFO_FILE;
    ASSERT_EQ(-1, start(s));
    ASSERT_EQ(10, finish(s, 10, 0));
    EXPECT_EQ(door_sys, s.read_file("DOOR.SYS"));
}

/* The hook runs once, to its end, whatever happens while it runs: its
 * output makes no supervisor pass that could find the call over and end
 * it again from inside the hook, and an od_exit of its own does not call
 * it anew. */
namespace {

struct exit_hook_run {
    int calls;
    bool ended;        /* it ran past its output */
    int exit_inside;   /* it calls od_exit(exit_inside, 0) itself; 0: not */
} exit_run;

void exit_hook_that_prints()
{
    exit_run.calls++;
    od_disp_str("Saving your votes...\r\n");
    if (exit_run.exit_inside)
        od_exit(exit_run.exit_inside, 0);
    exit_run.ended = true;
}

} // namespace

TEST(Shutdown, BeforeExitHookRunsOnce)
{
    struct row {
        const char *what;
        bool hang_up;     /* the caller hangs up while the door is outside the kit */
        int exit_inside;
        int want_code;
        bool want_ended;
    } rows[] = {
        {"the caller hung up before the door's own od_exit", true, 0, 10, true},
        {"the caller is there", false, 0, 10, true},
        {"the hook ends the call itself", false, 7, 7, false},
        {"the hook ends the call after the caller hung up", true, 7, 7, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session s;
        s.door_sys();
        ASSERT_EQ(-1, start(s));
        exit_run = {0, false, r.exit_inside};
        od_control.od_before_exit = exit_hook_that_prints;
        int code = s.run_code([&] {
            if (r.hang_up)
                line_mem_drop_carrier();
            od_exit(10, 0);
        });
        EXPECT_EQ(r.want_code, code);
        EXPECT_EQ(1, exit_run.calls);
        EXPECT_EQ(r.want_ended, exit_run.ended);
        if (!r.hang_up) {
            EXPECT_NE(std::string::npos, s.output().find("Saving your votes...\r\n"));
        }
    }
}

/* Shut-down runs whatever state the kit is in, even before start-up. */
TEST(Shutdown, BeforeStartUp)
{
    session s;
    bool called = false;
    static bool *flag;
    flag = &called;
    od_control.od_before_exit = [] { *flag = true; };
    EXPECT_EQ(12, finish(s, 12, 1));
    EXPECT_TRUE(called);
    EXPECT_EQ(0, line_calls()->deinit - exit_releases);
    EXPECT_EQ(0, line_calls()->dtr_low);
}

/* A name.tmp left beside the file (even a link to another file) neither
 * stops the rewrite nor gets written through. */
TEST(Shutdown, LeftoverTempFileIsReplaced)
{
    session s;
    s.write_file("CHAIN.TXT", chain_txt(45));
    s.write_file("other", "keep me");
    ASSERT_EQ(0, symlink((s.dir + "/other").c_str(), (s.dir + "/CHAIN.TXT.tmp").c_str()));
    ASSERT_EQ(-1, start(s));
    od_control.caller_timelimit = 5;
    ASSERT_EQ(10, finish(s, 10, 0));
    EXPECT_EQ("keep me", s.read_file("other"));
    EXPECT_NE(std::string::npos, s.read_file("CHAIN.TXT").find("\r\n     300.00\r\n"));
}

/* The rewritten drop file is the board's file still: the name it was
 * found under, its permission bits, and a link stays a link to it. */
TEST(Shutdown, RewrittenDropFileKeepsItsNameBitsAndLink)
{
    struct keep_case {
        const char *name;
        const char *file; /* where the board put the file */
        const char *link; /* a link to it in the node directory, or none */
    };
    const keep_case cases[] = {
        {"OddCase", "Chain.Txt", nullptr},
        {"Link", "shared/CHAIN.TXT", "CHAIN.TXT"},
    };
    for (const keep_case &c : cases) {
        SCOPED_TRACE(c.name);
        forget_program(); /* each case's start-up reads its own file */
        session s;
        s.write_file(c.file, chain_txt(45));
        std::string real = s.dir + "/" + c.file;
        chmod(real.c_str(), 0640);
        if (c.link) {
            ASSERT_EQ(0, symlink(real.c_str(), (s.dir + "/" + c.link).c_str()));
        }
        ASSERT_EQ(-1, start(s));
        od_control.caller_timelimit = 5;
        ASSERT_EQ(1, finish(s, 1, 0));
        EXPECT_NE(std::string::npos, s.read_file(c.file).find("\r\n     300.00\r\n"));
        struct stat st;
        ASSERT_EQ(0, lstat(real.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0640u, st.st_mode & 07777);
        if (c.link) {
            ASSERT_EQ(0, lstat((s.dir + "/" + c.link).c_str(), &st));
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        int entries = 0;
        for (auto &e : std::filesystem::recursive_directory_iterator(s.dir)) {
            (void)e;
            entries++;
        }
        EXPECT_EQ(c.link ? 3 : 1, entries); /* no temporary file left */
    }
}

namespace {

/* A file put under the drop file's name during the call (another user's,
 * or a link to one of the door user's own files) is not what the board
 * wrote: the exit writes back to the very file read at start or to none,
 * and the sysop's log says which was not written. */
TEST(Shutdown, OnlyTheDropFileReadAtStartIsWrittenBack)
{
    struct row {
        const char *name;
        const char *file;
        std::string bytes;
    } rows[] = {
        {"DOOR.SYS", "DOOR.SYS", ""},
        {"EXITINFO.BBS", "EXITINFO.BBS", std::string(1493, '\0')},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        forget_program();
        session s;
        log_reset();
        log_set_stderr(LOG_STDERR_OFF);
        ASSERT_EQ(0, log_set_file((s.dir + "/door.log").c_str()));
        s.door_sys("JOHN DOE", true, 45, 2400);
        if (!r.bytes.empty())
            s.write_file(r.file, r.bytes);
        ASSERT_EQ(-1, start(s));
        s.write_file("private", "the door user's own notes");
        ASSERT_EQ(0, symlink((s.dir + "/private").c_str(), (s.dir + "/swap").c_str()));
        ASSERT_EQ(0, rename((s.dir + "/swap").c_str(), (s.dir + "/" + r.file).c_str()));
        finish(s, 1, 0);
        log_reset();
        EXPECT_EQ("the door user's own notes", s.read_file("private"));
        EXPECT_NE(std::string::npos,
                  s.read_file("door.log")
                      .find("drop file " + s.dir + "/" + r.file +
                            " not written back: another file has taken its name since the door "
                            "read it"))
            << s.read_file("door.log");
    }
}

/* A link another user planted as EXITINFO.BBS in a node directory anyone
 * may write is neither read at start nor written through at exit. */
TEST(Shutdown, ExitinfoPlantedAsALinkIsNotWrittenThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    forget_program();
    session s;
    chmod(s.dir.c_str(), 01777);
    s.door_sys("JOHN DOE", true, 45, 2400);
    std::string victim = s.dir + "/profile";
    s.write_file("profile", std::string(1493, 'p'));
    chmod(victim.c_str(), 0600);
    struct where {
        std::string target, link;
    } w = {victim, s.dir + "/EXITINFO.BBS"};
    ASSERT_EQ(0, run_unprivileged(
                     [](void *arg) {
                         where *link = (where *)arg;
                         return symlink(link->target.c_str(), link->link.c_str()) == 0 ? 0 : 1;
                     },
                     &w));
    ASSERT_EQ(-1, start(s));
    EXPECT_EQ(OD_INFO_DOORSYS, od_control.od_info_type) << "the link was read";
    finish(s, 1, 0);
    EXPECT_EQ(std::string(1493, 'p'), s.read_file("profile"));
}

} // namespace
