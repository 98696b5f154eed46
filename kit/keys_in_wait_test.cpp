// The sysop's keys taken inside a wait in the middle of an output (room on
// the line, a lock): what acts there at once, what waits for the next
// pass in its order, and the keys that end the call wherever they are.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "kit/od_supervisor.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "testing/line_memory.h"
#include "testing/session.h"

namespace {

std::vector<uint16_t> queued_keys()
{
    std::vector<uint16_t> keys;
    while (kbd_hit())
        keys.push_back(kbd_get());
    return keys;
}

} // namespace

TEST(KeysInWait, ThoseThatSendNothingActAndTheRestWaitInOrder)
{
    const uint16_t a = kbd_code_for_char('a');
    const struct {
        const char *name;
        bool in_chat;
        std::vector<uint16_t> keys;
        int minutes;                 /* the caller's time afterwards (60 before) */
        bool keyboard_on;
        bool still_in_chat;
        std::vector<uint16_t> left;  /* for the next pass, in order */
    } cases[] = {
        {"status keys", false, {KBD_UP, KBD_UP, KBD_ALT_K}, 62, false, false, {}},
        {"chat started later", false, {KBD_ALT_C, KBD_UP}, 60, true, false, {KBD_ALT_C, KBD_UP}},
        {"shell later", false, {KBD_DOWN, KBD_ALT_J, KBD_DOWN}, 59, true, false, {KBD_ALT_J, KBD_DOWN}},
        {"typed input later", false, {a, KBD_UP}, 60, true, false, {a, KBD_UP}},
        {"chat key ends the chat", true, {KBD_ALT_C}, 60, true, false, {}},
        {"Esc ends the chat", true, {KBD_UP, KBD_ESC, a}, 61, true, false, {a}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session s;
        s.door_sys();
        std::vector<uint16_t> left;
        int minutes = 0, keyboard_on = 0, in_chat = 0;
        std::string before;
        int code = s.run_code([&] {
            od_init();
            before = s.output();
            sys.in_chat = c.in_chat;
            for (uint16_t k : c.keys)
                kbd_push(k);
            keys_in_wait();
            left = queued_keys();
            minutes = od_control.caller_timelimit;
            keyboard_on = od_control.od_user_keyboard_on;
            in_chat = sys.in_chat;
        });
        EXPECT_EQ(-1, code);
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.minutes, minutes);
        EXPECT_EQ(c.keyboard_on, keyboard_on != 0);
        EXPECT_EQ(c.still_in_chat, in_chat != 0);
        EXPECT_EQ(before, s.output()); /* nothing went to the caller */
    }
}

TEST(KeysInWait, KeysThatEndTheCallActBehindKeysThatWait)
{
    const struct {
        const char *name;
        uint16_t key;
        int code;
        int hang_up;
        bool locked_out;
    } cases[] = {
        {"hang-up", KBD_ALT_H, 2, 1, false},
        {"lock-out", KBD_ALT_L, 2, 1, true},
        {"drop to the board", KBD_ALT_D, 5, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session s;
        s.door_sys();
        int code = s.run_code([&] {
            od_init();
            for (uint16_t k : {(uint16_t)KBD_UP, (uint16_t)KBD_ALT_C, kbd_code_for_char('x'), c.key})
                kbd_push(k);
            keys_in_wait();
        });
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.hang_up, line_calls()->dtr_low);
        EXPECT_EQ(c.locked_out, od_control.user_security == 0);
        EXPECT_EQ(61, od_control.caller_timelimit); /* the key ahead acted first */
    }
}

/* Inside the waits of od_exit's own save and hang-up the keys are left
 * alone: the call is ending already, and must not end twice. */
TEST(KeysInWait, NothingActsOnceTheCallIsEnding)
{
    session s;
    s.door_sys();
    std::vector<uint16_t> left;
    int code = s.run_code([&] {
        od_init();
        sys.exiting = 1;
        kbd_push(KBD_ALT_H);
        kbd_push(KBD_UP);
        keys_in_wait();
        left = queued_keys();
        sys.exiting = 0;
    });
    EXPECT_EQ(-1, code);
    EXPECT_EQ((std::vector<uint16_t>{KBD_ALT_H, KBD_UP}), left);
}
