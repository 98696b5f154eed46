/* The poll record on its own: its layout, its bytes, the roster and the
 * changes the booth's screens make. Nothing here touches a file or the
 * kit, so the record can be checked, repaired and reported on apart from
 * a call. */
#include "door/poll.h"
#include "platform/text.h"

#include <bit>
#include <utility>
#include <stddef.h>
#include <string.h>

/* The record is its own disk image: these offsets are the file format. */
static_assert(offsetof(poll_data, num_questions) == 0);
static_assert(offsetof(poll_data, quest_title) == 2);
static_assert(offsetof(poll_data, quest_by) == 1202);
static_assert(offsetof(poll_data, quest_text) == 1922);
static_assert(offsetof(poll_data, quest_num_ans) == 3122);
static_assert(offsetof(poll_data, quest_answers) == 3162);
static_assert(offsetof(poll_data, total_votes) == 27162);
static_assert(offsetof(poll_data, votes) == 27202);
static_assert(offsetof(poll_data, num_users) == 28002);
static_assert(offsetof(poll_data, user) == 28004);
static_assert(offsetof(poll_data, voted) == 35204);
static_assert(sizeof(poll_data) == POLL_SIZE);

/* --- Bytes and record --- */

/* Swaps the bytes of count 16-bit integers stored from offset on. */
static void swap_stored(unsigned char *bytes, size_t offset, size_t count)
{
    for (size_t i = 0; i < count; i++)
        std::swap(bytes[offset + 2 * i], bytes[offset + 2 * i + 1]);
}

/* The integers of a record's bytes between host order and the file's
 * little-endian order (nothing to do on a little-endian host). Done on
 * the bytes, so that encoding needs no second record. */
static void to_from_disk_order(unsigned char *bytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        swap_stored(bytes, offsetof(poll_data, num_questions), 1);
        swap_stored(bytes, offsetof(poll_data, quest_num_ans), MAX_QUESTIONS);
        swap_stored(bytes, offsetof(poll_data, total_votes), MAX_QUESTIONS);
        swap_stored(bytes, offsetof(poll_data, votes), MAX_QUESTIONS * MAX_ANSWERS);
        swap_stored(bytes, offsetof(poll_data, num_users), 1);
    } else {
        (void)bytes;
    }
}

static void terminate(char *field, size_t width)
{
    field[width - 1] = '\0';
}

/* The count into [0, hi]; the number of counts changed grows by one when
 * it was outside. */
static int16_t limit(int16_t v, int16_t hi, int *changed)
{
    int16_t in = v < 0 ? 0 : v > hi ? hi : v;
    if (in != v)
        (*changed)++;
    return in;
}

int poll_clamp(struct poll_data *p)
{
    int changed = 0;
    p->num_questions = limit(p->num_questions, MAX_QUESTIONS, &changed);
    p->num_users = limit(p->num_users, MAX_USERS, &changed);
    for (int q = 0; q < MAX_QUESTIONS; q++) {
        p->quest_num_ans[q] = limit(p->quest_num_ans[q], MAX_ANSWERS, &changed);
        terminate(p->quest_title[q], TITLE_LEN);
        terminate(p->quest_by[q], NAME_LEN);
        terminate(p->quest_text[q], TITLE_LEN);
        for (int a = 0; a < MAX_ANSWERS; a++)
            terminate(p->quest_answers[q][a], TITLE_LEN);
    }
    for (int u = 0; u < MAX_USERS; u++)
        terminate(p->user[u], NAME_LEN);
    return changed;
}

int poll_decode(struct poll_data *p, const unsigned char *bytes, size_t size)
{
    if (size > POLL_SIZE)
        size = POLL_SIZE;
    if (size > 0) /* an empty file may come with no buffer at all */
        memcpy(p, bytes, size);
    return poll_decode_in_place(p, size);
}

int poll_decode_in_place(struct poll_data *p, size_t size)
{
    if (size > POLL_SIZE)
        size = POLL_SIZE;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(p);
    memset(bytes + size, 0, POLL_SIZE - size);
    to_from_disk_order(bytes);
    return poll_clamp(p);
}

