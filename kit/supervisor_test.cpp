// The supervisor in scripted sessions on the virtual clock: the ways it
// ends a call, its warnings to the tick, the sysop's keys, the door's hot
// keys and the caller's bytes. The DOS shell is in supervisor_shell_test.cpp.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/kernal_steps_test.h"
#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/console/screen.h"
#include "platform/signals.h"
#include "testing/line_memory.h"
#include "testing/session.h"
#include "testing/virtual_clock.h"

namespace {

// These texts are compared byte for byte with what the caller was sent, so they keep the \n\r
// order of the line ends and the blank line after each message.
const char inactivity_warning[] = "Inactivity timeout in 5 seconds...\n\r\n\r";
const char inactivity_end[] = "User sleeping at keyboard, inactivity timeout...\n\r\n\r";
const char time_end[] = "Sorry, you have used up your time for today...\n\r\n\r";

// Builds the message for any count, 0 included: the pass that takes the last minute away still
// sends "only 0 minute(s)" before the end message.
std::string low_time(int minutes)
{
    return "Warning, only " + std::to_string(minutes) + " minute(s) remaining today...\n\r\n\r";
}

// The silence has to be longer than the limit, not equal to it. With no key since tick 0, tick
// 3510 is still quiet, 3511 warns and 3601 ends the call with code 4.
TEST(Supervisor, InactivityWarnsAfter3510TicksAndEndsAfter3600)
{
    session s;
    s.door_sys();
    uint32_t warned_at = 0;
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 100000, [&] {
            // Zero doubles as "not seen yet", so only the first tick with the flag up is kept.
            if (sys.warned && !warned_at)
                warned_at = s.now();
        });
    });
    EXPECT_EQ(4, code);
    EXPECT_EQ(3511u, warned_at);
    EXPECT_EQ(3601u, s.now());
    std::string out = s.output();
    EXPECT_EQ(1, count_of(out, inactivity_warning)) << show_bytes(out);
    size_t end = out.size() - strlen(inactivity_end);
    EXPECT_EQ(inactivity_end, out.substr(end)) << show_bytes(out);
    // Inactivity hangs up on the caller, once; running out of time, tested below, leaves the line
    // up.
    EXPECT_EQ(1, line_calls()->dtr_low);
}

// Here the loop waits for the tick kernal_next_due() names instead of making a pass on every tick,
// and nothing may happen late because of it. The caller's key at 2000 restarts the silence, so the
// warning is due at 5511 and the end at 5601.
TEST(Supervisor, SleepingUntilTheNextDueTickKeepsTheTimingExact)
{
    session s;
    s.door_sys();
    s.caller(2000, "a");
    uint32_t warned_at = 0;
    int passes = 0;
    std::vector<std::pair<uint32_t, int>> minutes;
    int code = s.run_code([&] {
        od_init();
        int last_limit = od_control.caller_timelimit;
        // The loop needs no exit of its own: when a pass ends the call, control leaves the body
        // and run_code returns the exit code. A body that runs to its end gives -1, which other
        // tests use to show that the call survived.
        for (;;) {
            od_kernal();
            passes++;
            if (sys.warned && !warned_at)
                warned_at = s.now();
            if (od_control.caller_timelimit != last_limit) {
                last_limit = od_control.caller_timelimit;
                minutes.push_back({s.now(), last_limit});
            }
            wt_wait(kernal_next_due());
        }
    });
    EXPECT_EQ(4, code);
    EXPECT_EQ(2000u + 3511u, warned_at);
    EXPECT_EQ(2000u + 3601u, s.now());
    // A minute is 1093 ticks. The fifth ends at 5465 and the sixth would end at 6558, after the
    // call is over at 5601, so exactly five changes are seen.
    ASSERT_EQ(5u, minutes.size());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ((uint32_t)(1093 * (i + 1)), minutes[i].first);
    EXPECT_LT(passes, 400); /* about one a second, not one a tick */
}

