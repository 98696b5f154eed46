/* Choosing a question, voting on it, writing in an answer, and the tally. */
#include "door/screens.h"

#include <stdlib.h>

#include "door/booth.h"
#include "door/store.h"
#include "door/tally.h"
#include "kit/od_kit.h"

/* The typed text as a number, as atoi reads it (blanks, a sign, digits up
 * to the first other character; 0 when there are none). */
static int typed_number(const char *text)
{
    return (int)strtol(text, NULL, 10);
}

// Mode 0 stands for questions this caller has not voted on, 1 for those voted on. The range is
// checked first, since two typed digits can give a slot as high as 98.
static int offered(int q, int mode)
{
    return q >= 0 && q < file.num_questions && file.voted[usernum][q] == mode;
}

// Draws the list again until the caller picks a listed question, then returns its slot, counted
// from 0, or -1 to leave. A question keeps its number, slot plus one, when others are left out:
// without slot 0 the list starts at 2.
int choose_topic(int mode)
{
    for (;;) {
        int displayed = 0;
        od_set_attrib(0x0F);
        od_clr_scr();
        od_disp_str("Choose A Topic:\n\r");
        od_set_attrib(0x0A);
        for (int q = 0; q < file.num_questions; q++) {
            if (file.voted[usernum][q] == mode) {
                od_printf("    %d.) %s\n\r", q + 1, file.quest_title[q]);
                displayed = 1;
            }
        }
        if (!displayed)
            od_disp_str("\n\r    No Topics to choose from at this time.\n\r\n\r");
        od_set_attrib(0x0E);
        od_disp_str("Select TOPIC, or [Enter] to return to the MAIN MENU: ");
        od_set_attrib(0x09);
        od_input_str(string, 2, 0x30, 0x39);
        int topic = typed_number(string) - 1;
        // Enter and a typed 0 both read as 0, so both give -1, the way out.
        if (topic == -1 || offered(topic, mode))
            return topic;
    }
}

/* Shows slot topic's question and answers and takes the caller's pick. */
static void ballot(int topic)
{
    od_set_attrib(0x05);
    od_disp_str("\n\r\n\r");
    od_clr_scr();
    od_disp_str(file.quest_text[topic]);
    od_disp_str("\n\r");
    od_set_attrib(0x0F);
    for (int a = 0; a < file.quest_num_ans[topic]; a++)
        od_printf("    %2d.) %s\n\r", a + 1, file.quest_answers[topic][a]);
    od_set_attrib(0x0E);
    od_disp_str("\n\rSelect answer, [O] for Other, or [ENTER] to Skip: ");
    od_set_attrib(0x0F);
    od_input_str(string, 2, 0x20, 0x7E);
    od_set_attrib(0x0C);
    int choice = typed_number(string) - 1;

    // Only the first letter counts here; "o5" reads as number 0 and could not pick an answer.
    if (string[0] == 'O' || string[0] == 'o') {
        if (file.quest_num_ans[topic] >= MAX_ANSWERS) {
            od_disp_str("\n\r\n\rThis question already has the max. answers aloud!\n\r");
            od_disp_str("Press a key to continue...\n\r");
            od_get_key(1);
            return;
        }
        od_disp_str("\n\r\n\rWhat is your [OTHER] answer?\n\r");
        // The new answer is the last one, so its index is the raised count less one: 3 answers
        // become 4 and the vote goes to index 3.
        if (add_answer(topic))
            vote(topic, file.quest_num_ans[topic] - 1);
        return;
    }
    // Other input skips silently: Enter gives -1, "-1" gives -2, and 6 on a five-answer question
    // gives 5, one past the last.
    if (choice >= 0 && choice < file.quest_num_ans[topic])
        vote(topic, choice);
}

// A vote takes the question off the next list; a skipped question is offered again.
void voting_loop(void)
{
    for (;;) {
        int topic = choose_topic(0);
        if (topic == -1)
            return;
        ballot(topic);
    }
}

void results_loop(void)
{
    for (;;) {
        int topic = choose_topic(1);
        if (topic == -1)
            return;
        display_results(topic);
    }
}

// Returns 0 with nothing added when the question is full or the line is empty, else the result of
// booth_add_answer. It overwrites string, so the ballot's pick must be read before the call.
int add_answer(int topic)
{
    if (file.quest_num_ans[topic] >= MAX_ANSWERS)
        return 0;
    od_set_attrib(0x0A);
    od_printf(" %2d> ", file.quest_num_ans[topic] + 1);
    od_set_attrib(0x0F);
    od_input_str(string, 59, 0x20, 0xFE);
    if (string[0] == '\0')
        return 0;
    return booth_add_answer(topic, string);
}

// The vote is recorded first, so that the tally shown counts it.
void vote(int topic, int choice)
{
    booth_vote(usernum, topic, choice);
    display_results(topic);
}

void display_results(int topic)
{
    od_set_attrib(0x0E);
    od_clr_scr();
    od_printf("%s\n\r(Created by: %s)\n\r", file.quest_title[topic], file.quest_by[topic]);
    od_set_attrib(0x0A);
    for (int a = 0; a < file.quest_num_ans[topic]; a++) {
        int count = file.votes[topic][a];
        od_printf("  %-3d  %3d%%   %s\n\r", count, tally_percent(count, file.total_votes[topic]),
                  file.quest_answers[topic][a]);
    }
    od_set_attrib(0x0C);
    od_disp_str("\n\rPress any key to continue...");
    // Holds the tally on the screen, which the next topic list clears.
    od_get_key(1);
    od_disp_str("\n\r\n\r");
}
