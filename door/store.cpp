/* The booth's store: loading the poll file, saving the call's changes
 * into it under the lock, the caller's place in the roster, and the
 * screens' changes to the call's record noted for the save. */
#include "door/store.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "door/booth.h"
#include "door/bulletins.h"
#include "kit/od_kit.h"
#include "platform/dos.h"
#include "platform/files/filelock.h"
#include "platform/log.h"
#include "platform/files/safefile.h"
#include "platform/scratch.h"
#include "platform/stopwatch.h"

/* --- The poll file --- */

/* What a save works on: the poll as it is in the file now, with this
 * call's changes merged in, and its bytes on their way back. Taken for
 * the save and given back after it, so that a call at rest keeps only its
 * own record of the poll (boards run a door per caller). */
struct save_work {
    struct poll_data fresh;
    unsigned char stored[POLL_SIZE];
};

/* Reads the poll file as it is now into p: 1 when read (clamped, when
 * not NULL, says how many counts were out of their limits), 0 when there
 * is none, -1 when it cannot be read (errno says why; p is then left
 * with whatever was read). */
static int read_poll(struct poll_data *p, int *clamped)
{
    FILE *f = sf_open_read(POLL_FILE_NAME, NULL);
    if (f == NULL)
        return errno == ENOENT ? 0 : -1;
    size_t got = fread(p, 1, POLL_SIZE, f);
    int failed = ferror(f);
    int err = errno;
    fclose(f);
    if (failed) {
        errno = err;
        return -1;
    }
    int out_of_range = poll_decode_in_place(p, got);
    if (clamped)
        *clamped = out_of_range;
    return 1;
}

/* The poll's path for the log: the door directory in full, so that the
 * sysop can tell which of the board's doors it was. */
static const char *poll_where(void)
{
    static char where[PATH_MAX + sizeof POLL_FILE_NAME + 1];
    return dos_log_path(where, sizeof where, POLL_FILE_NAME, NULL);
}

/* The poll's lock is held while the file is read or created, so that a
 * node never reads what another is still writing in place. What would
 * keep this call's votes from being stored is logged now, at the start,
 * so that the sysop learns of it before callers lose their votes. */
void load_file(void)
{
    log_set_call(od_control.od_rbbs_node, od_control.user_name);
    int lock = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
    if (lock >= 0)
        sf_remove_stale_temps(POLL_FILE_NAME);
    int clamped = 0;
    int got = read_poll(&file, &clamped);
    booth.poll_at_load = got;
    if (got < 0) {
        /* A file that exists but cannot be read is left as it is rather
         * than overwritten with an empty poll. */
        log_msg(LOG_ERR,
                "poll %s cannot be read: %s; it is left as it is and nothing of this call will "
                "be kept",
                poll_where(), strerror(errno));
        memset(&file, 0, sizeof file);
    } else if (got == 0) {
        memset(&file, 0, sizeof file);
        struct save_work *w = static_cast<struct save_work *>(scratch_take(sizeof *w));
        if (w != NULL)
            poll_encode(&file, w->stored);
        if (w != NULL && sf_create(POLL_FILE_NAME, w->stored, POLL_SIZE, 0644) == 0)
            booth.poll_at_load = 1;
        else
            log_msg(LOG_ERR,
                    "poll %s is missing and cannot be created: %s; nothing of this call will be "
                    "kept",
                    poll_where(), strerror(errno));
        scratch_give_back(w, sizeof *w);
    } else {
        if (clamped > 0)
            log_msg(LOG_WARNING, "poll %s: %d counts out of range were taken into their limits",
                    poll_where(), clamped);
        if (sf_check_writable(POLL_FILE_NAME) != 0)
            log_msg(LOG_ERR, "poll %s cannot be saved: %s; the votes of this call will not be kept",
                    poll_where(), strerror(errno));
    }
    fl_unlock(lock);
}

/* The lock wait given up because the call was ending, as against a lock
 * that nobody can take here (no lock file can be made). */
static int given_up(int err)
{
    return err == EINTR || err == ECONNRESET;
}

/* Writes this call's changes into the poll as it is now, in w: the
 * changes left out as no longer applying (0 when all went in), -1 when
 * not saved. */
static int merge_into(struct save_work *w)
{
    int got = read_poll(&w->fresh, NULL);
    if (got <= 0) {
        const char *why = got < 0                  ? strerror(errno)
                          : booth.poll_at_load > 0 ? "removed during the call"
                                                   : "missing since the call began (it could not "
                                                     "be created)";
        log_msg(LOG_ERR, "poll not saved: %s: %s", poll_where(), why);
        return -1;
    }
    if (sf_check_writable(POLL_FILE_NAME) != 0) {
        log_msg(LOG_ERR, "poll not saved: %s: %s", poll_where(), strerror(errno));
        return -1;
    }
    int dropped = poll_merge(&w->fresh, &changes);
    if (dropped > 0)
        log_msg(LOG_NOTICE,
                "poll %s: %d of %d changes of this call no longer applied and were "
                "left out",
                poll_where(), dropped, changes.count);
    poll_encode(&w->fresh, w->stored);
    int rc = sf_rewrite_head(POLL_FILE_NAME, w->stored, POLL_SIZE);
    int err = errno;
    if (rc != 0)
        log_msg(LOG_ERR, "poll not saved: %s: %s", poll_where(), strerror(err));
    /* Still under the lock, so that the bulletins of two nodes' saves are
     * written in the order of the saves. */
    if (rc == 0)
        bulletins_write(&w->fresh);
    return rc == 0 ? dropped : -1;
}

