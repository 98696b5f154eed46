// The poll as the shell and the web see it: the report, the JSON export
// and the bulletins, from records built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "door/poll_outputs.h"

using namespace booth_test;

namespace {

/* Two questions, three voters: 2 of 3 for Cats, 1 for Dogs; 1 of 1 for
 * vi. */
std::unique_ptr<poll_data> small_poll()
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs", "Fish"}, "Alice Smith");
    add_question(p.get(), "Editor", "Which one?", {"vi"}, "Bob Jones");
    // A votes on both questions, B and C on the first alone, which gives the export different
    // lists of voted questions to show. Fish gets no vote, so a row with zero is covered too.
    int a = poll_enrol(p.get(), "A"), b = poll_enrol(p.get(), "B"), c = poll_enrol(p.get(), "C");
    poll_vote(p.get(), a, 0, 0);
    poll_vote(p.get(), b, 0, 0);
    poll_vote(p.get(), c, 0, 1);
    poll_vote(p.get(), a, 1, 0);
    return p;
}

// Treats the end mark as closing a line, not as parting two: "a\nb\n" gives two lines and no empty
// third. Text left after the last mark fails the test but is not returned, so the line checks that
// follow would not see it.
std::vector<std::string> split(const std::string &text, const std::string &end)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Each round moves past the mark it found, so after the last one the position equals the
    // text's length when the text ends properly.
    for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
        lines.push_back(text.substr(at, next - at));
    EXPECT_EQ(text.size(), at) << "text after the last line end";
    return lines;
}

/* Code points of a UTF-8 line (every character of a report is one column). */
size_t utf8_columns(const std::string &s)
{
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. The full block, E2 96
    // 88, adds one for E2 and nothing for the other two.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

/* The columns an ANSI line fills: its bytes but the escape sequences. */
size_t ansi_columns(const std::string &s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1B') {
            // Moves to the byte that ends the sequence, one from 0x40 to 0x7E. The opening bracket
            // lies in that range too and has to be left out, or the skip would stop there and the
            // parameters would count as columns. In ESC[0;34m it stops at the m, and the loop's
            // own step then passes it.
            while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E && s[i] != '['))
                i++;
            continue;
        }
        n++;
    }
    return n;
}

TEST(PollReport, ShowsEveryQuestionWithCountsTruncatedPercentagesBarsAndTotals)
{
    // Percentages are cut, not rounded: 2 of 3 is 66. The bars have ten cells and are cut to half
    // cells: 2 of 3 is 13 halves, six full cells and a half one, and 1 of 3 is 6 halves, three
    // full cells. The last question checks the singular "vote".
    auto p = small_poll();
    EXPECT_EQ("Voxtrellan poll results\n"
              "\n"
              "Question 1: Pets\n"
              "  Cats or dogs?\n"
              "  Created by: Alice Smith\n"
              "  2  66% \u2588\u2588\u2588\u2588\u2588\u2588\u258c\u2591\u2591\u2591 Cats\n"
              "  1  33% \u2588\u2588\u2588\u2591\u2591\u2591\u2591\u2591\u2591\u2591 Dogs\n"
              "  0   0% \u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591 Fish\n"
              "  Total: 3 votes\n"
              "\n"
              "Question 2: Editor\n"
              "  Which one?\n"
              "  Created by: Bob Jones\n"
              "  1 100% \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588 vi\n"
              "  Total: 1 vote\n"
              "\n"
              "Voters: 3\n",
              poll_report(p.get()));
}

TEST(PollReport, EmptyPollAndQuestionWithoutAnswers)
{
    auto p = empty_poll();
    EXPECT_EQ("Voxtrellan poll results\nNo questions in the poll.\n\nVoters: 0\n",
              poll_report(p.get()));
    // A question with no answers must still show its total, so the shares are worked out without
    // dividing by it.
    add_question(p.get(), "Blank", "Nothing to pick?", {});
    EXPECT_NE(std::string::npos, poll_report(p.get()).find("  (no answers)\n  Total: 0 votes\n"));
}

