/* od_sys: the caller's page (od_page) and the sysop's chat with the
 * caller, which the supervisor runs on the chat key. */
#include "kit/od_chat.h"

#include <string.h>

#include "kit/od_io.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "kit/od_supervisor.h"
#include "platform/clock.h"
#include "platform/program/wait.h"

/* The caller asks the sysop to chat: a reason, then the bell once a
 * second. The sysop answers with the chat key at any time. */
void od_page(void)
{
    char reason[78];
    struct od_control_block *c = &od_control;

    if (!sys.inited)
        od_init();
    od_clr_scr();
    od_set_attrib(c->od_chat_color1);
    if (!c->od_okaytopage) {
        od_disp_str("\n\rI'm afraid the sysop is not available at this time.\n\r");
        od_disp_str("Press any key to continue...\n\r\n\r");
        od_get_key(1);
        return;
    }
    od_disp_str("                          Why would you like to chat?\n\r");
    if (c->caller_ansi) {
        char frame[83];
        od_set_attrib(c->od_chat_color2);
        frame[0] = '[';
        memset(frame + 1, 0xC4, 77);
        memcpy(frame + 78, "]\n\r ", 5);
        od_disp_str(frame);
    } else {
        od_disp_str("[-----------------------------------------------------------------------------]\n\r ");
    }
    od_input_str(reason, 77, 0x20, 0xFE);
    if (reason[0] == '\0')
        return;

    od_set_attrib(c->od_chat_color1);
    od_disp_str("\n\rPaging Sysop for Chat.");
    c->caller_wantchat = 1;
    sys.chatted = 0;
    for (int ring = 0; ring < c->od_page_len; ring++) {
        uint32_t deadline = clk_ticks() + CLK_TICKS_SECOND;
        od_disp_str("\a.");
        if (sys.chatted)
            return;
        /* A second between rings, asleep. Input that wakes the wait early
         * is taken by a pass at once (the wait cannot sleep while it is
         * pending), so a chat the sysop starts then runs here; once it has
         * ended the next ring follows at once and ends the page. */
        for (;;) {
            wt_wait(deadline + 1);
            if (ticks_later(clk_ticks(), deadline, 0))
                break;
            kernal_pass();
            if (sys.chatted)
                break;
        }
    }
    od_disp_str(" No response.\n\r\n\r");
}

/* Shows text at the end of the chat line; keeps the column and the word
 * being typed so that a word cut by the end of the line moves whole to the
 * next one. */
static void chat_char(unsigned char ch, char *word, int *word_len, int *column)
{
    char erase[160];

    erase[0] = (char)ch;
    erase[1] = '\0';
    od_disp_str(erase);
    if (ch == ' ') {
        *word_len = 0;
    } else if (*word_len < 70) {
        word[(*word_len)++] = (char)ch;
    }
    word[*word_len] = '\0';
    if (*column < 75) {
        (*column)++;
        return;
    }
    if (*word_len >= 1 && *word_len <= 69) {
        memset(erase, '\b', (size_t)*word_len);
        memset(erase + *word_len, ' ', (size_t)*word_len);
        erase[2 * *word_len] = '\0';
        od_disp_str(erase);
        od_disp_str("\n\r");
        od_disp_str(word);
        *column = *word_len;
    } else {
        od_disp_str("\n\r");
        *column = 0;
    }
    *word_len = 0;
    word[0] = '\0';
}

/* The sysop's chat with the caller, run by the supervisor on the chat key;
 * ends when in_chat is cleared (the chat key again, or Esc). */
void od_kit_internal::chat(void)
{
    char word[71];
    int word_len = 0;
    int column = 0;
    /* Whose colour is in effect: 1 the sysop's, 0 the caller's. */
    signed char sysop_color;
    struct od_control_block *c = &od_control;

    word[0] = '\0';
    sys.chatted = 1;
    c->caller_wantchat = 0;
    if (c->od_cbefore_chat)
        c->od_cbefore_chat();
    od_set_attrib(c->od_chat_color1);
    if (c->od_before_chat)
        od_disp_str(c->od_before_chat);
    sysop_color = 1;

    while (sys.in_chat) {
        /* The caller's time stands still while the chat lasts. */
        sys.last_minute = clk_ticks();
        unsigned char ch = (unsigned char)od_get_key(0);
        if (io.sysop_key != sysop_color) {
            od_set_attrib(io.sysop_key == 1 ? c->od_chat_color1 : c->od_chat_color2);
            sysop_color = io.sysop_key;
        }
        if (ch >= 0x20 && ch <= 0x7F) {
            chat_char(ch, word, &word_len, &column);
        } else if (ch == '\b') {
            od_disp_str("\b \b");
            if (word_len > 0)
                word[--word_len] = '\0';
            if (column > 0)
                column--;
        } else if (ch == '\r') {
            od_disp_str("\n\r");
            word_len = 0;
            word[0] = '\0';
            column = 0;
        } else if (ch == 0 && sys.in_chat && io.b_head == io.b_tail) {
            /* Nothing typed: sleep until a key or the next pass is due. */
            wt_wait(kernal_next_due());
        }
    }

    od_set_attrib(c->od_chat_color1);
    if (c->od_after_chat)
        od_disp_str(c->od_after_chat);
    if (c->od_cafter_chat)
        c->od_cafter_chat();
}
