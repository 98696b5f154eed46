/* Mending a poll file's record: the limits loading applies, then the
 * texts, the roster, the flags and the counts made to agree, keeping
 * every vote that something in the record vouches for. */
#include "door/poll_check.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

int raw16(const unsigned char *bytes, size_t got, size_t offset)
{
    unsigned lo = offset < got ? bytes[offset] : 0;
    unsigned hi = offset + 1 < got ? bytes[offset + 1] : 0;
    return (int16_t)(uint16_t)(lo | hi << 8);
}

/* Terminated fields are cut where loading cuts them; here the control
 * codes of a field become '?'. */
void clean_text(char *field, const char *what, std::vector<std::string> *out)
{
    bool changed = false;
    for (char *c = field; *c; c++) {
        if ((unsigned char)*c < 0x20) {
            *c = '?';
            changed = true;
        }
    }
    if (changed)
        poll_say(out, "%s: control codes replaced by '?'", what);
}

void cut_notice(const unsigned char *bytes, size_t got, size_t offset, size_t width,
                const char *what, std::vector<std::string> *out)
{
    for (size_t i = 0; i < width; i++)
        if (offset + i >= got || bytes[offset + i] == 0)
            return;
    poll_say(out, "%s: cut to %zu characters and terminated", what, width - 1);
}

/* Voter u leaves the roster; those after move up one place. */
void remove_voter(struct poll_data *p, int u)
{
    int after = p->num_users - 1 - u;
    memmove(p->user[u], p->user[u + 1], (size_t)after * NAME_LEN);
    memmove(p->voted[u], p->voted[u + 1], (size_t)after * MAX_QUESTIONS);
    p->num_users--;
    memset(p->user[p->num_users], 0, NAME_LEN);
    memset(p->voted[p->num_users], 0, MAX_QUESTIONS);
}

void texts(const unsigned char *bytes, size_t got, struct poll_data *p,
           std::vector<std::string> *out)
{
    char what[96];
    for (int q = 0; q < p->num_questions; q++) {
        snprintf(what, sizeof what, "question %d: topic", q + 1);
        cut_notice(bytes, got, offsetof(poll_data, quest_title) + (size_t)q * TITLE_LEN,
                   TITLE_LEN, what, out);
        clean_text(p->quest_title[q], what, out);
        snprintf(what, sizeof what, "question %d: text", q + 1);
        cut_notice(bytes, got, offsetof(poll_data, quest_text) + (size_t)q * TITLE_LEN,
                   TITLE_LEN, what, out);
        clean_text(p->quest_text[q], what, out);
        snprintf(what, sizeof what, "question %d: creator", q + 1);
        cut_notice(bytes, got, offsetof(poll_data, quest_by) + (size_t)q * NAME_LEN, NAME_LEN,
                   what, out);
        clean_text(p->quest_by[q], what, out);
        for (int a = 0; a < p->quest_num_ans[q]; a++) {
            snprintf(what, sizeof what, "question %d, answer %d", q + 1, a + 1);
            cut_notice(bytes, got,
                       offsetof(poll_data, quest_answers) +
                           ((size_t)q * MAX_ANSWERS + (size_t)a) * TITLE_LEN,
                       TITLE_LEN, what, out);
            clean_text(p->quest_answers[q][a], what, out);
        }
    }
    for (int u = 0; u < p->num_users; u++) {
        snprintf(what, sizeof what, "voter %d", u + 1);
        cut_notice(bytes, got, offsetof(poll_data, user) + (size_t)u * NAME_LEN, NAME_LEN, what,
                   out);
        clean_text(p->user[u], what, out);
    }
}

/* A name twice: the booth finds only the first entry, so the later one's
 * flags join the first's and the entry goes. Numbers in the messages are
 * the places in the roster as it was read. */
void roster(struct poll_data *p, std::vector<std::string> *out)
{
    int place = 0; /* the place in the roster read of voter u */
    for (int u = 0; u < p->num_users; place++) {
        int first = poll_find_voter(p, p->user[u]);
        if (first == u) {
            u++;
            continue;
        }
        for (int q = 0; q < MAX_QUESTIONS; q++)
            if (p->voted[u][q] == 1)
                p->voted[first][q] = 1;
        poll_say(out, "voter %d: the same name as an earlier voter; its flags joined to theirs and "
                 "the entry removed",
                 place + 1);
        remove_voter(p, u);
    }
}

