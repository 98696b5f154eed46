/* A question's tally as the booth shows it, for its results screen and
 * for every report of the poll made outside the booth, so that they all
 * show the same figures. */
#ifndef DOOR_TALLY_H
#define DOOR_TALLY_H

/* Votes for an answer as a whole percentage of the question's votes,
 * truncated (1 of 3 is 33, 2 of 3 is 66); 0 when the question has none.
 * A damaged record may give figures below 0 or above 100. */
int tally_percent(int count, int total);

/* How many of cells a bar of the answer fills: its share of the total,
 * truncated, and never below 0 or above cells. */
int tally_cells(int count, int total, int cells);

#endif
