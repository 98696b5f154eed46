/* The voting booth's state and screens. Every screen talks to the caller
 * through the kit and works on the one poll record, file, which the store
 * (door/store.h) loads and saves.
 *
 * What the booth keeps from one screen to the next is in one record,
 * booth; the names below are its members under the names the booth's
 * code has always used. What only one screen's loop needs (the question
 * chosen, the answer picked, the menu key, a listing's index) is that
 * loop's own and passed on as arguments. */
#ifndef DOOR_BOOTH_H
#define DOOR_BOOTH_H

#include "door/changes.h"
#include "door/poll.h"

struct booth_state {
    /* The whole poll as this caller sees it, loaded at start. */
    struct poll_data file;
    /* This call's changes not yet in the poll file (saved as they are
     * made; kept when a save fails, for the next one). */
    struct change_log changes;
    /* The one input buffer every prompt reads into. */
    char string[80];
    /* 1 when the caller is the sysop: the delete entry is shown and
     * honoured. */
    int sysop;
    /* The caller's roster index, fixed for the call. */
    int usernum;
    /* What the load found: 1 a poll (read or made), 0 none and none could
     * be made, -1 one that could not be read. Saves need the first. */
    int poll_at_load;
};
/* The one instance (the program allocates nothing). */
extern struct booth_state booth;

extern struct poll_data &file;
extern struct change_log &changes;
extern char (&string)[80];
extern int &sysop;
extern int &usernum;

/* The booth as at program load: no poll, no caller, no change noted, no
 * bulletins written. */
void booth_reset(void);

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
