/* The whole record as JSON, for programs: every question in use with its
 * answers and counts, and every enrolled voter with the questions the
 * booth counts as voted on (those whose flag is 1, as the results list
 * has them). Texts are decoded from CP437. */
#include "door/poll_outputs.h"

#include <stdio.h>

#include "door/poll_text.h"

static void number(std::string *out, int value)
{
    char s[16];
    snprintf(s, sizeof s, "%d", value);
    *out += s;
}

static void question(std::string *out, const struct poll_data *p, int q)
{
    *out += "    {\n      \"number\": ";
    number(out, q + 1);
    *out += ",\n      \"topic\": ";
    text_json(out, p->quest_title[q]);
    *out += ",\n      \"text\": ";
    text_json(out, p->quest_text[q]);
    *out += ",\n      \"creator\": ";
    text_json(out, p->quest_by[q]);
    *out += ",\n      \"answers\": [";
    for (int a = 0; a < p->quest_num_ans[q]; a++) {
        *out += a == 0 ? "\n        {\"text\": " : ",\n        {\"text\": ";
        text_json(out, p->quest_answers[q][a]);
        *out += ", \"votes\": ";
        number(out, p->votes[q][a]);
        *out += "}";
    }
    *out += p->quest_num_ans[q] > 0 ? "\n      ],\n      \"total\": " : "],\n      \"total\": ";
    number(out, p->total_votes[q]);
    *out += "\n    }";
}

static void voter(std::string *out, const struct poll_data *p, int u)
{
    *out += "    {\"name\": ";
    text_json(out, p->user[u]);
    *out += ", \"voted\": [";
    bool first = true;
    for (int q = 0; q < p->num_questions; q++) {
        if (p->voted[u][q] != 1)
            continue;
        if (!first)
            *out += ", ";
        number(out, q + 1);
        first = false;
    }
    *out += "]}";
}

std::string poll_export(const struct poll_data *p)
{
    std::string out = "{\n  \"questions\": [";
    for (int q = 0; q < p->num_questions; q++) {
        out += q == 0 ? "\n" : ",\n";
        question(&out, p, q);
    }
    out += p->num_questions > 0 ? "\n  ],\n  \"voters\": [" : "],\n  \"voters\": [";
    for (int u = 0; u < p->num_users; u++) {
        out += u == 0 ? "\n" : ",\n";
        voter(&out, p, u);
    }
    out += p->num_users > 0 ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}
