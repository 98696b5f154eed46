/* The results of every question laid out as lines of text, shared by the
 * report and the ANSI and ASCII bulletins, which differ only in the style
 * record they pass: how texts are written, how a bar is drawn, the line
 * end, the colours, and whether the lines fall into pages. */
#ifndef DOOR_POLL_RESULTS_H
#define DOOR_POLL_RESULTS_H

#include <string>

#include "door/poll.h"

enum { RESULTS_BAR_CELLS = 10 };

/* The parts of a line that take a colour. */
enum results_part {
    PART_HEADING, /* the title and the voters line */
    PART_TOPIC,
    PART_QUESTION,
    PART_CREATOR,
    PART_FIGURES, /* an answer's count and percentage, a question's total */
    PART_BAR,
    PART_BAR_REST, /* the unfilled part of a bar */
    PART_ANSWER,
    PART_COUNT
};

struct results_style {
    /* Appends a record text (CP437, NUL-terminated). */
    void (*text)(std::string *out, const char *text);
    /* The bar's cells, a full one, a half one and an empty one, as record
     * texts (CP437) written through text. */
    const char *full_cell, *half_cell, *empty_cell;
    const char *line_end;
    /* What starts each part (ANSI colours); NULL for none. */
    const char *colour[PART_COUNT];
    /* What ends a line's colours before the line end; NULL for none. */
    const char *colour_end;
    /* Written once before everything (a clear screen); NULL for none. */
    const char *start;
    /* 0 for one run of lines; else rows of a page: a question that would
     * not fit the rows left starts the next page, the page being filled
     * with empty lines. */
    int page_rows;
    /* The widest a line may be, in columns. */
    int columns;
};

void results_write(const struct poll_data *p, const struct results_style *style, std::string *out);

#endif
