/*
 * Lays a poll out as blocks of lines, one for the title, one for each question and one for the
 * voter count, and appends them to a string in the given style. The helpers build a line piece by
 * piece, finish moves it into the writer's block, and emit writes the block and empties it. A line
 * counts its columns apart from its bytes, since colour codes and multi-byte characters add bytes
 * without adding columns. The row reached on the page is kept by results_write and handed to every
 * emit, so blocks must be emitted in reading order.
 */
#include "door/poll_results.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "door/tally.h"

namespace {

/* One line in the making: its bytes and the columns they fill. */
struct line {
    std::string bytes;
    int columns = 0;
    bool coloured = false;
};

struct writer {
    const struct results_style *style;
    std::vector<line> lines; /* the block being laid out */
};

void colour(writer &w, line &l, results_part part)
{
    const char *c = w.style->colour[part];
    if (c) {
        l.bytes += c;
        l.coloured = true;
    }
}

/* ASCII text of the program's own, with the columns it takes. */
void plain(writer &w, line &l, results_part part, const char *s)
{
    colour(w, l, part);
    l.bytes += s;
    l.columns += (int)strlen(s);
}

/* A record text cut to the columns left on the line (a damaged count
 * may have widened the figures before it). */
void record_text(writer &w, line &l, results_part part, const char *text)
{
    char cut[TITLE_LEN];
    // With 40 columns allowed and 22 filled, room is 18 and copy_text gets a size of 19, one more
    // for the terminator. The size of cut caps it on wide lines.
    int room = w.style->columns - l.columns;
    if (room < 0)
        room = 0;
    copy_text(cut, (size_t)room + 1 < sizeof cut ? (size_t)room + 1 : sizeof cut, text);
    colour(w, l, part);
    w.style->text(&l.bytes, cut);
    // The CP437 bytes are counted, one column each, not what text appended, which may be longer.
    l.columns += (int)strlen(cut);
}

void bar(writer &w, line &l, int count, int total)
{
    // The bar is measured in half cells, 20 for a full one: 7 halves give 3 full cells, a half one
    // and 6 empty ones. The width stays at 10 only while halves lies within 0 to 20.
    int halves = tally_cells(count, total, 2 * RESULTS_BAR_CELLS);
    int cells = 0;
    colour(w, l, PART_BAR);
    for (; cells < halves / 2; cells++)
        w.style->text(&l.bytes, w.style->full_cell);
    if (halves % 2) {
        w.style->text(&l.bytes, w.style->half_cell);
        cells++;
    }
    colour(w, l, PART_BAR_REST);
    for (; cells < RESULTS_BAR_CELLS; cells++)
        w.style->text(&l.bytes, w.style->empty_cell);
    l.columns += RESULTS_BAR_CELLS;
}

void finish(writer &w, line &l)
{
    w.lines.push_back(std::move(l));
    // A moved-from line would keep its columns and colour flag, so the next line needs a fresh
    // one.
    l = line();
}

void question_block(writer &w, const struct poll_data *p, int q)
{
    char figures[48];
    line l;
    snprintf(figures, sizeof figures, "Question %d: ", q + 1);
    plain(w, l, PART_HEADING, figures);
    record_text(w, l, PART_TOPIC, p->quest_title[q]);
    finish(w, l);
    plain(w, l, PART_QUESTION, "  ");
    record_text(w, l, PART_QUESTION, p->quest_text[q]);
    finish(w, l);
    plain(w, l, PART_CREATOR, "  Created by: ");
    record_text(w, l, PART_CREATOR, p->quest_by[q]);
    finish(w, l);
    int total = p->total_votes[q];
    for (int a = 0; a < p->quest_num_ans[q]; a++) {
        int count = p->votes[q][a];
        snprintf(figures, sizeof figures, "%3d %3d%% ", count, tally_percent(count, total));
        plain(w, l, PART_FIGURES, figures);
        bar(w, l, count, total);
        plain(w, l, PART_ANSWER, " ");
        record_text(w, l, PART_ANSWER, p->quest_answers[q][a]);
        finish(w, l);
    }
    if (p->quest_num_ans[q] == 0) {
        plain(w, l, PART_ANSWER, "  (no answers)");
        finish(w, l);
    }
    snprintf(figures, sizeof figures, "  Total: %d vote%s", total, total == 1 ? "" : "s");
    plain(w, l, PART_FIGURES, figures);
    finish(w, l);
}

/* Writes the block's lines, after an empty line when the page has some
 * already, or at the top of a new page when they would not fit. */
void emit(writer &w, std::string *out, int *rows)
{
    const struct results_style *s = w.style;
    // The separating empty line counts too: with 24 rows to a page and 19 used, 5 lines need 6, so
    // 5 empty lines fill the page and the block starts the next one without a separator.
    int need = (int)w.lines.size() + (*rows > 0 ? 1 : 0);
    if (s->page_rows > 0 && *rows > 0 && *rows + need > s->page_rows) {
        for (; *rows < s->page_rows; ++*rows)
            *out += s->line_end;
        *rows = 0;
    }
    if (*rows > 0) {
        *out += s->line_end;
        ++*rows;
    }
    for (const line &l : w.lines) {
        *out += l.bytes;
        if (l.coloured && s->colour_end)
            *out += s->colour_end;
        *out += s->line_end;
        ++*rows;
    }
    // A page filled exactly wraps to 0, so the next block gets no empty line before it. A block
    // longer than a page runs on: 26 lines from the top of a 24-row page leave rows at 2.
    if (s->page_rows > 0)
        *rows %= s->page_rows;
    w.lines.clear();
}

} // namespace

void results_write(const struct poll_data *p, const struct results_style *style, std::string *out)
{
    writer w{style, {}};
    int rows = 0;
    char figures[64];
    if (style->start)
        *out += style->start;
    line l;
    plain(w, l, PART_HEADING, "Voxtrellan poll results");
    finish(w, l);
    if (p->num_questions == 0) {
        plain(w, l, PART_ANSWER, "No questions in the poll.");
        finish(w, l);
    }
    emit(w, out, &rows);
    for (int q = 0; q < p->num_questions; q++) {
        question_block(w, p, q);
        emit(w, out, &rows);
    }
    snprintf(figures, sizeof figures, "Voters: %d", p->num_users);
    plain(w, l, PART_HEADING, figures);
    finish(w, l);
    emit(w, out, &rows);
}
