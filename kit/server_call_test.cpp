// A door server's callers: which boards get in, by secret or address,
// under which voter name, and what their terminal says.
#include <gtest/gtest.h>

#include <string>

#include "kit/od_server.h"
#include "platform/line/line.h"
#include "platform/files/server_file.h"

namespace {

const char kFile[] = "board SYN\n"
                     "  secret s3cret\n"
                     "board DP\n"
                     "  from 127.0.0.1 ::1\n"
                     "board BOTH\n"
                     "  secret b0th\n"
                     "  from 10.0.0.9\n"
                     "board LONGTAG8\n"
                     "  secret long\n";

const srv_conf *conf()
{
    static srv_conf c;
    char why[200];
    if (srv_parse(kFile, sizeof kFile - 1, &c, why, sizeof why) != 0)
        ADD_FAILURE() << why;
    return &c;
}

TEST(ServerCall, OnlyTrustedBoardsGetInEachUnderItsOwnTag)
{
    struct row {
        const char *client_user, *server_user, *peer;
        const char *voter; /* nullptr: refused, why */
        const char *why;
    } rows[] = {
        /* Synchronet-style: the secret as client user, the name alone. */
        {"s3cret", "alice", "192.0.2.1", "Alice@SYN", ""},
        {"s3cret", "[SYN]ALICE SMITH", "192.0.2.1", "Alice Smith@SYN", ""},
        {"wrong", "[SYN]alice", "192.0.2.1", nullptr, "the board's secret is wrong or missing"},
        {"", "[SYN]alice", "127.0.0.1", nullptr, "the board's secret is wrong or missing"},
        {"wrong", "alice", "192.0.2.1", nullptr,
         "no board's tag in the server user and no board's secret in the client user"},
        /* DoorParty-style: the caller as client user, trusted by address. */
        {"alice", "[DP]alice", "127.0.0.1", "Alice@DP", ""},
        {"bob", "[dp]bob", "::1", "Bob@DP", ""},
        {"alice", "[DP]alice", "192.0.2.1", nullptr,
         "the board's connections do not come from this address"},
        {"alice", "[XX]alice", "127.0.0.1", nullptr, "its tag names no board of the server file"},
        /* One board cannot send a voter of another's. */
        {"s3cret", "[DP]alice", "127.0.0.1", nullptr,
         "a connection of one board carries the tag of another"},
        /* Both a secret and addresses: both must hold. */
        {"b0th", "[BOTH]carol", "10.0.0.9", "Carol@BOTH", ""},
        {"b0th", "carol", "10.0.0.8", nullptr, "the board's connections do not come from this address"},
        /* Names as a drop file's: the name rule, control bytes out. */
        {"s3cret", "eve\x1b[2J", "192.0.2.1", "Eve?[2j@SYN", ""},
        {"s3cret", "[SYN]   ", "192.0.2.1", nullptr, "the caller has no name"},
        {"s3cret", "[SYN", "192.0.2.1", "[syn@SYN", ""},
        /* A long name is cut; the tag after it stays whole. */
        {"long", "[LONGTAG8]abcdefghijklmnopqrstuvwxyz abcdefghijklmnop", "192.0.2.1",
         "Abcdefghijklmnopqrstuvwxyz@LONGTAG8", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.client_user) + " / " + r.server_user + " / " + r.peer);
        line_caller c = {r.client_user, r.server_user, "ansi", r.peer};
        char voter[36] = "";
        const char *why = "";
        const srv_board *b = server_board_for(conf(), &c, voter, sizeof voter, &why);
        if (r.voter) {
            ASSERT_NE(nullptr, b) << why;
            EXPECT_STREQ(r.voter, voter);
        } else {
            EXPECT_EQ(nullptr, b) << voter;
            EXPECT_STREQ(r.why, why);
        }
    }
}

TEST(ServerCall, TheTerminalGivesAnsiAndTheSpeed)
{
    struct row {
        const char *terminal;
        int ansi;
        unsigned baud;
    } rows[] = {
        {"ansi-bbs/38400", 1, 38400}, {"xterm/115200", 1, 65535}, {"vt100/9600", 1, 9600},
        {"xtrn=VOTE", 1, 38400},      {"DUMB/2400", 0, 2400},     {"dumb", 0, 38400},
        {"ascii/0", 0, 38400},        {"", 1, 38400},             {"ansi/-5", 1, 38400},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.terminal);
        signed char ansi = -1;
        uint16_t baud = 0;
        server_terminal(r.terminal, &ansi, &baud);
        EXPECT_EQ(r.ansi, ansi);
        EXPECT_EQ(r.baud, baud);
    }
}

} // namespace