// The key at 3550 falls between the warning at 3511 and the end due at 3601. It must cancel the
// end and also re-arm the warning, which comes again at 7061, with the end at 7151.
TEST(Supervisor, KeystrokeInWarningPeriodStartsFreshSilence)
{
    session s;
    s.door_sys();
    s.caller(3550, "a");
    std::vector<uint32_t> warnings;
    signed char was = 0;
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 100000, [&] {
            // Records only the change from 0 to set. The second warning shows up here only if the
            // keystroke cleared the flag in between.
            if (sys.warned && !was)
                warnings.push_back(s.now());
            was = sys.warned;
        });
    });
    EXPECT_EQ(4, code);
    EXPECT_EQ((std::vector<uint32_t>{3511, 3550 + 3511}), warnings);
    EXPECT_EQ(3550u + 3601u, s.now());
    EXPECT_EQ(2, count_of(s.output(), inactivity_warning));
}

TEST(Supervisor, SysopKeystrokeCountsAsActivity)
{
    session s;
    s.door_sys();
    s.sysop(1000, kbd_code_for_char('a'));
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 100000);
    });
    EXPECT_EQ(4, code);
    EXPECT_EQ(1000u + 3601u, s.now());
}

// A limit of 0 switches the check off rather than ending the call at once; 20000 ticks is more
// than five times the usual limit.
TEST(Supervisor, InactivityZeroNeverWarnsNorEnds)
{
    session s;
    s.door_sys();
    int code = s.run_code([&] {
        od_init();
        od_control.od_inactivity = 0;
        passes_until(s, 20000);
    });
    EXPECT_EQ(-1, code);
    EXPECT_EQ(0, count_of(s.output(), "Inactivity"));
    EXPECT_EQ(0, count_of(s.output(), "sleeping"));
}

TEST(Supervisor, LowTimeWarningsThenTimeUsedUpInTheSamePass)
{
    session s;
    s.door_sys();
    std::vector<int> limits;
    int code = s.run_code([&] {
        od_init();
        // Four minutes last 4372 ticks, longer than the 3601 after which silence would end the
        // call with code 4, so the inactivity check has to be off.
        od_control.od_inactivity = 0;
        od_control.caller_timelimit = 4;
        // The callback runs only after a pass that returns. The pass that brings the limit to 0
        // ends the call, so 0 never gets into the list although its warning is in the output.
        passes_until(s, 100000, [&] {
            if (limits.empty() || limits.back() != od_control.caller_timelimit)
                limits.push_back(od_control.caller_timelimit);
        });
    });
    EXPECT_EQ(3, code);
    EXPECT_EQ((std::vector<int>{4, 3, 2, 1}), limits); /* 0 ends within its pass */
    EXPECT_EQ(4u * 1093u, s.now());
    std::string out = s.output();
    std::string expected = low_time(3) + low_time(2) + low_time(1) + low_time(0) + time_end;
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(expected, out.substr(out.size() - expected.size())) << show_bytes(out);
    EXPECT_EQ(0, line_calls()->dtr_low);
}

// 5000 ticks hold four whole minutes, yet the one pass after them takes only one, from 60 to 59.
// The next minute is counted from that pass, so 58 comes at 6093 and the skipped minutes are not
// caught up.
TEST(Supervisor, PassDeductsAtMostOneMinuteAndCountsOnFromThere)
{
    session s;
    s.door_sys();
    std::vector<int> limits;
    uint32_t next_at = 0;
    s.run_code([&] {
        od_init();
        od_control.od_inactivity = 0;
        od_control.caller_timelimit = 60;
        clk_advance(5000); /* a long time without a pass, as in a shell */
        od_kernal();
        limits.push_back(od_control.caller_timelimit);
        passes_until(s, 5000 + 1100, [&] {
            if (!next_at && od_control.caller_timelimit == 58)
                next_at = s.now();
        });
    });
    EXPECT_EQ(59, limits[0]);
    EXPECT_EQ(5000u + 1093u, next_at);
}

// The bit stops the warnings and the end, not the counting: three minutes take the limit from 1
// through 0 and -1 to -2, so a negative limit is possible while the bit is set.
TEST(Supervisor, TimeLimitNotEnforcedWithDisableBit)
{
    session s;
    s.door_sys();
    int code = s.run_code([&] {
        od_init();
        od_control.od_inactivity = 0;
        od_control.od_disable |= OD_DISABLE_TIME;
        od_control.caller_timelimit = 1;
        passes_until(s, 3 * 1093 + 1);
    });
    EXPECT_EQ(-1, code);
    EXPECT_EQ(-2, od_control.caller_timelimit);
    EXPECT_EQ(0, count_of(s.output(), "Warning, only"));
    EXPECT_EQ(0, count_of(s.output(), "Sorry"));
}

