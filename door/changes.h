/* What one call changed in the poll, kept beside the record.
 *
 * Several nodes of a board run the door at once on one poll file. Each
 * call works on its own record in memory, as loaded at its start; at the
 * save it reads the file as it is then, applies the changes it noted here
 * to that fresh record and writes the result, so that what other nodes
 * stored meanwhile is kept. A change that no longer applies (a vote on a
 * question another node deleted, a question when 20 are there already,
 * a voter when the roster is full, an answer when the question has 20)
 * is left out, and the record stays sound.
 *
 * Questions are found by what they are (topic, text and creator), never
 * by their slot alone, and voters by name, since other nodes may have
 * added or deleted questions and enrolled voters in between.
 */
#ifndef DOOR_CHANGES_H
#define DOOR_CHANGES_H

#include "door/poll.h"

enum {
    CHANGES_MAX = 64 /* a full list is saved at once and starts again */
};

enum change_kind {
    CHANGE_ENROL,    /* name joined the roster */
    CHANGE_VOTE,     /* name voted for an answer of q */
    CHANGE_ANSWER,   /* an answer was appended to q */
    CHANGE_QUESTION, /* q, with its answers, was added */
    CHANGE_DELETE,   /* q was deleted */
};

/* A question by what it is; nth tells apart identical ones (0 the
 * first of them in slot order). */
struct question_key {
    char title[TITLE_LEN];
    char text[TITLE_LEN];
    char by[NAME_LEN];
    int nth;
};

struct poll_change {
    int kind;
    char name[NAME_LEN];         /* enrol, vote: the voter */
    struct question_key q;       /* every kind but enrol */
    int answer;                  /* vote: the answer's place in the caller's record */
    char answer_text[TITLE_LEN]; /* vote: that answer's text; answer: the new one */
    int16_t num_ans;             /* question: its answers when it was added */
    char answers[MAX_ANSWERS][TITLE_LEN];
};

struct change_log {
    int count;
    struct poll_change entry[CHANGES_MAX];
};

/* --- Noting changes made to a record (view) --- */

/* 1 when the list has no room for another change. */
int changes_full(const struct change_log *log);
/* Each notes a change just made to view (deletions: about to be made);
 * nothing is noted when the list is full. */
void changes_note_enrol(struct change_log *log, const char *name);
void changes_note_vote(struct change_log *log, const struct poll_data *view, const char *name,
                       int q, int a);
void changes_note_answer(struct change_log *log, const struct poll_data *view, int q);
void changes_note_question(struct change_log *log, const struct poll_data *view, int q);
void changes_note_delete(struct change_log *log, const struct poll_data *view, int q);

/* Applies the noted changes, in order, to fresh (the poll as it is now);
 * returns how many no longer applied and were left out. */
int poll_merge(struct poll_data *fresh, const struct change_log *log);

#endif
