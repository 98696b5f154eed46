/* Writing a new question and, for the sysop, deleting one. */
#include "door/screens.h"

#include <stdlib.h>

#include "door/booth.h"
#include "door/store.h"
#include "kit/od_kit.h"

/* Waits for Y, N, y or n (other keys are ignored, nothing is echoed);
 * returns 1 for yes. */
static int yes_or_no(void)
{
    for (;;) {
        int choice = od_get_key(1);
        if (choice == 'Y' || choice == 'y')
            return 1;
        if (choice == 'N' || choice == 'n')
            return 0;
    }
}

// Builds the question in the first slot past the counted ones. Only booth_commit_question makes it
// count, so returning early, or answering no, leaves the poll's list as it was.
void add_question(void)
{
    od_clr_scr();
    // Must come before poll_begin_question, which gives -1 for a full poll, and n is used as an
    // index from there on.
    if (file.num_questions >= MAX_QUESTIONS) {
        od_disp_str("Sorry, Voxtrellan has a limit of 20 questions.\n\r");
        od_disp_str("Press any key to continue...\n\r\n\r");
        od_get_key(1);
        return;
    }
    int n = poll_begin_question(&file, od_control.user_name);

    od_set_attrib(0x0A);
    od_disp_str("\n\r\n\rWhat is the TOPIC of your question?\n\r > ");
    od_set_attrib(0x0E);
    od_input_str(string, 59, 0x20, 0xFE);
    od_set_attrib(0x0A);
    copy_text(file.quest_title[n], TITLE_LEN, string);
    if (string[0] == '\0')
        return;

    od_disp_str("\n\rWhat is your question?\n\r > ");
    od_set_attrib(0x1F);
    od_input_str(string, 59, 0x20, 0xFE);
    od_set_attrib(0x0D);
    copy_text(file.quest_text[n], TITLE_LEN, string);
    if (string[0] == '\0')
        return;

    od_disp_str("\n\rNow, enter some possible answers to your question:\n\r");
    file.quest_num_ans[n] = 0;
    // The loop has no body: add_answer does the asking and returns 0 to stop, after an empty
    // answer or the twentieth.
    while (add_answer(n))
        ;

    od_set_attrib(0x0C);
    od_disp_str("Do you want to save this question? (Y/N) ");
    if (yes_or_no())
        booth_commit_question();
}

void delete_menu(void)
{
    od_clr_scr();
    od_disp_str("Please enter the question number to delete: ");
    od_set_attrib(0x0E);
    od_input_str(string, 2, 0x30, 0x39);
    // Numbers on screen start at 1, so "3" becomes 2. A bare Enter and "0" both become -1, and the
    // range check below turns them away together with numbers past the last question.
    int topic = (int)strtol(string, NULL, 10) - 1;
    od_set_attrib(0x0A);
    if (topic < 0 || topic >= file.num_questions)
        return;

    od_printf("\n\r\n\r Delete: %s\n\r\n\r", file.quest_title[topic]);
    od_set_attrib(0x0C);
    od_disp_str("Are You Serious? (Y/N)\n\r");
    od_set_attrib(0x0E);
    if (yes_or_no())
        delete_question(topic);
}

void delete_question(int topic)
{
    booth_delete(topic);
}
