/* The booth's store: loading the poll file, saving the call's changes
 * into it under the lock, the caller's place in the roster, and the
 * screens' changes to the call's record noted for the save. */
#include "door/store.h"

#include <stdio.h>
#include <string.h>

#include "door/booth.h"
#include "door/bulletins.h"
#include "kit/od_kit.h"
#include "platform/dos.h"
#include "platform/filelock.h"
#include "platform/safefile.h"

struct poll_data file;
int handle = -1;
struct change_log changes;

/* --- The poll file --- */

/* Reads the poll file as it is now into p; 0 when there is none or it
 * cannot be read. */
static int read_poll(struct poll_data *p)
{
    static unsigned char bytes[POLL_SIZE];
    FILE *f = dos_fopen(POLL_FILE_NAME, "rb");
    if (f == NULL)
        return 0;
    handle = 1;
    size_t got = fread(bytes, 1, POLL_SIZE, f);
    int failed = ferror(f);
    fclose(f);
    handle = -1;
    if (failed)
        return 0;
    poll_decode(p, bytes, got);
    return 1;
}

/* The poll's lock is held while the file is read or created, so that a
 * node never reads what another is still writing in place. */
void load_file(void)
{
    static unsigned char bytes[POLL_SIZE];
    int lock = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
    if (!read_poll(&file)) {
        /* Create only: a file that exists but cannot be read is left as
         * it is rather than overwritten with an empty poll. */
        memset(&file, 0, sizeof file);
        FILE *f = dos_fopen(POLL_FILE_NAME, "wxb");
        if (f != NULL) {
            handle = 1;
            poll_encode(&file, bytes);
            fwrite(bytes, 1, POLL_SIZE, f);
            fclose(f);
            handle = -1;
        }
    }
    fl_unlock(lock);
}

/* 1 when the poll file may be written: its own permission decides, as
 * for a write in place, so that a poll file made read-only is kept as it
 * is even though a replacement by rename would get past it. */
static int writable(void)
{
    FILE *f = dos_fopen(POLL_FILE_NAME, "r+b");
    if (f == NULL)
        return 0;
    fclose(f);
    return 1;
}

/* Other nodes may have saved the poll since this call read it: under the
 * lock, the file is read again, this call's changes are applied to what
 * it holds now, and the result is written over its first 39204 bytes.
 * The lock is held for the save only, never while the caller is served.
 * No creation (a poll file removed during the call stays removed; one
 * that cannot be read is not overwritten, as it could not be merged) and
 * no truncation (bytes past the record are kept). The platform replaces
 * the file through a temporary one, so a crash never leaves half a poll.
 * The caller's record, file, stays as the caller saw it. */
void save_file(void)
{
    static struct poll_data fresh;
    static unsigned char bytes[POLL_SIZE];
    int lock = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
    if (read_poll(&fresh) && writable()) {
        poll_merge(&fresh, &changes);
        poll_encode(&fresh, bytes);
        handle = 1;
        int saved = sf_rewrite_head(POLL_FILE_NAME, bytes, POLL_SIZE);
        handle = -1;
        /* Still under the lock, so that the bulletins of two nodes' saves
         * are written in the order of the saves. */
        if (saved == 0)
            bulletins_write(&fresh);
    }
    fl_unlock(lock);
    changes.count = 0;
}

/* --- The caller --- */

void find_user(void)
{
    char name[NAME_LEN];
    copy_text(name, sizeof name, od_control.user_name);
    int u = booth_enrol(name);
    if (u < 0)
        od_exit(12, 0);
    usernum = u;
}

/* --- The booth's record --- */

/* A full list goes to the poll file now, so that no change is lost. */
static void make_room(void)
{
    if (changes_full(&changes))
        save_file();
}

int booth_enrol(const char *name)
{
    make_room();
    int before = file.num_users;
    int u = poll_enrol(&file, name);
    if (u >= 0 && file.num_users != before)
        changes_note_enrol(&changes, name);
    return u;
}

void booth_vote(int u, int q, int a)
{
    if (q < 0 || q >= MAX_QUESTIONS || u < 0 || u >= MAX_USERS)
        return;
    make_room();
    int before = file.total_votes[q];
    poll_vote(&file, u, q, a);
    if (file.total_votes[q] != before)
        changes_note_vote(&changes, &file, file.user[u], q, a);
}

/* Answers written into a question not yet counted go with the question
 * when it is confirmed; only those added to a listed one are noted. */
int booth_add_answer(int q, const char *text)
{
    make_room();
    int added = poll_add_answer(&file, q, text);
    if (added && poll_slot_in_use(&file, q))
        changes_note_answer(&changes, &file, q);
    return added;
}

void booth_commit_question(void)
{
    make_room();
    int n = file.num_questions;
    poll_commit_question(&file);
    if (file.num_questions != n)
        changes_note_question(&changes, &file, n);
}

void booth_delete(int t)
{
    if (!poll_slot_in_use(&file, t))
        return;
    make_room();
    changes_note_delete(&changes, &file, t);
    poll_delete(&file, t);
}