void poll_encode(const struct poll_data *p, unsigned char *bytes)
{
    memcpy(bytes, p, POLL_SIZE);
    to_from_disk_order(bytes);
}

/* --- The roster --- */

void copy_text(char *dest, size_t room, const char *src)
{
    txt_copy_n(dest, room, src, room - 1);
}

int poll_find_voter(const struct poll_data *p, const char *name)
{
    for (int i = 0; i < p->num_users && i < MAX_USERS; i++)
        if (strncmp(p->user[i], name, NAME_LEN) == 0)
            return i;
    return -1;
}

int poll_enrol(struct poll_data *p, const char *name)
{
    int u = poll_find_voter(p, name);
    if (u >= 0)
        return u;
    if (p->num_users >= MAX_USERS)
        return -1;
    u = p->num_users;
    p->num_users = (int16_t)(u + 1);
    copy_text(p->user[u], NAME_LEN, name);
    memset(p->voted[u], 0, MAX_QUESTIONS);
    return u;
}


/* --- Changes the screens make --- */

int poll_slot_in_use(const struct poll_data *p, int q)
{
    return q >= 0 && q < p->num_questions && q < MAX_QUESTIONS;
}

void poll_vote(struct poll_data *p, int u, int q, int a)
{
    if (u < 0 || u >= MAX_USERS || !poll_slot_in_use(p, q) || a < 0 || a >= p->quest_num_ans[q])
        return;
    p->voted[u][q] = 1;
    p->total_votes[q]++;
    p->votes[q][a]++;
}

int poll_add_answer(struct poll_data *p, int q, const char *text)
{
    if (q < 0 || q >= MAX_QUESTIONS || p->quest_num_ans[q] >= MAX_ANSWERS)
        return 0;
    int a = p->quest_num_ans[q] < 0 ? 0 : p->quest_num_ans[q];
    p->votes[q][a] = 0;
    copy_text(p->quest_answers[q][a], TITLE_LEN, text);
    p->quest_num_ans[q] = (int16_t)(a + 1);
    return 1;
}

int poll_begin_question(struct poll_data *p, const char *creator)
{
    if (p->num_questions >= MAX_QUESTIONS)
        return -1;
    int n = p->num_questions;
    copy_text(p->quest_by[n], NAME_LEN, creator);
    p->total_votes[n] = 0;
    for (int u = 0; u < p->num_users && u < MAX_USERS; u++)
        p->voted[u][n] = 0;
    p->quest_num_ans[n] = 0;
    return n;
}

void poll_commit_question(struct poll_data *p)
{
    if (p->num_questions < MAX_QUESTIONS)
        p->num_questions++;
}

/* Every per-slot field of slots t + 1 .. 19 moves to t .. 18 with
 * memmove, as source and destination overlap; slot 19 keeps its old
 * contents, which lie beyond the count. */
void poll_delete(struct poll_data *p, int t)
{
    if (!poll_slot_in_use(p, t))
        return;
    p->num_questions--;
    if (t == p->num_questions)
        return;
    size_t rows = (size_t)(MAX_QUESTIONS - 1 - t);
    memmove(p->quest_title[t], p->quest_title[t + 1], rows * sizeof p->quest_title[0]);
    memmove(p->quest_by[t], p->quest_by[t + 1], rows * sizeof p->quest_by[0]);
    memmove(p->quest_text[t], p->quest_text[t + 1], rows * sizeof p->quest_text[0]);
    memmove(&p->quest_num_ans[t], &p->quest_num_ans[t + 1], rows * sizeof p->quest_num_ans[0]);
    memmove(p->quest_answers[t], p->quest_answers[t + 1], rows * sizeof p->quest_answers[0]);
    memmove(&p->total_votes[t], &p->total_votes[t + 1], rows * sizeof p->total_votes[0]);
    memmove(p->votes[t], p->votes[t + 1], rows * sizeof p->votes[0]);
    for (int u = 0; u < p->num_users && u < MAX_USERS; u++)
        memmove(&p->voted[u][t], &p->voted[u][t + 1], rows);
}
