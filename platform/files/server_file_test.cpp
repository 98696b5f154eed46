// The door server's file: the boards it lets in and the calls' defaults,
// taken whole or refused with the line that is wrong.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/server_file.h"
#include "testing/fixtures.h"

namespace {

// Runs small texts through srv_parse and one real file through srv_load, then checks the values,
// the lookups and the exact error phrases. parse hands the reason back as a string, which is empty
// when the text was good because its buffer starts that way. The static srv_conf objects are
// reused without clearing, which works because each parse begins with srv_defaults. A reworded
// message in the parser has to be changed here too.
int parse(const std::string &text, srv_conf *c, std::string *why = nullptr)
{
    char w[256] = "";
    int r = srv_parse(text.data(), text.size(), c, w, sizeof w);
    if (why)
        *why = w;
    return r;
}

TEST(ServerFile, SettingsAndBoardsAreRead)
{
    static srv_conf c;
    // The text mixes what the line cutting must cope with: a comment, doubled blanks, a CR before
    // the LF, an empty line, indented settings, and a '#' inside a value, which starts no comment.
    ASSERT_EQ(0, parse("# the booth of the network\n"
                       "board-name  Door Net Booth\r\n"
                       "sysop Rob Sysop\n"
                       "minutes 45\n"
                       "nodes 4\n"
                       "node-table /var/lib/voxtrellan/nodes.lock\n"
                       "handshake-seconds 3\n"
                       "\n"
                       "board SYN\n"
                       "  secret  pass word#1 \n"
                       "  name Sync Central\n"
                       "board dp\n"
                       "  from 127.0.0.1, ::1 ::ffff:10.0.0.7\n",
                       &c));
    EXPECT_STREQ("Door Net Booth", c.board_name);
    EXPECT_STREQ("Rob Sysop", c.sysop);
    EXPECT_EQ(45, c.minutes);
    EXPECT_EQ(4, c.nodes);
    EXPECT_EQ(3, c.handshake_seconds);
    EXPECT_STREQ("/var/lib/voxtrellan/nodes.lock", c.node_table);
    ASSERT_EQ(2, c.nboards);
    EXPECT_STREQ("pass word#1", c.boards[0].secret);
    EXPECT_STREQ("Sync Central", c.boards[0].name);
    ASSERT_EQ(3, c.boards[1].nfrom);
    EXPECT_STREQ("10.0.0.7", c.boards[1].from[2]);
    EXPECT_EQ(&c.boards[1], srv_board_of(&c, "DP"));
    EXPECT_TRUE(srv_address_allowed(&c.boards[1], "::1"));
    EXPECT_FALSE(srv_address_allowed(&c.boards[1], "127.0.0.2"));
    EXPECT_TRUE(srv_secret_matches(&c.boards[0], "pass word#1"));
    // Nothing at all, one character short, one character too many, and the right letters in the
    // wrong case.
    for (const char *wrong : {"", "pass word#", "pass word#12", "PASS WORD#1"})
        EXPECT_FALSE(srv_secret_matches(&c.boards[0], wrong)) << wrong;
    EXPECT_FALSE(srv_secret_matches(&c.boards[1], "")); /* no secret is no empty secret */
}

TEST(ServerFile, AnEmptyFileHasTheDefaultsAndLetsNobodyIn)
{
    static srv_conf c;
    // With no bytes the line loop never runs, and the check of the last board is skipped because
    // nboards is 0.
    ASSERT_EQ(0, parse("", &c));
    EXPECT_STREQ("Voxtrellan", c.board_name);
    EXPECT_EQ(60, c.minutes);
    EXPECT_EQ(32, c.nodes);
    EXPECT_EQ(10, c.handshake_seconds);
    EXPECT_STREQ("rlogin-nodes.lock", c.node_table);
    EXPECT_EQ(0, c.nboards);
}

TEST(ServerFile, AFileWithAnyFaultIsRefusedWithItsLine)
{
    // Each text has one fault, and the reason must match to the letter. A lone "board SYN" gets no
    // line number, since its fault shows only after the last line; followed by another board, it
    // is reported at that board's line.
    struct row {
        const char *text, *why;
    } rows[] = {
        {"colour red\n", "line 1 (colour): an unknown keyword"},
        {"minutes 0\n", "line 1 (minutes): minutes are 1 to 1440"},
        {"nodes 100\n", "line 1 (nodes): nodes are 1 to 99"},
        {"nodes 4x\n", "line 1 (nodes): nodes are 1 to 99"},
        {"\nminutes\n", "line 2 (minutes): a keyword without a value"},
        {"secret x\n", "line 1 (secret): a board's setting before any board line"},
        {"board SYN\n", "the last board has neither a secret nor addresses"},
        {"board SYN\nboard DP\nfrom ::1\n",
         "line 2 (board): the board before has neither a secret nor addresses"},
        {"board SYN\nsecret a\nboard syn\nsecret b\n", "line 3 (board): a second board of the same tag"},
        {"board TOOLONGTAG\n", "line 1 (board): a tag is 1 to 8 letters, digits, '-' or '_'"},
        {"board S]N\n", "line 1 (board): a tag is 1 to 8 letters, digits, '-' or '_'"},
        {"board SYN\nfrom 127.0.0.300\n",
         "line 2 (from): not an IPv4 or IPv6 address (nor \"local\")"},
        {"board SYN\nfrom 1.1.1.1 2.2.2.2 3.3.3.3 4.4.4.4 5.5.5.5 6.6.6.6 7.7.7.7 8.8.8.8 9.9.9.9\n",
         "line 2 (from): more than 8 addresses for one board"},
        {"board SYN\nsecret a\nminutes 5\n",
         "line 3 (minutes): a server's setting after the first board line (or an unknown keyword)"},
        {"board SYN\nsecret a\nname Bad\x1b[2JName\n",
         "line 3 (name): a name of up to 39 printable characters"},
    };
    for (const row &r : rows) {
        // Names the text in a failure's output, as the rows share the same checks.
        SCOPED_TRACE(r.text);
        static srv_conf c;
        std::string why;
        EXPECT_EQ(-1, parse(r.text, &c, &why));
        EXPECT_EQ(r.why, why);
    }
    static srv_conf c;
    std::string why;
    // The length is passed because a string built from the literal alone would stop at the NUL,
    // and the parser would never see it.
    EXPECT_EQ(-1, parse(std::string("board SYN\nsecret a\0b\n", 22), &c, &why));
    EXPECT_EQ("line 2: longer than 1023 bytes or holds a NUL", why);
}

TEST(ServerFile, LoadedFromThePathGivenOrRefusedWithWhy)
{
    scratch_dir d("server-file");
    std::string path = d.path("server.conf");
    static srv_conf c;
    char why[400];
    srv_set_path(path.c_str());
    // The file is not there yet, so this covers a failed read; the reason starts with the path.
    EXPECT_EQ(-1, srv_load(&c, why, sizeof why));
    EXPECT_EQ(path + ": no such file", std::string(why));
    d.put("server.conf", "board DP\nfrom local\n");
    EXPECT_EQ(0, srv_load(&c, why, sizeof why)) << why;
    EXPECT_STREQ("local", c.boards[0].from[0]);
    // path is about to go out of scope and only its pointer was kept, so the setting must be
    // undone here; this also shows that NULL restores the default.
    srv_set_path(nullptr);
    EXPECT_STREQ("/etc/voxtrellan/server.conf", srv_path());
}

} // namespace