TEST(Supervisor, CarrierLossEndsWithOneWithoutHangUpOrMessage)
{
    session s;
    s.door_sys();
    s.drop_carrier(50);
    std::string before;
    int code = s.run_code([&] {
        od_init();
        // Keeps the output as it stood after the last pass that returned. If it equals the final
        // output, the pass that ended the call sent nothing.
        passes_until(s, 100000, [&] { before = s.output(); });
    });
    EXPECT_EQ(1, code);
    EXPECT_EQ(50u, s.now());
    EXPECT_EQ(before, s.output());
    EXPECT_EQ(0, line_calls()->dtr_low);
}

TEST(Supervisor, TerminationSignalEndsLikeCarrierLoss)
{
    for (int signo : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        pid_t pid = fork();
        if (pid == 0) {
            /* A fresh kit in a process of its own for each signal. The
             * session ends (its directory goes) before _exit, which runs
             * no destructor. */
            bool ended_so;
            {
                session s;
                s.dorinfo_local(); /* no carrier to lose: the signal alone ends it */
                s.run_code([&] {
                    od_init();
                    // The handler has to be in place before raise(), or the signal's default
                    // action would kill the child and WIFEXITED below would be false.
                    sig_install();
                    passes_until(s, 30);
                    raise(signo);
                    passes_until(s, 100000);
                });
                // The clock must still read 30: the first pass after the signal ends the call,
                // with the same code 1 as a lost carrier.
                ended_so = s.exit_code == 1 && s.now() == 30;
            }
            // Failures recorded in the child do not reach the parent's test run, so the result
            // travels in the exit status.
            _exit(ended_so ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(Supervisor, CarrierNotCheckedWithDisableBit)
{
    session s;
    s.door_sys();
    s.drop_carrier(50);
    int code = s.run_code([&] {
        od_init();
        od_control.od_disable |= OD_DISABLE_CARRIER;
        passes_until(s, 500);
    });
    EXPECT_EQ(-1, code);
}

// Neither the line's status nor its bytes may be asked for in a local call, while the sysop's key
// still goes into the door's input and is marked as the sysop's.
TEST(Supervisor, LocalCallNeverTouchesTheLine)
{
    session s;
    s.dorinfo_local();
    s.sysop(10, kbd_code_for_char('a'));
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 20);
    });
    EXPECT_EQ(-1, code);
    EXPECT_EQ(0, line_calls()->status);
    EXPECT_EQ(0, line_calls()->rx);
    EXPECT_EQ("a", buffered_input());
    EXPECT_EQ(1, io.sysop_key);
}

TEST(Supervisor, CallerBytesAllTakenInOnePass)
{
    session s;
    s.door_sys();
    s.caller(10, "hello");
    std::string seen;
    s.run_code([&] {
        od_init();
        passes_until(s, 9);
        // Only the clock moves here and no pass is made, so the single od_kernal() below has to
        // take all five bytes itself.
        wt_wait(clk_ticks() + 1); /* the bytes arrive */
        od_kernal();
        seen = buffered_input();
    });
    EXPECT_EQ("hello", seen);
    EXPECT_EQ(0, io.sysop_key);
}

// One way for the sysop to end a call: the exit code, how often the line is hung up, and whether
// the caller's security is set to 0.
struct ending_case {
    const char *name;
    uint16_t key;
    int code;
    int hang_up;
    bool locked_out;
};

class SupervisorEnding : public ::testing::TestWithParam<ending_case> {};

TEST_P(SupervisorEnding, SysopKeyEndsTheCall)
{
    const ending_case &c = GetParam();
    session s;
    s.door_sys();
    s.sysop(20, c.key);
    std::string before;
    int code = s.run_code([&] {
        od_init();
        passes_until(s, 100000, [&] { before = s.output(); });
    });
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(20u, s.now());
    EXPECT_EQ(c.hang_up, line_calls()->dtr_low);
    EXPECT_EQ(before, s.output()); /* nothing shown first */
    // Checked both ways: a lock-out must set the security to 0, and the other keys must leave it
    // non-zero. This is all that tells a lock-out from a hang-up here, as both give code 2 and one
    // hang-up.
    EXPECT_EQ(c.locked_out, od_control.user_security == 0);
}

// The last argument names each case after its name field, so these must be unique and made of
// characters that googletest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Keys, SupervisorEnding,
                         ::testing::Values(ending_case{"HangUp", KBD_ALT_H, 2, 1, false},
                                           ending_case{"DropToBoard", KBD_ALT_D, 5, 0, false},
                                           ending_case{"LockOut", KBD_ALT_L, 2, 1, true}),
                         [](const ::testing::TestParamInfo<ending_case> &i) { return i.param.name; });