/* The same, in memory taken for the save alone. */
static int merge_and_write(void)
{
    struct save_work *w = static_cast<struct save_work *>(scratch_take(sizeof *w));
    if (w == NULL) {
        log_msg(LOG_ERR, "poll not saved: %s: %s", poll_where(), strerror(errno));
        return -1;
    }
    int result = merge_into(w);
    scratch_give_back(w, sizeof *w);
    return result;
}

/* Other nodes may have saved the poll since this call read it: under the
 * lock, the file is read again, this call's changes are applied to what
 * it holds now, and the result is written over its first 39204 bytes.
 * The lock is held for the save only, never while the caller is served.
 * No creation (a poll file removed during the call stays removed; one
 * that cannot be read is not overwritten, as it could not be merged) and
 * no truncation (bytes past the record are kept). The platform replaces
 * the file through a temporary one, so a crash never leaves half a poll;
 * the temporary files of saves killed before their end are removed at
 * the load and at the save on the way out, under the lock, where no
 * other save can be making one (not at every change: the door directory
 * may hold hundreds of node directories to read through).
 *
 * Each change is saved as it is made, before the screen that shows it
 * done, since boards end doors by killing them. A save that cannot be
 * made keeps the changes for the next one. The save on the way out
 * (last) is made whatever is left, as the poll has always been rewritten
 * at the end of the door (counts out of range stored in their limits, a
 * short file made whole); what it cannot save is lost and logged. When another
 * node holds the lock and the call is ending (a signal, a hang-up), the save is
 * given up after the lock's grace rather than made beside that node's. Where no
 * node can take a lock (no lock file can be made), the save goes ahead without
 * one, as every node's does. The caller's record, file, stays as the caller saw
 * it. Gives the number of changes left out as no longer applying (0 when all
 * went in), -1 when nothing was saved. */
static int save_changes(int last)
{
    if (changes.count == 0 && !last)
        return 0;
    /* A poll that could not be read or made at the load was logged then;
     * the changes wait for the save at the end, which says what is lost. */
    if (booth.poll_at_load <= 0 && !last)
        return -1;
    int dropped = -1;
    struct stopwatch waited, took;
    sw_start(&waited);
    int lock = fl_lock_beside(POLL_FILE_NAME, POLL_LOCK_NAME);
    sw_start(&took);
    int gave_up = lock < 0 && given_up(errno);
    if (gave_up && !last)
        log_msg(LOG_ERR,
                "poll %s not saved now: %s; %d changes of this call kept for the next save",
                poll_where(), fl_why_not(errno), changes.count);
    else if (gave_up && changes.count > 0)
        log_msg(LOG_ERR, "poll %s not saved: %s; changes of this call lost: %d", poll_where(),
                fl_why_not(errno), changes.count);
    if (!gave_up) {
        if (lock >= 0 && last)
            sf_remove_stale_temps(POLL_FILE_NAME);
        dropped = merge_and_write();
        if (dropped < 0 && last && changes.count > 0)
            log_msg(LOG_ERR, "poll %s: changes of this call lost: %d", poll_where(), changes.count);
    }
    fl_unlock(lock);
    if (dropped >= 0 && changes.count > 0)
        log_msg(LOG_DEBUG, "poll saved: %d changes, %d left out; lock waited %.1f ms, save %.1f ms",
                changes.count, dropped, (double)(took.start_us - waited.start_us) / 1e3,
                (double)sw_elapsed_us(&took) / 1e3);
    else if (dropped < 0 && !last && changes_full(&changes))
        log_msg(LOG_ERR,
                "poll %s: the changes of this call that could not be saved fill their list; "
                "later ones will not be kept",
                poll_where());
    if (dropped >= 0 || last)
        changes.count = 0;
    return dropped;
}

void save_file(void)
{
    save_changes(1);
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
    /* The roster is shared by every node: a new voter's place is claimed
     * in the file at once, so that a caller the roster has no room for
     * any more (other nodes filled it since the load) is told so now, as
     * when it was full already, rather than losing every vote at the
     * save. */
    if (save_changes(0) > 0)
        od_exit(12, 0);
}

/* --- The booth's record --- */

/* A full list (its saves failed) gets one more try, so that no change
 * is lost while the poll can be written at all. */
static void make_room(void)
{
    if (changes_full(&changes))
        save_changes(0);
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
    save_changes(0);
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
    save_changes(0);
}

void booth_delete(int t)
{
    if (!poll_slot_in_use(&file, t))
        return;
    make_room();
    changes_note_delete(&changes, &file, t);
    poll_delete(&file, t);
    save_changes(0);
}
