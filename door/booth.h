/* The voting booth's globals and screens. Every screen talks to the caller
 * through the kit and works on the one poll record, file (door/store.h). */
#ifndef DOOR_BOOTH_H
#define DOOR_BOOTH_H

#include "door/store.h"

/* The one input buffer every prompt reads into. */
extern char string[80];
/* 1 when the caller is the sysop: the delete entry is shown and honoured. */
extern int sysop;
/* The key last pressed at the main menu. */
extern int key;
/* The chosen answer (from 0), or the key answering a Y/N question. */
extern int choice;
/* The selected question slot, -1 when none was chosen. */
extern int topic;
/* The caller's roster index, fixed for the call. */
extern int usernum;
/* The loop index the listing routines share. */
extern int counter;

/* The booth as at program load: no poll, no caller, no change noted. */
void booth_reset(void);

/* The menu screen: title box and entries, up to the selection prompt. */
void main_menu(void);

/* Lists the questions whose flag for the caller equals mode (0 to vote,
 * 1 for results) and sets topic to the one picked, or -1. */
void choose_topic(int mode);
/* Menu V: pick a question, vote or write in an answer, until Enter. */
void voting_loop(void);
/* Menu C: pick a question voted on and see its tally, until Enter. */
void results_loop(void);
/* Reads one answer into slot topic; 1 when one was added. */
int add_answer(void);
/* Records the caller's vote for answer choice of slot topic and shows the
 * tally. */
void vote(void);
/* The tally of slot topic; waits for a key. */
void display_results(void);

/* Menu A: write a new question and its answers, then confirm it. */
void add_question(void);
/* Menu D (sysop): pick a question by number and confirm its deletion. */
void delete_menu(void);
/* Removes slot topic from the poll. */
void delete_question(void);

#endif