TEST(PollReport, TextsAreDecodedFromCp437)
{
    auto p = empty_poll();
    // These bytes mean something else in other character sets: 0x82 is an accented e in CP437, and
    // 0x01, a control code in ASCII, is a smiling face. One such byte or more goes into each of
    // the four kinds of text, so a field that skips the decoding is noticed.
    add_question(p.get(), "Caf\x82 \xDB\x01", "\xE1?", {"\x9B"}, "\x8E");
    std::string r = poll_report(p.get());
    EXPECT_NE(std::string::npos, r.find("Question 1: Caf\u00e9 \u2588\u263a\n"));
    EXPECT_NE(std::string::npos, r.find("  \u00df?\n"));
    EXPECT_NE(std::string::npos, r.find("Created by: \u00c4\n"));
    EXPECT_NE(std::string::npos, r.find(" \u00a2\n"));
}

/* Full-length texts and counts a damaged file may hold (the booth shows
 * them as they are) still give lines of 80 columns at most. */
TEST(PollReport, LinesStayWithinEightyColumnsWhateverTheFigures)
{
    auto p = empty_poll();
    std::string long_text(59, 'W'), long_name(35, 'N');
    // Fills every question and answer slot, so no layout is left out because a list is short.
    for (int q = 0; q < MAX_QUESTIONS; q++) {
        std::vector<std::string> answers(MAX_ANSWERS, long_text);
        add_question(p.get(), long_text, long_text, answers, long_name);
    }
    // The two ends of the 16-bit range give the widest counts, and a total of 1 makes the
    // percentage as long as it can be: 32767 votes of 1 is 3276700%. The second question adds a
    // negative total.
    p->votes[0][0] = -32768;
    p->votes[0][1] = 32767;
    p->total_votes[0] = 1;
    p->total_votes[1] = -7;
    p->votes[1][0] = 200;
    for (const std::string &line : split(poll_report(p.get()), "\n"))
        EXPECT_LE(utf8_columns(line), (size_t)OUTPUT_COLUMNS) << line;
    // The bulletins are held to 79 columns, one less than the report. On a terminal that wraps as
    // soon as column 80 is filled, the CR LF after a full line would leave an extra blank row and
    // upset the pages of 24. ASCII has one byte to a column, so the length is enough.
    for (const std::string &line : split(poll_bulletin(p.get(), BULLETIN_ASCII), "\r\n"))
        EXPECT_LT(line.size(), (size_t)OUTPUT_COLUMNS) << line;
    for (const std::string &line : split(poll_bulletin(p.get(), BULLETIN_ANSI), "\r\n"))
        EXPECT_LT(ansi_columns(line), (size_t)OUTPUT_COLUMNS) << line;
}

TEST(PollExport, WholeRecordAsJson)
{
    auto p = small_poll();
    // Holds the characters JSON must escape, the quote and the backslash, and byte 0xE9, which is
    // a capital theta in CP437 but an accented e in Latin-1.
    copy_text(p->quest_title[1], TITLE_LEN, "Say \"hi\" \\ \xE9");
    // The whole text is compared, so layout, commas and the order of the fields are fixed as well.
    // Question numbers count from 1 here, while the record's indexes count from 0.
    EXPECT_EQ("{\n"
              "  \"questions\": [\n"
              "    {\n"
              "      \"number\": 1,\n"
              "      \"topic\": \"Pets\",\n"
              "      \"text\": \"Cats or dogs?\",\n"
              "      \"creator\": \"Alice Smith\",\n"
              "      \"answers\": [\n"
              "        {\"text\": \"Cats\", \"votes\": 2},\n"
              "        {\"text\": \"Dogs\", \"votes\": 1},\n"
              "        {\"text\": \"Fish\", \"votes\": 0}\n"
              "      ],\n"
              "      \"total\": 3\n"
              "    },\n"
              "    {\n"
              "      \"number\": 2,\n"
              "      \"topic\": \"Say \\\"hi\\\" \\\\ \u0398\",\n"
              "      \"text\": \"Which one?\",\n"
              "      \"creator\": \"Bob Jones\",\n"
              "      \"answers\": [\n"
              "        {\"text\": \"vi\", \"votes\": 1}\n"
              "      ],\n"
              "      \"total\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"voters\": [\n"
              "    {\"name\": \"A\", \"voted\": [1, 2]},\n"
              "    {\"name\": \"B\", \"voted\": [1]},\n"
              "    {\"name\": \"C\", \"voted\": [1]}\n"
              "  ]\n"
              "}\n",
              poll_export(p.get()));
}

