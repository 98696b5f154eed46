/* Fuzz target of whole calls: the door runs in-process on the memory line
 * with a virtual clock, and the input is what the caller types and the
 * sysop presses, and when. Whatever arrives, the call ends through one of
 * the door's or the kit's exit codes, and the poll file is left whole.
 *
 * Layout: byte 0 sets the call up: bits 0-1 the information file (0
 * DOOR.SYS for an ANSI caller, 1 DOOR.SYS for a plain one, 2 a local call
 * on DORINFO1.DEF with the sysop at the keyboard, 3 DOOR32.SYS for an
 * AVATAR caller); bit 2 the caller is the sysop (DORINFO1.DEF, remote, so
 * the delete entry is there); bit 3 a welcome screen (QV.AVT, QV.ASC or
 * QV.ANS, the one the caller's terminal is shown); bit 4 no poll file yet
 * (else one with three questions); bit 5 the welcome screen comes from
 * the input. Byte 1 is the caller's minutes; with bit 5, byte 2 is the
 * welcome screen's length and its bytes follow.
 * Then events until the input ends: a delay in ticks, a kind, and what
 * the kind needs: caller bytes (a count and the bytes), a sysop key (one
 * of the kit's command keys and the keys of chat, or any 16-bit code), a
 * character typed by the sysop, or the carrier dropping.
 *
 * The scratch directory is emptied and the kit and door reset before each
 * input. The sysop's shell key runs nothing (no COMSPEC, no SHELL). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "door/door.h"
#include "door/poll.h"
#include "fuzz/harness.h"
#include "platform/console/keyboard.h"
#include "testing/fixtures.h"

/* The sysop's command keys and the keys that matter in chat and input. */
static const uint16_t sysop_keys[] = {
    KBD_ALT_C, /* chat */
    KBD_ALT_H, /* hang up */
    KBD_ALT_D, /* drop to the board */
    KBD_ALT_J, /* shell */
    KBD_ALT_N, /* sysop next */
    KBD_ALT_L, /* lock out */
    KBD_F9,    /* help */
    KBD_F1,    /* help off */
    KBD_ALT_K, /* caller's keyboard off */
    KBD_UP,    /* more time */
    KBD_DOWN,  /* less time */
    KBD_ESC,
    KBD_ENTER,
    KBD_BACKSPACE,
    KBD_SPACE,
};

static std::string dorinfo(bool local, const char *first, const char *last, int minutes)
{
    return dorinfo_text({.board = "FUZZ BOARD", .baud = local ? "0" : "38400",
                         .user_first = first, .user_last = last, .minutes = minutes});
}

static std::string door32(int minutes)
{
    return "2\r\n-1\r\n38400\r\nFuzz BBS\r\n12\r\nFUZZY CALLER\r\nFUZZ\r\n50\r\n" +
           std::to_string(minutes) + "\r\n2\r\n1\r\n";
}

/* Three questions, a few answers and votes. */
static std::string three_questions(void)
{
    auto p = std::make_unique<poll_data>();
    memset(p.get(), 0, sizeof *p);
    const char *titles[] = {"Best editor", "Pizza topping", "Modem speed"};
    for (int t = 0; t < 3; t++) {
        int q = poll_begin_question(p.get(), "Some Author");
        copy_text(p->quest_title[q], TITLE_LEN, titles[t]);
        copy_text(p->quest_text[q], TITLE_LEN, "Which one do you like?");
        for (int a = 0; a <= t; a++)
            poll_add_answer(p.get(), q, a == 0 ? "The first" : "Another");
        poll_commit_question(p.get());
    }
    int u = poll_enrol(p.get(), "Other Voter");
    poll_vote(p.get(), u, 0, 0);
    std::string out(POLL_SIZE, '\0');
    poll_encode(p.get(), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

static const char welcome[] =
    "\x1b[2J\x1b[1;33mWelcome\x1b[0m to the \x16\x01\x1f" "booth\x16\x02, \x06" "A!\r\n"
    "\x19-\x20\r\nPress a key\r\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string poll = three_questions();
    if (size < 2)
        return 0;
    fz_reset();
    fz_clear_dir();
    fz_reader r = {data, size, 0};
    uint8_t setup = fz_byte(&r);
    int minutes = fz_byte(&r);

    int kind = setup & 3;
    if (setup & 4)
        kind = 4;
    std::string info;
    const char *info_name = "DOOR.SYS";
    switch (kind) {
    case 0:
    case 1:
        info = door_sys_text("FUZZY CALLER", kind == 0, minutes);
        break;
    case 2:
        info = dorinfo(true, "SYSOP", "NAME", minutes);
        info_name = "DORINFO1.DEF";
        break;
    case 3:
        info = door32(minutes);
        info_name = "DOOR32.SYS";
        break;
    default:
        info = dorinfo(false, "SYSOP", "NAME", minutes);
        info_name = "DORINFO1.DEF";
        break;
    }
    fz_write_file(info_name, info.data(), info.size());
    const char *welcome_name = kind == 3 ? "QV.AVT" : kind == 1 ? "QV.ASC" : "QV.ANS";
    if (setup & 32) {
        size_t n = fz_byte(&r);
        if (n > fz_left(&r))
            n = fz_left(&r);
        fz_write_file(welcome_name, r.p + r.at, n);
        r.at += n;
    } else if (setup & 8) {
        fz_write_file(welcome_name, welcome, sizeof welcome - 1);
    }
    int had_poll = !(setup & 16);
    if (had_poll)
        fz_write_file(POLL_FILE_NAME, poll.data(), poll.size());

    uint32_t at = 0;
    int dropped = 0;
    while (fz_left(&r) > 0) {
        at += fz_byte(&r);
        uint8_t what = fz_byte(&r);
        switch (what & 7) {
        case 0:
        case 1:
        case 2:
        case 3: {
            size_t n = (what >> 3) + 1;
            if (n > fz_left(&r))
                n = fz_left(&r);
            fz_caller(at, r.p + r.at, n);
            r.at += n;
            break;
        }
        case 4:
            fz_sysop(at, sysop_keys[fz_byte(&r) % (sizeof sysop_keys / sizeof sysop_keys[0])]);
            break;
        case 5:
            fz_sysop(at, fz_u16(&r));
            break;
        case 6:
            fz_sysop(at, kbd_code_for_char(fz_byte(&r)));
            break;
        case 7: /* the caller goes: hangs up, or stops reading */
            if (!dropped && (what & 8))
                fz_stop_reading(at);
            else if (!dropped)
                fz_drop_carrier(at);
            dropped = 1;
            break;
        }
    }

    int code = fz_run([] {
        char prog[] = "voxtrellan";
        char *argv[] = {prog, nullptr};
        door_main(1, argv);
    });
    if (getenv("VOX_FUZZ_TRACE"))
        fprintf(stderr, "exit code %d; the caller got:\n%s\n", code, fz_output().c_str());
    switch (code) {
    case 1:  /* carrier lost */
    case 2:  /* hang-up or lock-out */
    case 3:  /* time used up */
    case 4:  /* inactivity */
    case 5:  /* back to the board */
    case 10: /* the caller left */
    case 12: /* roster full */
        break;
    default:
        fprintf(stderr, "the call ended with %d\n", code);
        abort();
    }
    std::string after = fz_read_file(POLL_FILE_NAME);
    if (had_poll && after.size() != POLL_SIZE) {
        fprintf(stderr, "the poll file is %zu bytes long\n", after.size());
        abort();
    }
    return 0;
}
