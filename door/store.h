/* The booth's store: the call's poll record, file, loaded from the poll
 * file at start; the changes the screens make to file, each saved to the
 * poll file as it is made (before the screen that shows it done), under
 * the poll's lock, merged with what other nodes stored meanwhile
 * (door/changes.h); the caller's place in the roster. The record and the
 * changes are members of the booth's state (door/booth.h).
 *
 * The record's own operations (door/poll.h) and the change list sit below
 * this; nothing there calls back up here.
 */
#ifndef DOOR_STORE_H
#define DOOR_STORE_H

#include "door/changes.h"
#include "door/poll.h"

/* Reads the poll file into file, or creates it holding the empty record. */
void load_file(void);
/* The save on the way out: applies the call's changes not saved yet (those
 * whose own save failed) to the poll file as it is now, under the poll's
 * lock, and writes the result over the start of the file; never creates
 * it; nothing when every change is saved. What it cannot save is logged as
 * lost. The record file itself is left as it is. */
void save_file(void);
/* Sets usernum to the caller's roster index, enrolling the caller (a new
 * caller's place is saved at once); ends the door with exit code 12 when
 * the roster is full, or was filled by other nodes since the load. */
void find_user(void);

/* Each changes file as the poll_ function of the same name does and
 * notes the change. A vote (with the answer written in for it), a
 * counted question and a deletion are saved at once; an answer added to
 * a listed question goes with the vote that follows it. */
int booth_enrol(const char *name);
void booth_vote(int u, int q, int a);
int booth_add_answer(int q, const char *text);
/* Counts the question prepared in the first free slot. */
void booth_commit_question(void);
void booth_delete(int t);

#endif