// The key takes the limit from 1 to 0, and the call ends at tick 20 instead of at the next
// minute's end at 1093.
TEST(Supervisor, LessTimeAtOneMinuteEndsTheCallInTheSamePass)
{
    session s;
    s.door_sys();
    s.sysop(20, KBD_DOWN);
    int code = s.run_code([&] {
        od_init();
        od_control.caller_timelimit = 1;
        passes_until(s, 100000);
    });
    EXPECT_EQ(3, code);
    EXPECT_EQ(20u, s.now());
    std::string out = s.output();
    EXPECT_EQ(time_end, out.substr(out.size() - strlen(time_end)));
}

/* One sysop key at a time, each checked after the pass that took it. */
struct key_step {
    const char *name;
    uint16_t key;
    // May be left empty, as the loop tests it before the call. It runs just ahead of the key's
    // pass, to set up what the key needs.
    std::function<void()> before;
    // Called without a test, so each step must have one; calling an empty std::function throws.
    std::function<void(const session &)> check;
};

// The steps share one session and build on each other: "less time" expects 60 because "more time"
// left 61, and each toggle is undone by the next step. A step added or moved must leave the state
// its successor expects.
TEST(Supervisor, SysopKeysInTableOrderWithTheirConditions)
{
    session s;
    s.door_sys();
    // A command key that has nothing to do, such as more time at the upper limit or help when help
    // is already shown, is not swallowed: the door finds a single zero byte in its input.
    auto zero_queued = [](const session &) { EXPECT_EQ(std::string(1, '\0'), buffered_input()); };
    std::vector<key_step> steps = {
        {"sysop next on", KBD_ALT_N, {},
         [](const session &t) {
             EXPECT_EQ(1, od_control.ra_sysop_next);
             // Rows count from 1 but substr from 0, so this is columns 35 to 38 of the lower
             // status row.
             EXPECT_EQ("[SN]", t.row(25).substr(34, 4));
         }},
        {"sysop next off", KBD_ALT_N, {},
         [](const session &t) {
             EXPECT_EQ(0, od_control.ra_sysop_next);
             EXPECT_EQ("    ", t.row(25).substr(34, 4));
         }},
        {"keyboard off", KBD_ALT_K, {},
         [](const session &t) {
             EXPECT_EQ(0, od_control.od_user_keyboard_on);
             EXPECT_EQ("[Keyboard]", t.row(24).substr(57, 10));
         }},
        {"keyboard on", KBD_ALT_K, {},
         [](const session &t) {
             EXPECT_EQ(1, od_control.od_user_keyboard_on);
             EXPECT_EQ(std::string(10, ' '), t.row(24).substr(57, 10));
         }},
        {"more time", KBD_UP, [] { od_control.caller_timelimit = 60; },
         [](const session &t) {
             EXPECT_EQ(61, od_control.caller_timelimit);
             EXPECT_EQ("61 mins", t.row(25).substr(23, 7));
         }},
        {"less time", KBD_DOWN, {},
         [](const session &t) {
             EXPECT_EQ(60, od_control.caller_timelimit);
             EXPECT_EQ("60 mins", t.row(25).substr(23, 7));
         }},
        {"more time at 1440", KBD_UP, [] { od_control.caller_timelimit = 1440; },
         [&](const session &t) {
             EXPECT_EQ(1440, od_control.caller_timelimit);
             zero_queued(t);
         }},
        {"less time at 0", KBD_DOWN,
         [] {
             od_control.caller_timelimit = 0;
             // Without this bit a limit of 0 would end the call in the next pass, before the key
             // could be checked.
             od_control.od_disable |= OD_DISABLE_TIME;
         },
         [&](const session &t) {
             EXPECT_EQ(0, od_control.caller_timelimit);
             zero_queued(t);
             // Puts enforcement back and gives the caller time again before another pass runs;
             // with the limit still at 0 that pass would end the call.
             od_control.od_disable &= (unsigned char)~OD_DISABLE_TIME;
             od_control.caller_timelimit = 60;
         }},
        {"help", KBD_F9, {},
         [](const session &t) {
             EXPECT_EQ(0, od_control.od_status_on);
             EXPECT_EQ(1, sys.help_line);
             EXPECT_EQ(od_control.od_help_text, t.row(24));
         }},
        {"help again", KBD_F9, {},
         [&](const session &t) {
             EXPECT_EQ(1, sys.help_line);
             zero_queued(t);
         }},
        {"no help", KBD_F1, {},
         [](const session &t) {
             EXPECT_EQ(1, od_control.od_status_on);
             EXPECT_EQ(0, sys.help_line);
             std::string name = od_control.user_name;
             EXPECT_EQ(name, t.row(24).substr(0, name.size()));
         }},
        {"no help again", KBD_F1, {}, zero_queued},
        {"esc outside a chat", KBD_ESC, {},
         [](const session &) { EXPECT_EQ("\x1b", buffered_input()); }},
        {"plain key", kbd_code_for_char('a'), {},
         [](const session &) {
             EXPECT_EQ("a", buffered_input());
             EXPECT_EQ(1, io.sysop_key);
         }},
    };
    // Step i has its key at tick 10 * (i + 1). The fourteen steps are over by tick 141, well
    // before the first minute ends at 1093, so only the keys and the before functions change the
    // time limit.
    for (size_t i = 0; i < steps.size(); i++)
        s.sysop((uint32_t)(10 * (i + 1)), steps[i].key);
    int code = s.run_code([&] {
        od_init();
        od_control.od_inactivity = 0;
        for (size_t i = 0; i < steps.size(); i++) {
            SCOPED_TRACE(steps[i].name);
            // Stops one tick short of the key, so that clearing the input and the step's
            // preparation come after the previous key and before this one. For the first step that
            // is tick 9, with the check at 11.
            passes_until(s, (uint32_t)(10 * (i + 1) - 1));
            // Equal indexes mean an empty buffer; the check then sees only what this step's key
            // put there.
            io.b_head = io.b_tail = 0;
            if (steps[i].before)
                steps[i].before();
            passes_until(s, (uint32_t)(10 * (i + 1)) + 1);
            steps[i].check(s);
        }
    });
    EXPECT_EQ(-1, code);
}

