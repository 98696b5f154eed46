/* The voting booth's state. Every screen (door/screens.h) talks to the
 * caller through the kit and works on the one poll record, file, which
 * the store (door/store.h) loads and saves.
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
    /* This call's changes not yet in the poll file (saved as they are
     * made; kept when a save fails, for the next one). Last: a call
     * writes only its first entries, and what followed them would keep a
     * page of its own. */
    struct change_log changes;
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

#endif
