/* The report for the shell: the results as plain UTF-8 text. */
#include "door/poll_outputs.h"
#include "door/poll_results.h"
#include "door/poll_text.h"

static const struct results_style report_style = {
    .text = text_utf8,
    .full_cell = "\xDB",
    .half_cell = "\xDD",
    .empty_cell = "\xB0",
    .line_end = "\n",
    .colour = {},
    .colour_end = nullptr,
    .start = nullptr,
    .page_rows = 0,
    .columns = OUTPUT_COLUMNS,
};

std::string poll_report(const struct poll_data *p)
{
    std::string out;
    results_write(p, &report_style, &out);
    return out;
}