TEST(Supervisor, CallerBytesDroppedWhileKeyboardOff)
{
    session s;
    s.door_sys();
    s.sysop(10, KBD_ALT_K);
    s.caller(20, "lost");
    s.sysop(30, KBD_ALT_K);
    s.caller(40, "kept");
    std::string at_25;
    uint32_t activity_at_25 = 0;
    s.run_code([&] {
        od_init();
        passes_until(s, 25);
        at_25 = buffered_input();
        // last_activity is in ticks of the clock itself, while the script counts from the
        // session's start, hence the subtraction. The sysop's key at 10 counts as activity too, so
        // 20 can only come from the dropped bytes.
        activity_at_25 = sys.last_activity - s.start_tick;
        passes_until(s, 45);
    });
    EXPECT_EQ("", at_25);
    EXPECT_EQ(20u, activity_at_25); /* the dropped bytes still count */
    EXPECT_EQ("kept", buffered_input());
}

/* A caller who never stops sending cannot keep one pass going for ever:
 * with the caller's keyboard off (bytes thrown away, so no room is needed)
 * a pass takes what a line buffer holds and leaves the rest to the next. */
TEST(Supervisor, OnePassTakesAtMostALineBufferOfBytes)
{
    session s;
    s.door_sys();
    s.caller(10, std::string(10000, 'k'));
    s.run_code([&] {
        od_init();
        od_control.od_user_keyboard_on = 0;
        wt_wait(clk_ticks() + 20); /* the bytes arrive */
        // Bytes are counted from here, so anything read earlier does not matter. Of the 10000
        // waiting, two passes take 4096 each and 1808 stay on the line.
        int before = line_calls()->rx;
        od_kernal();
        EXPECT_EQ(4096, line_calls()->rx - before);
        od_kernal();
        EXPECT_EQ(8192, line_calls()->rx - before);
    });
}

