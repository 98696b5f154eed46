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

namespace {

[[noreturn]] void fail(const char *what, const std::string &doc, size_t at)
{
    fprintf(stderr, "%s at byte %zu of:\n%s\n", what, at, doc.c_str());
    abort();
}

/* A JSON value from at (RFC 8259, what the export can hold). */
struct json_reader {
    const std::string &s;
    size_t at = 0;

    void space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n'))
            at++;
    }
    void expect(char c)
    {
        space();
        if (at >= s.size() || s[at] != c)
            fail("JSON: unexpected byte", s, at);
        at++;
    }
    bool next_is(char c)
    {
        space();
        return at < s.size() && s[at] == c;
    }
    void string()
    {
        expect('"');
        while (at < s.size() && s[at] != '"') {
            unsigned char c = (unsigned char)s[at];
            if (c < 0x20)
                fail("JSON: control character in a string", s, at);
            at += c == '\\' ? 2 : 1;
        }
        expect('"');
    }
    void value()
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
            if (at < s.size() && s[at] == '-')
                at++;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                at++;
            if (at == from || (s[from] == '-' && at == from + 1))
                fail("JSON: not a value", s, from);
        }
    }
    void members(char close, bool named)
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

void valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0 || i + n > s.size())
            fail("not UTF-8", s, i);
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                fail("not UTF-8", s, i);
        i += n;
    }
}

/* Lines ended by end, none wider than columns (escape sequences and
 * UTF-8 continuation bytes take none), no other control code. */
void lines_within(const std::string &s, const std::string &end, size_t columns, bool ansi)
{
    size_t width = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        if (s.compare(i, end.size(), end) == 0) {
            i += end.size() - 1;
            width = 0;
        } else if (ansi && c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            for (i += 2; i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E); i++)
                ;
        } else if (c < 0x20 || c == 0x7F) {
            fail("control code in a screen", s, i);
        } else if (ansi || (c & 0xC0) != 0x80) {
            if (++width > columns)
                fail("line too wide", s, i);
        }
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
    /* Past the style sheet, every '<' is one of the page's own tags. */
    static const char *const tags[] = {"<h1", "</h1", "<section", "</section", "<h2", "</h2", "<p", "</p",
                                       "<ol", "</ol", "<li", "</li", "<div", "</div",
                                       "<span", "</span", "</body", "</html"};
    for (size_t at = html.find("<body>"); (at = html.find('<', at + 1)) != std::string::npos;) {
        bool known = false;
        for (const char *t : tags)
            known = known || html.compare(at, strlen(t), t) == 0;
        if (!known)
            fail("markup that is not the page's", html, at);
    }
    return 0;
}
