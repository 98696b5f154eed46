/* The poll as the world outside the booth sees it: a report for the
 * shell, the whole record as JSON, and the results as a bulletin for a
 * board's menu (ANSI, plain ASCII) or as a web page.
 *
 * Each takes a record as poll_decode leaves it (counts within their
 * limits, texts terminated) and shows what the booth would show: the
 * questions in use, in order, their answers in use with their counts
 * and percentages as the results screen has them. None of them calls
 * the kit or touches a file. */
#ifndef DOOR_POLL_OUTPUTS_H
#define DOOR_POLL_OUTPUTS_H

#include <string>

#include "door/poll.h"

/* Plain text (UTF-8), lines of at most 80 columns. */
std::string poll_report(const struct poll_data *p);
/* The whole record as a JSON document (UTF-8), schema in the README. */
std::string poll_export(const struct poll_data *p);

enum bulletin_kind {
    BULLETIN_ANSI,  /* CP437 with ANSI colours, bar graphs in block characters */
    BULLETIN_ASCII, /* plain ASCII */
    BULLETIN_HTML,  /* one self-contained HTML page */
};
/* The results as a bulletin: ANSI and ASCII as screens of 80 columns and
 * pages of 24 rows (CR LF line ends), HTML as one page. */
std::string poll_bulletin(const struct poll_data *p, enum bulletin_kind kind);

/* The web page alone (what poll_bulletin gives for BULLETIN_HTML). */
std::string poll_html(const struct poll_data *p);

/* Lines of a bulletin screen, and what every line of the ANSI and ASCII
 * bulletins and of the report stays within. */
enum { BULLETIN_PAGE_ROWS = 24, OUTPUT_COLUMNS = 80 };

#endif