/* A paste longer than the input buffer: a pass takes only what the buffer
 * has room for, the rest waits on the line (and wakes no wait while the
 * buffer is full), and every byte is read in order. */
TEST(Supervisor, CallerBytesWaitOnTheLineWhileTheBufferIsFull)
{
    std::string paste;
    // The characters run from '!' to 'z' and start over. None is zero, which the reading loop
    // below takes as "no more input", and none is DEL, which would be turned into a backspace.
    for (int i = 0; i < 200; i++)
        paste += (char)('!' + i % 90);
    session s;
    s.door_sys();
    s.caller(10, paste);
    std::string read;
    s.run_code([&] {
        od_init();
        passes_until(s, 10);
        EXPECT_EQ(paste.substr(0, 63), buffered_input());
        EXPECT_TRUE(line_status(0) & LINE_ST_DATA_READY);
        EXPECT_EQ(0, line_has_buffered_input());
        od_kernal(); /* no room: nothing more is taken */
        EXPECT_EQ(63, (int)buffered_input().size());
        // Taking one byte makes room for one, and that alone makes the waiting bytes count as
        // input again.
        read += (char)get_char();
        EXPECT_EQ(1, line_has_buffered_input());
        // The buffer gives at most 63 bytes, so reading all 200 in this loop shows that
        // od_get_key() also brings in more from the line as room appears.
        for (int c; (c = (unsigned char)od_get_key(0)) != 0;)
            read += (char)c;
    });
    EXPECT_EQ(paste, read);
}

/* Today's terminals send DEL for Backspace: it reaches the door as the
 * backspace key. The sysop's keys are not the caller's and keep theirs. */
TEST(Supervisor, CallersDelIsTheBackspaceKey)
{
    session s;
    s.door_sys();
    s.caller(10, "a\x7f\x7f");
    s.sysop(20, kbd_code_for_char(0x7F));
    std::string seen;
    s.run_code([&] {
        od_init();
        passes_until(s, 25);
        seen = buffered_input();
    });
    EXPECT_EQ("a\b\b\x7f", seen);
}

// Only the first od_num_keys entries count: 'a' stands in the third place and so remains ordinary
// input. ALT_N is listed, but the sysop's command takes it first, so it switches ra_sysop_next and
// leaves od_last_hot alone.
TEST(Supervisor, DoorHotKeysSetLastHotInsteadOfInput)
{
    session s;
    s.door_sys();
    s.sysop(10, KBD_ALT_V); /* a hot key */
    s.sysop(20, kbd_code_for_char('a')); /* beyond od_num_keys */
    s.sysop(30, KBD_ALT_N); /* a hot key too, but the sysop's command wins */
    std::vector<int> last_hot;
    std::string input_at_25;
    s.run_code([&] {
        od_init();
        od_control.od_num_keys = 2;
        od_control.od_hot_key[0] = KBD_ALT_V;
        od_control.od_hot_key[1] = KBD_ALT_N;
        od_control.od_hot_key[2] = kbd_code_for_char('a');
        passes_until(s, 15);
        last_hot.push_back(od_control.od_last_hot);
        // Cleared by the test, so that a value seen at the later stops could only come from a new
        // hot key.
        od_control.od_last_hot = 0;
        passes_until(s, 25);
        last_hot.push_back(od_control.od_last_hot);
        input_at_25 = buffered_input();
        passes_until(s, 35);
        last_hot.push_back(od_control.od_last_hot);
    });
    EXPECT_EQ((std::vector<int>{KBD_ALT_V, 0, 0}), last_hot);
    EXPECT_EQ("a", input_at_25);
    EXPECT_EQ(1, od_control.ra_sysop_next);
}

} // namespace
