/* The voting booth's screens: the menu and what each of its entries
 * shows. They work on the booth's state (door/booth.h) and save each
 * change through the store (door/store.h) as it is made. */
#ifndef DOOR_SCREENS_H
#define DOOR_SCREENS_H

/* The menu screen: title box and entries, up to the selection prompt. */
void main_menu(void);

/* Lists the questions whose flag for the caller equals mode (0 to vote,
 * 1 for results) and returns the slot picked, or -1. */
int choose_topic(int mode);
/* Menu V: pick a question, vote or write in an answer, until Enter. */
void voting_loop(void);
/* Menu C: pick a question voted on and see its tally, until Enter. */
void results_loop(void);
/* Reads one answer into slot topic; 1 when one was added. */
int add_answer(int topic);
/* Records the caller's vote for answer choice of slot topic and shows the
 * tally. */
void vote(int topic, int choice);
/* The tally of slot topic; waits for a key. */
void display_results(int topic);

/* Menu A: write a new question and its answers, then confirm it. */
void add_question(void);
/* Menu D (sysop): pick a question by number and confirm its deletion. */
void delete_menu(void);
/* Removes slot topic from the poll. */
void delete_question(int topic);

#endif