/* Takes surplus votes (fewer than they hold) from the n counts, from the
 * highest down. */
void take_surplus(int16_t *votes, int n, long surplus)
{
    while (surplus > 0) {
        int top = 0, next = 0, at_top = 0;
        for (int a = 0; a < n; a++)
            top = votes[a] > top ? votes[a] : top;
        for (int a = 0; a < n; a++) {
            at_top += votes[a] == top;
            if (votes[a] < top && votes[a] > next)
                next = votes[a];
        }
        long room = (long)(top - next) * at_top;
        long each = room <= surplus ? top - next : surplus / at_top;
        long rest = room <= surplus ? 0 : surplus % at_top;
        for (int a = 0; a < n; a++) {
            if (votes[a] != top)
                continue;
            votes[a] = (int16_t)(votes[a] - each - (rest > 0 ? 1 : 0));
            rest -= rest > 0;
        }
        surplus -= room <= surplus ? room : surplus;
    }
}

/* The counts of question q made to agree with each other. */
void counts(struct poll_data *p, int q, std::vector<std::string> *out)
{
    int odd = 0;
    for (int u = 0; u < p->num_users; u++) {
        if (p->voted[u][q] > 1) {
            p->voted[u][q] = 1;
            odd++;
        }
    }
    if (odd > 0)
        poll_say(out, "question %d: %d flag%s neither 0 nor 1 taken as voted", q + 1, odd,
                 odd == 1 ? "" : "s");

    long sum = 0;
    for (int a = 0; a < p->quest_num_ans[q]; a++) {
        if (p->votes[q][a] < 0) {
            poll_say(out, "question %d, answer %d: %d votes set to 0", q + 1, a + 1,
                     p->votes[q][a]);
            p->votes[q][a] = 0;
        }
        sum += p->votes[q][a];
    }
    int flagged = 0;
    for (int u = 0; u < p->num_users; u++)
        flagged += p->voted[u][q] == 1;

    /* More votes than voters who voted: the surplus goes from the answers
     * with most votes, the highest brought down to the next highest and
     * so on, what cannot be shared evenly from the first of them. */
    long surplus = sum - flagged;
    if (surplus > 0) {
        poll_say(out, "question %d: %ld vote%s that no voter's flag accounts for taken from the "
                 "answers with most votes",
                 q + 1, surplus, surplus == 1 ? "" : "s");
        take_surplus(p->votes[q], p->quest_num_ans[q], surplus);
        sum = flagged;
    }
    /* More voters who voted than votes: the last of them may vote again. */
    for (int u = p->num_users - 1, excess = flagged - (int)sum; u >= 0 && excess > 0; u--) {
        if (p->voted[u][q] == 1) {
            p->voted[u][q] = 0;
            poll_say(out, "question %d: voter %d's flag cleared (no vote of theirs is counted)",
                     q + 1, u + 1);
            excess--;
        }
    }
    if (p->total_votes[q] != sum) {
        poll_say(out, "question %d: total %d set to %ld", q + 1, p->total_votes[q], sum);
        p->total_votes[q] = (int16_t)sum;
    }
}

} // namespace

std::vector<std::string> poll_repair(const unsigned char *bytes, size_t got, struct poll_data *p)
{
    std::vector<std::string> out;
    if (got > POLL_SIZE)
        got = POLL_SIZE;
    poll_decode(p, bytes, got);

    int questions = raw16(bytes, got, offsetof(poll_data, num_questions));
    int voters = raw16(bytes, got, offsetof(poll_data, num_users));
    if (questions != p->num_questions)
        poll_say(&out, "question count %d set to %d", questions, p->num_questions);
    if (voters != p->num_users)
        poll_say(&out, "voter count %d set to %d", voters, p->num_users);
    for (int q = 0; q < p->num_questions; q++) {
        int answers = raw16(bytes, got, offsetof(poll_data, quest_num_ans) + 2 * (size_t)q);
        if (answers != p->quest_num_ans[q])
            poll_say(&out, "question %d: answer count %d set to %d", q + 1, answers,
                     p->quest_num_ans[q]);
    }
    texts(bytes, got, p, &out);
    roster(p, &out);
    for (int q = 0; q < p->num_questions; q++)
        counts(p, q, &out);
    return out;
}
