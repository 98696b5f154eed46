/* The results as a board's bulletin: an ANSI screen in CP437 with
 * coloured bar graphs, a plain ASCII one, or a web page (poll_html.cpp).
 * Both screens are pages of 24 rows and lines of at most 79 columns, so
 * that no terminal of 80 columns wraps a line: a character in the last
 * column leaves many terminals waiting to wrap, and the line end that
 * follows then makes an empty line. */
#include "door/poll_outputs.h"
#include "door/poll_results.h"
#include "door/poll_text.h"

static_assert(PART_COUNT == 8, "a colour for each part, in the order of the parts");

/* The booth's own colours: a bright yellow topic, a magenta question,
 * green figures and white answers, the bars bright cyan on dark blue
 * blocks. */
static const struct results_style ansi_style = {
    .text = text_cp437,
    .full_cell = "\xDB",
    .half_cell = "\xDD",
    .empty_cell = "\xB0",
    .line_end = "\r\n",
    .colour =
        {
            "\x1B[0;1;37m", /* heading */
            "\x1B[0;1;33m", /* topic */
            "\x1B[0;35m",   /* question */
            "\x1B[0;36m",   /* creator */
            "\x1B[0;1;32m", /* figures */
            "\x1B[0;1;36m", /* bar */
            "\x1B[0;34m",   /* rest of the bar */
            "\x1B[0;1;37m", /* answer */
        },
    .colour_end = "\x1B[0m",
    .start = "\x1B[0m\x1B[2J\x1B[H",
    .page_rows = BULLETIN_PAGE_ROWS,
    .columns = OUTPUT_COLUMNS - 1,
};

static const struct results_style ascii_style = {
    .text = text_ascii,
    .full_cell = "#",
    .half_cell = "+",
    .empty_cell = ".",
    .line_end = "\r\n",
    .colour = {},
    .colour_end = nullptr,
    .start = nullptr,
    .page_rows = BULLETIN_PAGE_ROWS,
    .columns = OUTPUT_COLUMNS - 1,
};

std::string poll_bulletin(const struct poll_data *p, enum bulletin_kind kind)
{
    std::string out;
    switch (kind) {
    case BULLETIN_ANSI:
        results_write(p, &ansi_style, &out);
        break;
    case BULLETIN_ASCII:
        results_write(p, &ascii_style, &out);
        break;
    case BULLETIN_HTML:
        out = poll_html(p);
        break;
    }
    return out;
}
