/* The results as one web page that needs nothing else: its style sheet is
 * inside it, it has no script, the bars are boxes whose widths are the
 * answers' shares of their question's votes, and the layout narrows to a
 * phone's screen. Every text from the record is escaped, so that what a
 * caller typed shows as text and never becomes markup. */
#include "door/poll_outputs.h"

#include <stdio.h>

#include "door/poll_text.h"
#include "door/tally.h"

static const char page_head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Voxtrellan poll results</title>\n"
    "<style>\n"
    "body{font-family:system-ui,sans-serif;line-height:1.35;margin:0 auto;max-width:46rem;"
    "padding:1rem;background:#fdfdfd;color:#161616}\n"
    "h1{font-size:1.6rem;margin:.3rem 0 1rem}\n"
    "section{border-top:1px solid #ccc;padding:.6rem 0 .4rem}\n"
    "h2{font-size:1.2rem;margin:.2rem 0;overflow-wrap:anywhere}\n"
    "p{margin:.2rem 0;overflow-wrap:anywhere}\n"
    ".by,.total{color:#555;font-size:.9rem}\n"
    "ol{list-style:none;padding:0;margin:.6rem 0}\n"
    "li{margin:.5rem 0}\n"
    ".answer{display:flex;justify-content:space-between;gap:1rem}\n"
    ".answer-text{overflow-wrap:anywhere}\n"
    ".figures{white-space:nowrap;font-variant-numeric:tabular-nums}\n"
    ".bar{background:#e2e4ea;height:.8rem;border-radius:.25rem;overflow:hidden}\n"
    ".fill{background:#2464c8;height:100%}\n"
    "@media (prefers-color-scheme:dark){body{background:#161616;color:#eee}"
    ".by,.total{color:#aaa}.bar{background:#333}.fill{background:#5a9cff}}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>Voxtrellan poll results</h1>\n";

static void number(std::string *out, const char *format, int value)
{
    char s[128];
    snprintf(s, sizeof s, format, value);
    *out += s;
}

/* The bar's width: the answer's exact share of the question's votes,
 * as a percentage of the bar's box, between 0 and 100. */
static void bar_width(std::string *out, int count, int total)
{
    double share = total > 0 && count > 0 ? 100.0 * count / total : 0.0;
    if (share > 100.0)
        share = 100.0;
    char s[32];
    snprintf(s, sizeof s, "%.4f%%", share);
    *out += s;
}

static void question(std::string *out, const struct poll_data *p, int q)
{
    int total = p->total_votes[q];
    number(out, "<section class=\"question\" id=\"q%d\">\n", q + 1);
    number(out, "<h2>%d. ", q + 1);
    text_html(out, p->quest_title[q]);
    *out += "</h2>\n<p class=\"text\">";
    text_html(out, p->quest_text[q]);
    *out += "</p>\n<p class=\"by\">Created by ";
    text_html(out, p->quest_by[q]);
    *out += "</p>\n<ol>\n";
    for (int a = 0; a < p->quest_num_ans[q]; a++) {
        int count = p->votes[q][a];
        *out += "<li><div class=\"answer\"><span class=\"answer-text\">";
        text_html(out, p->quest_answers[q][a]);
        number(out, "</span><span class=\"figures\"><span class=\"count\">%d</span> ", count);
        *out += count == 1 ? "vote, " : "votes, ";
        number(out, "<span class=\"percent\">%d%%</span></span></div>\n",
               tally_percent(count, total));
        *out += "<div class=\"bar\"><div class=\"fill\" style=\"width:";
        bar_width(out, count, total);
        *out += "\"></div></div></li>\n";
    }
    *out += "</ol>\n";
    if (p->quest_num_ans[q] == 0)
        *out += "<p class=\"total\">No answers.</p>\n";
    number(out, "<p class=\"total\">Total: %d ", total);
    *out += total == 1 ? "vote" : "votes";
    *out += "</p>\n</section>\n";
}

std::string poll_html(const struct poll_data *p)
{
    std::string out = page_head;
    if (p->num_questions == 0)
        out += "<p>No questions in the poll.</p>\n";
    for (int q = 0; q < p->num_questions; q++)
        question(&out, p, q);
    number(&out, "<p class=\"voters\">Voters: %d</p>\n", p->num_users);
    out += "</body>\n</html>\n";
    return out;
}
