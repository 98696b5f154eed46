/* Finding what is wrong with a poll file, and mending it.
 *
 * A sound poll file is 39204 bytes, its counts are within their limits,
 * every question's total is the sum of its answers' votes and the number
 * of voters whose flag for it is 1, every flag of a question in use is 0
 * or 1, every text in use is terminated within its field and holds no
 * control code (which callers cannot type, and which would reach their
 * screens as it is), and no name is twice in the roster. What lies past
 * the counts (remains of deleted questions, answers and flags) is no
 * fault: the booth sets every field it takes into use before showing it,
 * so only a count past its limit brings such remains into view, and that
 * count is the fault reported.
 *
 * Both work on the file's bytes as read (got of them, at most 39204) and
 * its size, neither calls the kit nor touches a file. */
#ifndef DOOR_POLL_CHECK_H
#define DOOR_POLL_CHECK_H

#include <stddef.h>

#include <string>
#include <vector>

#include "door/poll.h"

/* Every fault found, one line each, in the order of the record. */
/* One line of a report of faults or mends, printf-style, cut at 255
 * characters. */
void poll_say(std::vector<std::string> *out, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

std::vector<std::string> poll_check(const unsigned char *bytes, size_t got, long long size);

/* A sound record made of the bytes, keeping every vote that can be kept;
 * returns what was changed, one line each. Faults that cannot be told
 * apart from one another are settled the same way every time: votes no
 * voter's flag accounts for are taken from the answers with most votes,
 * flags no vote accounts for are cleared from the last voters holding
 * them (who may vote on the question again). */
std::vector<std::string> poll_repair(const unsigned char *bytes, size_t got, struct poll_data *out);

#endif
