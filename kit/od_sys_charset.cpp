/* od_sys: the caller's character set found by asking the terminal
 * (--charset auto), at start-up, before the door's first screen.
 *
 * A board that hands over the raw caller says nothing of the terminal's
 * character set. So the kit prints, at the start of the line, a character
 * whose two bytes a UTF-8 terminal shows in one column and a CP437 one in
 * two (0xC3 0xA9: "é", or "├⌐"), asks where the cursor is (ESC[6n),
 * erases what it printed, and takes UTF-8 when the answer
 * (ESC [ row ; column R) says column 2, CP437 for any other answer, for
 * none within a second, and for a caller without ANSI, who is not asked.
 * What the caller types meanwhile stays in the input buffer, in order;
 * only the answer is taken out. */
#include "kit/od_charset.h"

#include <string.h>

#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/line/line_charset.h"
#include "platform/program/wait.h"

/* At the start of the line: the character, then the question. */
static const char probe[] = "\r\xc3\xa9\x1b[6n";
/* Back to the start, the two columns a CP437 terminal used blanked. */
static const char unprobe[] = "\r  \r";

enum { ESC = 0x1B, MAX_DIGITS = 5 };

/* The input buffer's characters, in order, into out (64 bytes); returns
 * how many. The buffer is left empty. */
static int take_buffer(unsigned char *out)
{
    int n = 0;
    while (io.b_head != io.b_tail)
        out[n++] = (unsigned char)get_char();
    return n;
}

static void put_back(const unsigned char *keys, int n)
{
    for (int i = 0; i < n; i++)
        add_to_buffer((char)keys[i]);
}

/* Digits at keys[*at], at most MAX_DIGITS; their value, -1 for none. */
static int number_at(const unsigned char *keys, int n, int *at)
{
    int value = 0, digits = 0;
    while (*at < n && keys[*at] >= '0' && keys[*at] <= '9' && digits < MAX_DIGITS) {
        value = value * 10 + (keys[*at] - '0');
        (*at)++;
        digits++;
    }
    return digits > 0 ? value : -1;
}

/* The first whole answer (ESC [ row ; column R) among the n keys: its
 * column, and the answer taken out of the keys (*n shrinks); 0 when there
 * is none yet. */
static int take_answer(unsigned char *keys, int *n)
{
    for (int i = 0; i < *n; i++) {
        if (keys[i] != ESC || i + 1 >= *n || keys[i + 1] != '[')
            continue;
        int at = i + 2;
        if (number_at(keys, *n, &at) < 0 || at >= *n || keys[at] != ';')
            continue;
        at++;
        int column = number_at(keys, *n, &at);
        if (column < 0 || at >= *n || keys[at] != 'R')
            continue;
        at++;
        memmove(keys + i, keys + at, (size_t)(*n - at));
        *n -= at - i;
        return column > 0 ? column : -1;
    }
    return 0;
}

/* Asks the terminal; the column of its answer, 0 when none came within a
 * second. The keys typed meanwhile stay in the buffer, in order: a caller
 * who fills it before the answer comes gets CP437. */
static int ask_column(void)
{
    od_disp(probe, (int)sizeof probe - 1, 0);
    uint32_t deadline = clk_ticks() + CLK_TICKS_SECOND;
    int column = 0;
    for (;;) {
        kernal_pass();
        unsigned char keys[64];
        int n = take_buffer(keys);
        column = take_answer(keys, &n);
        put_back(keys, n);
        if (column != 0 || ticks_later(clk_ticks(), deadline, 0))
            break;
        uint32_t due = kernal_next_due();
        wt_wait((int32_t)(due - (deadline + 1)) < 0 ? due : deadline + 1);
    }
    od_disp(unprobe, (int)sizeof unprobe - 1, 0);
    return column;
}

void od_kit_internal::find_charset(void)
{
    if (!line_charset_is_auto() || od_control.baud == 0 || !od_control.caller_ansi)
        return;
    if (ask_column() != 2)
        return;
    line_set_charset(LINE_UTF8);
    /* What was typed meanwhile came in as bytes: it is UTF-8 too (a
     * character cut short at the end is finished by the line). */
    unsigned char keys[64 + LCS_HELD_MAX];
    int n = take_buffer(keys);
    n = (int)line_charset_decode(keys, (size_t)n);
    put_back(keys, n);
}