TEST(PollExport, EmptyListsAndFlagsThatAreNotOneOrOutsideTheQuestions)
{
    auto p = empty_poll();
    EXPECT_EQ("{\n  \"questions\": [],\n  \"voters\": []\n}\n", poll_export(p.get()));
    add_question(p.get(), "T", "Q", {});
    int u = poll_enrol(p.get(), "U");
    p->voted[u][0] = 2; /* neither voted nor not, as the booth lists it */
    p->voted[u][5] = 1; /* a slot not in use */
    EXPECT_NE(std::string::npos, poll_export(p.get()).find("\"answers\": [],"));
    // Two separate rules give this empty list: the flag 2 is not equal to 1, and slot 5 lies
    // beyond the single question in use.
    EXPECT_NE(std::string::npos, poll_export(p.get()).find("{\"name\": \"U\", \"voted\": []}"));
}

/* A question of 20 answers fills a page of 24 rows on its own; one that
 * would not fit the rows left starts the next page. */
TEST(PollBulletin, PagesOfTwentyFourRowsNeverSplitAQuestion)
{
    auto p = empty_poll();
    // A question takes four rows besides its answers: heading, text, creator and total. Small
    // fills rows 2 to 6, and Full needs 4 + 20 = 24, a page to itself. Mid takes 14 rows from 48;
    // after its blank row only 9 are left before 72, too few for the 14 of Mid 2.
    add_question(p.get(), "Small", "One answer", {"a"});
    add_question(p.get(), "Full", "Twenty answers", std::vector<std::string>(MAX_ANSWERS, "x"));
    add_question(p.get(), "Mid", "Ten answers", std::vector<std::string>(10, "y"));
    add_question(p.get(), "Mid 2", "Ten answers", std::vector<std::string>(10, "z"));
    std::vector<std::string> lines = split(poll_bulletin(p.get(), BULLETIN_ASCII), "\r\n");
    // Gives the first line that begins with the text, as rfind from position 0 can match nowhere
    // else. If there is none, -1 equals no expected row and the check fails.
    auto row_of = [&](const std::string &start) {
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind(start, 0) == 0)
                return (int)i;
        return -1;
    };
    EXPECT_EQ(2, row_of("Question 1: Small"));
    EXPECT_EQ(24, row_of("Question 2: Full"));
    // The last row of the second page, which shows that Full uses all 24.
    EXPECT_EQ("  Total: 0 votes", lines[47]);
    EXPECT_EQ(48, row_of("Question 3: Mid"));
    EXPECT_EQ(72, row_of("Question 4: Mid 2"));
    // Starts at 8 because row 7 is the usual blank row after a question; the rest are there only
    // to push Full to the next page.
    for (int r = 8; r < 24; r++)
        EXPECT_EQ("", lines[r]) << "row " << r << " pads the first page";
    EXPECT_EQ("Voters: 0", lines.back());
}

