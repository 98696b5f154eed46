/* The poll record: every question, answer, count and voter of the booth,
 * held whole in memory and stored byte for byte in the poll file.
 *
 * The operations on the record that the booth's screens perform
 * (enrolling a voter, voting, adding an answer, starting a question,
 * deleting one) are plain functions on a record here, apart from the
 * screens and the file, so that they can be checked on their own. None
 * of them calls the kit or touches a file; the booth's store
 * (door/store.h) loads and saves the record.
 */
#ifndef DOOR_POLL_H
#define DOOR_POLL_H

#include <stddef.h>
#include <stdint.h>

enum {
    MAX_QUESTIONS = 20,
    MAX_ANSWERS = 20,
    MAX_USERS = 200,
    TITLE_LEN = 60, /* topic, question and answer fields */
    NAME_LEN = 36,  /* creator and voter names */
    POLL_SIZE = 39204
};

/* The file's name, in the current directory. */
#define POLL_FILE_NAME "kelvo.dat"
/* The lock file beside it that keeps the saves of several nodes apart. */
#define POLL_LOCK_NAME "kelvo.lck"

/* The on-disk layout: 16-bit little-endian integers, fixed text fields
 * holding NUL-terminated strings, rows stored last index fastest. */
struct poll_data {
    int16_t num_questions;
    char quest_title[MAX_QUESTIONS][TITLE_LEN];
    char quest_by[MAX_QUESTIONS][NAME_LEN];
    char quest_text[MAX_QUESTIONS][TITLE_LEN];
    int16_t quest_num_ans[MAX_QUESTIONS];
    char quest_answers[MAX_QUESTIONS][MAX_ANSWERS][TITLE_LEN];
    int16_t total_votes[MAX_QUESTIONS];
    int16_t votes[MAX_QUESTIONS][MAX_ANSWERS];
    int16_t num_users;
    char user[MAX_USERS][NAME_LEN];
    unsigned char voted[MAX_USERS][MAX_QUESTIONS];
};

/* --- The record on its own --- */

/* Turns the file's bytes (size of them, the rest counting as zero) into a
 * record that is safe to use: counts taken into their limits, every text
 * field terminated within its width. Returns how many counts were out of
 * their limits (0 for a sound file). */
int poll_decode(struct poll_data *p, const unsigned char *bytes, size_t size);
/* The same for a record whose first size bytes were read from the file
 * straight into p (no buffer of the bytes beside it). */
int poll_decode_in_place(struct poll_data *p, size_t size);
/* The record's 39204 bytes as they are stored. */
void poll_encode(const struct poll_data *p, unsigned char *bytes);
/* Counts into their limits and text fields terminated; load does this.
 * Returns how many counts were outside their limits. */
int poll_clamp(struct poll_data *p);

/* The voter's index, or -1 when the name is not enrolled. */
int poll_find_voter(const struct poll_data *p, const char *name);
/* The voter's index, enrolling the name with no votes when it is new;
 * -1 when it is new and the roster is full (nothing changes then). */
int poll_enrol(struct poll_data *p, const char *name);

/* 1 when q names one of the questions counted. */
int poll_slot_in_use(const struct poll_data *p, int q);
/* Records voter u's vote for answer a of slot q. */
void poll_vote(struct poll_data *p, int u, int q, int a);
/* Appends an answer with no votes to slot q; 0 when it has 20 already. */
int poll_add_answer(struct poll_data *p, int q, const char *text);
/* Prepares the first free slot for a new question by creator: no votes,
 * no voter's flag, no answers; returns the slot, or -1 when 20 are in use.
 * The question counts only once poll_commit_question has run. */
int poll_begin_question(struct poll_data *p, const char *creator);
/* Counts the question prepared in the first free slot. */
void poll_commit_question(struct poll_data *p);
/* Removes slot t; the questions after it move up one place with their
 * answers, counts and every voter's flags. */
void poll_delete(struct poll_data *p, int t);

/* Text copy cut to the destination's room, always terminated. */
void copy_text(char *dest, size_t room, const char *src);

#endif
