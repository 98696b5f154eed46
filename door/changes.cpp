/* The call's change list: noting what the booth changes in its record,
 * and applying it to the poll as another node may have left it. */
#include "door/changes.h"

#include <string.h>

/* --- Questions by what they are --- */

static int same_question(const struct poll_data *p, int s, const struct question_key *k)
{
    return strncmp(p->quest_title[s], k->title, TITLE_LEN) == 0 &&
           strncmp(p->quest_text[s], k->text, TITLE_LEN) == 0 &&
           strncmp(p->quest_by[s], k->by, NAME_LEN) == 0;
}

static void key_of(const struct poll_data *p, int q, struct question_key *k)
{
    copy_text(k->title, TITLE_LEN, p->quest_title[q]);
    copy_text(k->text, TITLE_LEN, p->quest_text[q]);
    copy_text(k->by, NAME_LEN, p->quest_by[q]);
    k->nth = 0;
    for (int s = 0; s < q; s++)
        if (same_question(p, s, k))
            k->nth++;
}

/* The slot in use that holds the question k names, or -1. */
static int find_question(const struct poll_data *p, const struct question_key *k)
{
    int seen = 0;
    for (int s = 0; s < p->num_questions && s < MAX_QUESTIONS; s++) {
        if (!same_question(p, s, k))
            continue;
        if (seen == k->nth)
            return s;
        seen++;
    }
    return -1;
}

/* --- Noting --- */

int changes_full(const struct change_log *log)
{
    return log->count >= CHANGES_MAX;
}

static struct poll_change *new_entry(struct change_log *log, int kind)
{
    if (log->count < 0)
        log->count = 0;
    if (changes_full(log))
        return NULL;
    struct poll_change *c = &log->entry[log->count++];
    memset(c, 0, sizeof *c);
    c->kind = kind;
    return c;
}

void changes_note_enrol(struct change_log *log, const char *name)
{
    struct poll_change *c = new_entry(log, CHANGE_ENROL);
    if (c != NULL)
        copy_text(c->name, NAME_LEN, name);
}

void changes_note_vote(struct change_log *log, const struct poll_data *view, const char *name,
                       int q, int a)
{
    if (!poll_slot_in_use(view, q) || a < 0 || a >= view->quest_num_ans[q])
        return;
    struct poll_change *c = new_entry(log, CHANGE_VOTE);
    if (c == NULL)
        return;
    copy_text(c->name, NAME_LEN, name);
    key_of(view, q, &c->q);
    c->answer = a;
    copy_text(c->answer_text, TITLE_LEN, view->quest_answers[q][a]);
}

void changes_note_answer(struct change_log *log, const struct poll_data *view, int q)
{
    if (!poll_slot_in_use(view, q) || view->quest_num_ans[q] <= 0)
        return;
    struct poll_change *c = new_entry(log, CHANGE_ANSWER);
    if (c == NULL)
        return;
    key_of(view, q, &c->q);
    c->answer = view->quest_num_ans[q] - 1;
    copy_text(c->answer_text, TITLE_LEN, view->quest_answers[q][c->answer]);
}

void changes_note_question(struct change_log *log, const struct poll_data *view, int q)
{
    if (!poll_slot_in_use(view, q))
        return;
    struct poll_change *c = new_entry(log, CHANGE_QUESTION);
    if (c == NULL)
        return;
    key_of(view, q, &c->q);
    c->num_ans = view->quest_num_ans[q];
    for (int a = 0; a < c->num_ans && a < MAX_ANSWERS; a++)
        copy_text(c->answers[a], TITLE_LEN, view->quest_answers[q][a]);
}

void changes_note_delete(struct change_log *log, const struct poll_data *view, int q)
{
    if (!poll_slot_in_use(view, q))
        return;
    struct poll_change *c = new_entry(log, CHANGE_DELETE);
    if (c != NULL)
        key_of(view, q, &c->q);
}

/* --- Applying to the poll as it is now --- */

/* The answer of slot s that the vote names: the same place when it still
 * holds the same text (answers are only ever appended), else the first
 * answer with that text (one this call wrote in, which another node's
 * written-in answer pushed further down); -1 when there is none. */
static int answer_in(const struct poll_data *p, int s, const struct poll_change *c)
{
    int n = p->quest_num_ans[s];
    if (c->answer >= 0 && c->answer < n &&
        strncmp(p->quest_answers[s][c->answer], c->answer_text, TITLE_LEN) == 0)
        return c->answer;
    for (int a = 0; a < n && a < MAX_ANSWERS; a++)
        if (strncmp(p->quest_answers[s][a], c->answer_text, TITLE_LEN) == 0)
            return a;
    return -1;
}

static int apply_vote(struct poll_data *p, const struct poll_change *c)
{
    int s = find_question(p, &c->q);
    if (s < 0)
        return 0;
    int a = answer_in(p, s, c);
    if (a < 0)
        return 0;
    /* The voter by name: their place in this roster may differ from the
     * one the call knew. */
    int u = poll_enrol(p, c->name);
    if (u < 0)
        return 0;
    /* The same caller on another node may have voted on it already. */
    if (p->voted[u][s])
        return 0;
    poll_vote(p, u, s, a);
    return 1;
}

static int apply_question(struct poll_data *p, const struct poll_change *c)
{
    int n = poll_begin_question(p, c->q.by);
    if (n < 0)
        return 0;
    copy_text(p->quest_title[n], TITLE_LEN, c->q.title);
    copy_text(p->quest_text[n], TITLE_LEN, c->q.text);
    for (int a = 0; a < c->num_ans && a < MAX_ANSWERS; a++)
        poll_add_answer(p, n, c->answers[a]);
    poll_commit_question(p);
    return 1;
}

/* 1 when the change was made, 0 when it no longer applies. */
static int apply(struct poll_data *p, const struct poll_change *c)
{
    int s;
    switch (c->kind) {
    case CHANGE_ENROL:
        return poll_enrol(p, c->name) >= 0;
    case CHANGE_VOTE:
        return apply_vote(p, c);
    case CHANGE_ANSWER:
        s = find_question(p, &c->q);
        return s >= 0 && poll_add_answer(p, s, c->answer_text);
    case CHANGE_QUESTION:
        return apply_question(p, c);
    case CHANGE_DELETE:
        s = find_question(p, &c->q);
        if (s < 0)
            return 0;
        poll_delete(p, s);
        return 1;
    default:
        return 0;
    }
}

int poll_merge(struct poll_data *fresh, const struct change_log *log)
{
    int dropped = 0;
    for (int i = 0; i < log->count && i < CHANGES_MAX; i++)
        if (!apply(fresh, &log->entry[i]))
            dropped++;
    return dropped;
}