TEST(PollBulletin, AnsiHasColouredBarsAndNoControlCodesFromTheRecord)
{
    auto p = small_poll();
    // An escape sequence that would clear the screen, a bell, and a printable CP437 byte, which
    // has to be kept in one form and replaced in the other.
    copy_text(p->quest_answers[0][0], TITLE_LEN, "Cats\x1B[2J\x07\xAE");
    std::string ansi = poll_bulletin(p.get(), BULLETIN_ANSI);
    // The bulletin's own opening: colours reset, screen cleared, cursor home. These sequences are
    // expected, so a search for stray escapes in the whole text would prove nothing; the exact
    // line below does it instead.
    EXPECT_EQ(0u, ansi.find("\x1B[0m\x1B[2J\x1B[H"));
    // The escape byte becomes a question mark and the rest of the sequence remains as plain text.
    // 0xAE is a character in CP437 and passes unchanged.
    EXPECT_NE(std::string::npos,
              ansi.find("\x1B[0;1;32m  2  66% \x1B[0;1;36m\xDB\xDB\xDB\xDB\xDB\xDB\xDD"
                        "\x1B[0;34m\xB0\xB0\xB0\x1B[0;1;37m \x1B[0;1;37mCats?[2J?\xAE\x1B[0m\r\n"));
    EXPECT_EQ(std::string::npos, ansi.find('\x07'));
    std::string ascii = poll_bulletin(p.get(), BULLETIN_ASCII);
    // ASCII has no half block, so the plus sign stands for the half cell, and 0xAE also turns into
    // a question mark.
    EXPECT_NE(std::string::npos, ascii.find("  2  66% ######+... Cats?[2J??\r\n"));
    EXPECT_NE(std::string::npos, ascii.find("  1  33% ###....... Dogs\r\n"));
}

TEST(PollBulletin, HtmlEscapesEverythingTypedAndSizesBarsByShare)
{
    auto p = small_poll();
    // Topic, text, creator and answer each get markup of their own, because each is written by a
    // separate call and any one could miss the escaping.
    copy_text(p->quest_title[0], TITLE_LEN, "<script>alert(1)</script>");
    copy_text(p->quest_text[0], TITLE_LEN, "a & b \"c\" 'd'");
    copy_text(p->quest_by[0], TITLE_LEN, "<b>Eve</b>");
    copy_text(p->quest_answers[0][1], TITLE_LEN, "</span><img src=x onerror=alert(2)>");
    std::string html = poll_bulletin(p.get(), BULLETIN_HTML);
    EXPECT_EQ(0u, html.find("<!DOCTYPE html>\n"));
    EXPECT_NE(std::string::npos, html.find("<h2>1. &lt;script&gt;alert(1)&lt;/script&gt;</h2>"));
    EXPECT_NE(std::string::npos, html.find("a &amp; b &quot;c&quot; &#39;d&#39;"));
    EXPECT_NE(std::string::npos, html.find("Created by &lt;b&gt;Eve&lt;/b&gt;"));
    // The words src=x stay in the page as text, which is why the later check looks for src
    // together with its opening quote.
    EXPECT_NE(std::string::npos, html.find("&lt;/span&gt;&lt;img src=x onerror=alert(2)&gt;"));
    EXPECT_EQ(std::string::npos, html.find("<script"));
    EXPECT_EQ(std::string::npos, html.find("<img"));
    // The bar takes the exact share to four decimals, while the figure beside it is cut to 66%.
    // The four widths are those of Cats, Dogs, Fish and vi.
    EXPECT_NE(std::string::npos, html.find("style=\"width:66.6667%\""));
    EXPECT_NE(std::string::npos, html.find("style=\"width:33.3333%\""));
    EXPECT_NE(std::string::npos, html.find("style=\"width:0.0000%\""));
    EXPECT_NE(std::string::npos, html.find("style=\"width:100.0000%\""));
    /* Self-contained: nothing is fetched from anywhere. */
    EXPECT_EQ(std::string::npos, html.find("src=\""));
    EXPECT_EQ(std::string::npos, html.find("href="));
    // Covers the style sheet, which could fetch an image or a font without any tag.
    EXPECT_EQ(std::string::npos, html.find("url("));
}

TEST(PollBulletin, HtmlBarOfDamagedCountsStaysWithinItsBox)
{
    auto p = empty_poll();
    add_question(p.get(), "T", "Q", {"over", "under"});
    // 500 votes of 2 would be 25000% and are held at 100, so the bar cannot outgrow its box. A
    // negative count gives 0, not a negative width.
    p->votes[0][0] = 500;
    p->votes[0][1] = -3;
    p->total_votes[0] = 2;
    std::string html = poll_bulletin(p.get(), BULLETIN_HTML);
    EXPECT_NE(std::string::npos, html.find("style=\"width:100.0000%\""));
    EXPECT_NE(std::string::npos, html.find("style=\"width:0.0000%\""));
}

} // namespace
