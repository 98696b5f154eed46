/* The faults of a poll file, read from its bytes as they are, before any
 * of the limits that loading applies. */
#include "door/poll_check.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// Works straight on the raw bytes at offsets taken from the record's layout, without decoding
// first, so that a count past its limit is still seen as it was stored. The size is judged first,
// then the two counts, which are cut to their limits before they bound any loop. Each question in
// use then has its texts, votes, total and flags compared with one another, and the roster comes
// last. The field readers share one view of the bytes, and faults pass through the printf-style
// reporter, which appends them to the list in that order.
void poll_say(std::vector<std::string> *out, const char *format, ...)
{
    // Holds 255 characters and the terminator; vsnprintf cuts a longer line rather than
    // overrunning. The vector gets its own string, so nothing refers to this buffer afterwards.
    char line[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    out->push_back(line);
}

namespace {

// Borrows the bytes without copying them, so they must outlive it. Offsets from got on are not
// read from memory but count as zero.
struct image {
    const unsigned char *bytes;
    size_t got;
};

/* A 16-bit little-endian field at offset; bytes past those read count as
 * zero, as loading has them. */
int field16(const image &im, size_t offset)
{
    // Each half is tested by itself, so a file ending between the two bytes still gives its low
    // half. The casts restore the sign: bytes FF FF make 65535, which becomes -1.
    unsigned lo = offset < im.got ? im.bytes[offset] : 0;
    unsigned hi = offset + 1 < im.got ? im.bytes[offset + 1] : 0;
    return (int16_t)(uint16_t)(lo | hi << 8);
}

unsigned char field8(const image &im, size_t offset)
{
    return offset < im.got ? im.bytes[offset] : 0;
}

// Callers compare the result with the value they passed in: 21 against 20 gives 20, and -1 gives
// 0, so a difference means out of limits.
int limited(int v, int hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

/* A text field: its terminator and control codes. */
void text_field(const image &im, size_t offset, size_t width, const char *what,
                std::vector<std::string> *out)
{
    size_t n = 0;
    bool control = false;
    // The width is tested first, so an unterminated field does not run on into its neighbour. What
    // lies behind the terminator is not looked at, so remains of a longer text there raise
    // nothing.
    while (n < width && field8(im, offset + n) != 0) {
        // The byte is unsigned here, so CP437 characters from 0x80 up do not pass for control
        // codes.
        if (field8(im, offset + n) < 0x20)
            control = true;
        n++;
    }
    if (n == width)
        poll_say(out, "%s: no terminator in its %zu bytes (the booth shows the first %zu)", what,
                 width, width - 1);
    if (control)
        poll_say(out, "%s: holds control codes, which would reach the callers' screens as they are",
                 what);
}

/* The name of voter u as the booth compares it: up to the terminator or
 * the last byte of the field. */
std::string name_of(const image &im, int u)
{
    std::string s;
    size_t at = offsetof(poll_data, user) + (size_t)u * NAME_LEN;
    // Stops after 35 of the 36 bytes, the most that a terminated field can hold. Two unterminated
    // names that differ only in their last byte therefore count as the same.
    for (size_t i = 0; i < NAME_LEN - 1 && field8(im, at + i) != 0; i++)
        s.push_back((char)field8(im, at + i));
    return s;
}

} // namespace

std::vector<std::string> poll_check(const unsigned char *bytes, size_t got, long long size)
{
    // A caller may hand over more bytes than a record has; those past 39204 are dropped here and
    // show up only through size.
    const image im{bytes, got < (size_t)POLL_SIZE ? got : (size_t)POLL_SIZE};
    std::vector<std::string> out;
    char what[96];
    if (size < POLL_SIZE)
        poll_say(&out, "size: %lld bytes where a poll file has %d (the rest reads as zeros)", size,
                 POLL_SIZE);
    else if (size > POLL_SIZE)
        poll_say(&out,
                 "size: %lld bytes where a poll file has %d (the rest is not part of the poll)",
                 size, POLL_SIZE);

    int questions = field16(im, offsetof(poll_data, num_questions));
    int voters = field16(im, offsetof(poll_data, num_users));
    if (questions != limited(questions, MAX_QUESTIONS))
        poll_say(&out, "question count: %d, not within 0 to %d (the booth shows %d questions)",
                 questions, MAX_QUESTIONS, limited(questions, MAX_QUESTIONS));
    if (voters != limited(voters, MAX_USERS))
        poll_say(&out, "voter count: %d, not within 0 to %d (the booth takes %d voters)", voters,
                 MAX_USERS, limited(voters, MAX_USERS));
    // Limited only now, since the lines above report the stored value. The loops below depend on
    // it to stay within the record's rows.
    questions = limited(questions, MAX_QUESTIONS);
    voters = limited(voters, MAX_USERS);

    for (int q = 0; q < questions; q++) {
        int answers = field16(im, offsetof(poll_data, quest_num_ans) + 2 * (size_t)q);
        if (answers != limited(answers, MAX_ANSWERS))
            poll_say(&out, "question %d: answer count %d, not within 0 to %d (the booth shows %d)",
                     q + 1, answers, MAX_ANSWERS, limited(answers, MAX_ANSWERS));
        // Without this an answer count of 30 would carry the loop into the next question's
        // answers.
        answers = limited(answers, MAX_ANSWERS);
        snprintf(what, sizeof what, "question %d: topic", q + 1);
        text_field(im, offsetof(poll_data, quest_title) + (size_t)q * TITLE_LEN, TITLE_LEN, what,
                   &out);
        snprintf(what, sizeof what, "question %d: text", q + 1);
        text_field(im, offsetof(poll_data, quest_text) + (size_t)q * TITLE_LEN, TITLE_LEN, what,
                   &out);
        snprintf(what, sizeof what, "question %d: creator", q + 1);
        text_field(im, offsetof(poll_data, quest_by) + (size_t)q * NAME_LEN, NAME_LEN, what, &out);

        long sum = 0;
        for (int a = 0; a < answers; a++) {
            snprintf(what, sizeof what, "question %d, answer %d", q + 1, a + 1);
            text_field(im,
                       offsetof(poll_data, quest_answers) +
                           ((size_t)q * MAX_ANSWERS + (size_t)a) * TITLE_LEN,
                       TITLE_LEN, what, &out);
            // Rows of 20 counts of two bytes: for question 2, answer 1 this is 2 * (1 * 20 + 0) =
            // 40 bytes into the votes.
            int v = field16(im, offsetof(poll_data, votes) + 2 * ((size_t)q * MAX_ANSWERS + a));
            // A voter has one flag for a question, so no answer can have more votes than there are
            // voters.
            if (v < 0 || v > voters)
                poll_say(&out, "%s: %d vote%s, not within 0 to %d (the voters)", what, v,
                         v == 1 ? "" : "s", voters);
            // Added as stored, even when out of range, so a wrong count usually shows again in the
            // total below: 2 and 7 against a total of 3.
            sum += v;
        }
        int total = field16(im, offsetof(poll_data, total_votes) + 2 * (size_t)q);
        if (total != sum)
            poll_say(&out, "question %d: total %d, but its answers have %ld vote%s", q + 1, total,
                     sum, sum == 1 ? "" : "s");

        int flagged = 0, odd = 0;
        for (int u = 0; u < voters; u++) {
            // One row of 20 flags for each voter: voter 3's flag for question 2 is at 2 * 20 + 1 =
            // 41.
            unsigned char f = field8(im, offsetof(poll_data, voted) + (size_t)u * MAX_QUESTIONS + q);
            // Only the value 1 counts as having voted. A flag of 2 is odd and also missing from
            // flagged, so it can give two lines.
            flagged += f == 1;
            odd += f > 1;
        }
        if (odd > 0)
            poll_say(&out, "question %d: %d voter%s flags neither 0 nor 1 (the booth lists the "
                     "question to them neither to vote on nor in the results)",
                     q + 1, odd, odd == 1 ? "'s" : "s'");
        if (flagged != total)
            poll_say(&out, "question %d: %d voter%s voted on it, but its total is %d", q + 1,
                     flagged, flagged == 1 ? " has" : "s have", total);
    }

    std::vector<std::string> names;
    for (int u = 0; u < voters; u++) {
        snprintf(what, sizeof what, "voter %d", u + 1);
        text_field(im, offsetof(poll_data, user) + (size_t)u * NAME_LEN, NAME_LEN, what, &out);
        names.push_back(name_of(im, u));
        // Stops at the first match, so a third entry of a name is reported against the first one,
        // not the second. Empty names equal each other too.
        for (int earlier = 0; earlier < u; earlier++) {
            if (names[earlier] == names[u]) {
                poll_say(&out, "voter %d: the same name as voter %d (the booth only ever finds the "
                         "first)",
                         u + 1, earlier + 1);
                break;
            }
        }
    }
    return out;
}
