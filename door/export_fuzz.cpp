/* Fuzz target of the poll's outputs: the input is a poll file of any
 * length and bytes, read as the booth reads it. The export is valid JSON
 * in valid UTF-8; the report's lines are of at most 80 columns and the
 * ANSI and ASCII bulletins' of at most 79, with no control code but
 * their own line ends and escape sequences; the web page holds no markup
 * but its own. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "door/poll.h"
#include "door/poll_outputs.h"
#include "fuzz/harness.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &doc, size_t at)
{
    fprintf(stderr, "%s at byte %zu of:\n%s\n", what, at, doc.c_str());
    abort();
}

/* The checks below read every byte of documents of up to a hundred
 * kilobytes, five of them an input: through std::string, and with the
 * fuzzer's coverage of each comparison, that cost several times the
 * outputs' making. So they read plain bytes and are left out of the
 * coverage (FZ_CHECK): what they compare says nothing of the code fuzzed. */

/* Whether s holds t at at. */
FZ_CHECK inline bool holds_at(const std::string &s, size_t at, const char *t)
{
    const char *p = s.data() + at;
    size_t left = s.size() - at;
    size_t k = 0;
    for (; t[k] != '\0'; k++)
        if (k >= left || p[k] != t[k])
            return false;
    return true;
}

/* A JSON value from at (RFC 8259, what the export can hold). */
struct json_reader {
    const std::string &doc;
    const char *s;
    size_t n;
    size_t at = 0;

    explicit json_reader(const std::string &d) : doc(d), s(d.data()), n(d.size()) {}

    FZ_CHECK void space()
    {
        while (at < n && (s[at] == ' ' || s[at] == '\n'))
            at++;
    }
    FZ_CHECK void expect(char c)
    {
        space();
        if (at >= n || s[at] != c)
            fail("JSON: unexpected byte", doc, at);
        at++;
    }
    FZ_CHECK bool next_is(char c)
    {
        space();
        return at < n && s[at] == c;
    }
    FZ_CHECK void string()
    {
        expect('"');
        while (at < n && s[at] != '"') {
            unsigned char c = (unsigned char)s[at];
            if (c < 0x20)
                fail("JSON: control character in a string", doc, at);
            at += c == '\\' ? 2 : 1;
        }
        expect('"');
    }
    FZ_CHECK void value()
    {
        space();
        if (next_is('{')) {
            members('}', true);
        } else if (next_is('[')) {
            members(']', false);
        } else if (next_is('"')) {
            string();
        } else {
            size_t from = at;
            if (at < n && s[at] == '-')
                at++;
            while (at < n && s[at] >= '0' && s[at] <= '9')
                at++;
            if (at == from || (s[from] == '-' && at == from + 1))
                fail("JSON: not a value", doc, from);
        }
    }
    FZ_CHECK void members(char close, bool named)
    {
        at++;
        if (next_is(close)) {
            at++;
            return;
        }
        for (;;) {
            if (named) {
                string();
                expect(':');
            }
            value();
            if (!next_is(','))
                break;
            at++;
        }
        expect(close);
    }
};

FZ_CHECK void valid_utf8(const std::string &doc)
{
    const unsigned char *s = (const unsigned char *)doc.data();
    size_t n = doc.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (len == 0 || i + len > n)
            fail("not UTF-8", doc, i);
        for (size_t k = 1; k < len; k++)
            if ((s[i + k] & 0xC0) != 0x80)
                fail("not UTF-8", doc, i);
        i += len;
    }
}

/* Lines ended by end, none wider than columns (escape sequences and
 * UTF-8 continuation bytes take none), no other control code. */
FZ_CHECK void lines_within(const std::string &doc, const char *end, size_t columns, bool ansi)
{
    const unsigned char *s = (const unsigned char *)doc.data();
    size_t n = doc.size();
    size_t end_len = strlen(end);
    size_t width = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = s[i];
        if (c == (unsigned char)end[0] && holds_at(doc, i, end)) {
            i += end_len - 1;
            width = 0;
        } else if (ansi && c == 0x1B && i + 1 < n && s[i + 1] == '[') {
            for (i += 2; i < n && !(s[i] >= 0x40 && s[i] <= 0x7E); i++)
                ;
        } else if (c < 0x20 || c == 0x7F) {
            fail("control code in a screen", doc, i);
        } else if (ansi || (c & 0xC0) != 0x80) {
            if (++width > columns)
                fail("line too wide", doc, i);
        }
    }
}

/* Past the style sheet, every '<' is one of the page's own tags. */
FZ_CHECK void only_own_markup(const std::string &html)
{
    static const char *const tags[] = {"<h1", "</h1", "<section", "</section", "<h2", "</h2", "<p", "</p",
                                       "<ol", "</ol", "<li", "</li", "<div", "</div",
                                       "<span", "</span", "</body", "</html"};
    size_t n = html.size();
    size_t body = 0;
    while (body < n && !(html.data()[body] == '<' && holds_at(html, body, "<body>")))
        body++;
    /* A page without its body is checked whole, and fails. */
    const char *p = html.data();
    for (size_t at = body < n ? body + 1 : 0; at < n; at++) {
        if (p[at] != '<')
            continue;
        /* Only the tags that go on as this one does are compared whole. */
        char next = at + 1 < n ? p[at + 1] : '\0';
        bool known = false;
        for (size_t t = 0; !known && t < sizeof tags / sizeof tags[0]; t++)
            known = tags[t][1] == next && holds_at(html, at, tags[t]);
        if (!known)
            fail("markup that is not the page's", html, at);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static struct poll_data p;
    poll_decode(&p, data, size);

    std::string json = poll_export(&p);
    valid_utf8(json);
    json_reader r{json};
    r.value();
    r.space();
    if (r.at != json.size())
        fail("JSON: bytes after the document", json, r.at);

    std::string report = poll_report(&p);
    valid_utf8(report);
    lines_within(report, "\n", OUTPUT_COLUMNS, false);
    lines_within(poll_bulletin(&p, BULLETIN_ASCII), "\r\n", OUTPUT_COLUMNS - 1, false);
    lines_within(poll_bulletin(&p, BULLETIN_ANSI), "\r\n", OUTPUT_COLUMNS - 1, true);

    std::string html = poll_bulletin(&p, BULLETIN_HTML);
    valid_utf8(html);
    only_own_markup(html);
    return 0;
}
