/*
 * Checks telnet handling at two levels. The filter tests call it directly: they feed bytes,
 * compare the data that comes out and take the queued answers. The line tests put a driver on one
 * end of a socket pair and play the caller on the other, so a command goes in through the line's
 * read and its answer comes back with a later flush. The filter's state sits behind its calls and
 * not in an object, so it has to be reset before a new stream is fed.
 */
#include "platform/line/line_telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/line/line.h"
#include "platform/line/line_test.h"
#include "testing/line_memory.h"
#include "testing/process.h"

namespace {

// One call stands for one read: state carries over to the next call, which is how the tests cut a
// stream. The output gets as much room as the input, since filtering never lengthens it.
std::string filter(const std::string &in)
{
    std::string out(in.size(), '\0');
    size_t n = line_tn_input(reinterpret_cast<const unsigned char *>(in.data()), in.size(),
                             reinterpret_cast<unsigned char *>(out.data()));
    out.resize(n);
    return out;
}

// Taking the answers empties the queue, so a second call returns just what was queued since.
std::string replies()
{
    unsigned char buf[LINE_TN_REPLY_MAX];
    size_t n = line_tn_take_replies(buf, sizeof buf);
    return std::string(reinterpret_cast<const char *>(buf), n);
}

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc",
                  DO = "\xfd", DONT = "\xfe";
const std::string ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";
// This option is the byte 0, and a string made from the literal "\0" would be empty, so it is
// built by count.
const std::string BINARY = std::string(1, '\0');

} // namespace

TEST(TelnetFilter, RemovesProtocolWhereverTheReadsSplit)
{
    // Literals such as "a\xff" "b" are split because b is a hex digit and would be read as part of
    // the escape.
    struct {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"IAC IAC is one 0xFF", "a" + IAC + IAC + "b", "a\xff" "b"},
        {"IAC DO x", "a" + IAC + DO + TTYPE + "b", "ab"},
        {"IAC DONT x", "a" + IAC + DONT + ECHO + "b", "ab"},
        {"IAC WILL x", "a" + IAC + WILL + NAWS + "b", "ab"},
        {"IAC WONT x", "a" + IAC + WONT + SGA + "b", "ab"},
        {"IAC SB ... IAC SE", "a" + IAC + SB + NAWS + std::string("\0\x50\0\x19", 4) + IAC + SE + "b",
         "ab"},
        {"IAC IAC inside SB", "a" + IAC + SB + TTYPE + IAC + IAC + "x" + IAC + SE + "b", "ab"},
        {"SB without SE ends at the next command", "a" + IAC + SB + TTYPE + "xy" + IAC + DO + ECHO + "b",
         "ab"},
        {"IAC NOP, IAC GA", "a" + IAC + "\xf1" + IAC + "\xf9" + "b", "ab"},
        {"stray IAC SE", "a" + IAC + SE + "b", "ab"},
        {"CR NUL", std::string("a\r\0b", 4), "a\rb"},
        {"CR LF", "a\r\nb", "a\rb"},
        {"CR CR LF", "a\r\r\nb", "a\r\rb"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"NUL alone stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"CR IAC IAC", "\r" + IAC + IAC, "\r\xff"},
        {"plain bytes", "hello\x1b[1m", "hello\x1b[1m"},
    };
    for (const auto &c : cases) {
        // The cuts run from 0 to the full size, so an empty first or second read is tried too. The
        // 5 bytes of a, IAC DO TTYPE, b give six cuts, two of them inside the command.
        for (size_t cut = 0; cut <= c.in.size(); cut++) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(cut));
            line_tn_reset();
            std::string got = filter(c.in.substr(0, cut));
            got += filter(c.in.substr(cut));
            EXPECT_EQ(c.out, got);
        }
    }
}

/* The passive filter, for a connection on which the board may already do
 * the telnet: the same removal, never an answer, and the raw rules until
 * the peer has sent a command. */
TEST(TelnetFilter, PassiveRemovesCommandsAnswersNoneAndLearnsThePeerSpeaksTelnet)
{
    // The last column tells whether the input proves a telnet peer. IAC IAC does not, as a raw
    // caller may send two 0xFF. Before such proof a 0xFF is dropped and the b after it kept; once
    // it is there, the same b goes as a command.
    struct {
        const char *name;
        std::string in, out;
        int speaks_telnet;
    } cases[] = {
        {"raw line ends pass", "a\r\nb" + std::string("\r\0c", 3), "a\r\nb" + std::string("\r\0c", 3),
         0},
        {"IAC IAC is one 0xFF", "a" + IAC + IAC + "b", "a\xff" "b", 0},
        {"a byte after 0xFF that is no command is kept", "a\xff" "b\xff\x80", "ab\x80", 0},
        {"IAC DO x removed", "a" + IAC + DO + ECHO + "b", "ab", 1},
        {"window size report removed", "My " + IAC + SB + NAWS + std::string("\0\x50\0\x19", 4) + IAC +
                                           SE + "topic",
         "My topic", 1},
        {"IAC NOP removed", "a" + IAC + "\xf1" + "b", "ab", 1},
        {"line ends fold once telnet is seen", IAC + WILL + TTYPE + "a\r\nb" + std::string("\r\0c", 3),
         "a\rb\rc", 1},
        {"0xFF then a byte is a command once telnet is seen", IAC + DO + SGA + "a\xff" "bc", "ac", 1},
    };
    for (const auto &c : cases) {
        for (size_t cut = 0; cut <= c.in.size(); cut++) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(cut));
            line_tn_reset();
            line_tn_set_passive();
            // Doubling is off until the peer has sent a command; below it must follow the same
            // column as the peer's telnet state.
            EXPECT_EQ(0, line_tn_doubles_iac());
            std::string got = filter(c.in.substr(0, cut));
            got += filter(c.in.substr(cut));
            EXPECT_EQ(c.out, got);
            EXPECT_EQ(c.speaks_telnet, line_tn_peer_speaks_telnet());
            EXPECT_EQ(c.speaks_telnet, line_tn_doubles_iac());
            EXPECT_EQ("", replies());
        }
    }
}

TEST(TelnetFilter, EndlessSubNegotiationKeepsNothing)
{
    line_tn_reset();
    EXPECT_EQ("a", filter("a" + IAC + SB + TTYPE));
    std::string junk(65536, 'x');
    for (int i = 0; i < 160; i++) /* 10 MiB */
        ASSERT_EQ("", filter(junk));
    // The z comes through only after IAC SE, so the filter was still inside the sub-negotiation
    // after all the junk.
    EXPECT_EQ("z", filter(IAC + SE + "z"));
    EXPECT_EQ("", replies());
}

TEST(TelnetFilter, AnswersRequestsAndRefusesWhatItDoesNot)
{
    // A repeated request gets no second answer, because two ends that acknowledge each other's
    // acknowledgements would never stop. A reply is due when an option changes or is refused.
    struct {
        const char *name;
        std::string in, reply;
    } cases[] = {
        {"DO ECHO after the offer: agreed, no answer", IAC + DO + ECHO, ""},
        {"DO SGA after the offer", IAC + DO + SGA, ""},
        {"DONT ECHO declines the offer quietly", IAC + DONT + ECHO, ""},
        {"DO TTYPE refused", IAC + DO + TTYPE, IAC + WONT + TTYPE},
        {"WILL NAWS refused", IAC + WILL + NAWS, IAC + DONT + NAWS},
        {"WILL ECHO refused (we echo)", IAC + WILL + ECHO, IAC + DONT + ECHO},
        {"WILL SGA accepted once", IAC + WILL + SGA + IAC + WILL + SGA, IAC + DO + SGA},
        {"DO BINARY accepted once", IAC + DO + BINARY + IAC + DO + BINARY, IAC + WILL + BINARY},
        {"WILL then WONT BINARY", IAC + WILL + BINARY + IAC + WONT + BINARY,
         IAC + DO + BINARY + IAC + DONT + BINARY},
        {"DO then DONT ECHO", IAC + DO + ECHO + IAC + DONT + ECHO, IAC + WONT + ECHO},
        {"WONT of something never on: no answer", IAC + WONT + NAWS, ""},
        {"DONT of something never on: no answer", IAC + DONT + TTYPE, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        line_tn_reset();
        line_tn_offer();
        // Taking the offer here leaves just the answers to the case's input for the last check.
        // The offer also matters to the cases: DO ECHO then agrees to something already proposed
        // and needs no reply.
        EXPECT_EQ(IAC + WILL + ECHO + IAC + WILL + SGA, replies());
        EXPECT_EQ("", filter(c.in));
        EXPECT_EQ(c.reply, replies());
    }
}

TEST(TelnetFilter, FloodOfRequestsQueuesBoundedAnswers)
{
    line_tn_reset();
    std::string flood;
    // Each request calls for a three-byte refusal, 30000 bytes in all if none were dropped.
    for (int i = 0; i < 10000; i++)
        flood += IAC + DO + TTYPE;
    EXPECT_EQ("", filter(flood));
    std::string r = replies();
    EXPECT_LE(r.size(), (size_t)LINE_TN_REPLY_MAX);
    // Answers are dropped whole: one cut short would make the peer take the next byte sent as its
    // option.
    EXPECT_EQ(0u, r.size() % 3);
}

TEST(TelnetFilter, EscapesIacOut)
{
    const std::string in = "a\xff\xff" "b";
    // The worst input is all 0xFF, which doubles in size.
    std::string out(2 * in.size(), '\0');
    size_t n = line_tn_escape(reinterpret_cast<const unsigned char *>(in.data()), in.size(),
                              reinterpret_cast<unsigned char *>(out.data()));
    out.resize(n);
    EXPECT_EQ("a\xff\xff\xff\xff" "b", out);
}

namespace {

// A line opened on the door's end of a pair. The base is built first, so the descriptor exists
// when mode() names it, and is destroyed last, so line_deinit runs while both sockets can still be
// open.
struct telnet_pair : socket_pair {
    explicit telnet_pair(const char *kind = "telnet")
    {
        line_mem_reset(); /* a released line that remembers nothing */
        EXPECT_EQ(0, line_choose(mode(kind).c_str()));
        EXPECT_EQ(LINE_FOSSIL_OK, line_init(0));
    }
    ~telnet_pair() { line_deinit(0); }
    void send(const std::string &s) const
    {
        EXPECT_EQ((ssize_t)s.size(), write(peer, s.data(), s.size()));
    }
};

} // namespace

TEST(TelnetLine, OfferLeadsTheFirstWriteAndIacIsDoubled)
{
    telnet_pair t;
    line_tx_buf(0, "a\xff" "b", 3);
    line_flush();
    // The 6 bytes of the offer and the 4 of escaped data leave together in one write.
    EXPECT_EQ(1u, line_write_calls());
    EXPECT_EQ(IAC + WILL + ECHO + IAC + WILL + SGA + "a\xff\xff" "b", read_available(t.peer));
}

TEST(TelnetLine, FullBufferOfIacIsOneWrite)
{
    telnet_pair t;
    std::string all(16384, '\xff');
    line_tx_buf(0, all.data(), all.size());
    line_flush();
    EXPECT_EQ(1u, line_write_calls());
    // That is 6 + 2 * 16384 = 32774 bytes: the doubled data and the offer must fit into the same
    // write.
    EXPECT_EQ(6 + 2 * all.size(), read_available(t.peer).size());
}

TEST(TelnetLine, KeepsStateAcrossReads)
{
    telnet_pair t;
    t.send("x\r");
    // The CR is handed over at once, without waiting for what follows it; the NUL in the next read
    // is then dropped as its second half.
    EXPECT_EQ("x\r", take_all());
    // The IAC ends this read, so SB in the next one must still be taken as a command.
    t.send(std::string("\0", 1) + IAC);
    EXPECT_EQ("", take_all());
    t.send(SB + TTYPE + "junk");
    EXPECT_EQ("", take_all());
    t.send(IAC + SE + IAC + IAC + "y");
    EXPECT_EQ("\xffy", take_all());
}

TEST(TelnetLine, AnswersGoOutOnFlushWithNothingToSend)
{
    telnet_pair t;
    t.send(IAC + DO + TTYPE + "k");
    EXPECT_EQ("k", take_all());
    line_flush();
    // The offer stays ahead of the refusal although the request was read before anything had been
    // sent.
    EXPECT_EQ(IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WONT + TTYPE, read_available(t.peer));
    line_flush(); /* nothing more */
    EXPECT_EQ(1u, line_write_calls());
}

TEST(TelnetLine, HangUpEndsTheConnection)
{
    telnet_pair t;
    line_dtr(0, 0);
    EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
    // The offer had not been flushed yet, and still reaches the peer before the connection ends.
    EXPECT_EQ(IAC + WILL + ECHO + IAC + WILL + SGA, read_available(t.peer));
    char c;
    // A read of 0 is the end of the stream, so the socket was really shut and not just marked as
    // without carrier.
    EXPECT_EQ(0, read(t.peer, &c, 1));
}

/* A DOOR32.SYS comm type 2 handle on which the board may do the telnet:
 * the door says nothing of its own; a peer that has not spoken telnet
 * gets 0xFF as it is, one that has gets it doubled, and never an answer. */
TEST(TelnetPassiveLine, SilentUntilThePeerSpeaksTelnetThenDoublesIac)
{
    telnet_pair t("telnet-passive");
    line_tx_buf(0, "a\xff" "b", 3);
    line_flush();
    EXPECT_EQ("a\xff" "b", read_available(t.peer));

    // DO ECHO would be answered on an offering line; here it merely shows that the peer speaks
    // telnet, and the read below must find no answer ahead of the data.
    t.send("x" + IAC + DO + ECHO + IAC + SB + NAWS + std::string("\0\x50\0\x19", 4) + IAC + SE + "y");
    EXPECT_EQ("xy", take_all());
    line_tx_buf(0, "c\xff" "d", 3);
    line_flush();
    EXPECT_EQ("c\xff\xff" "d", read_available(t.peer));
    EXPECT_EQ(2u, line_write_calls());
}

TEST(TelnetPassiveLine, RawPeerKeepsItsBytesBothWays)
{
    telnet_pair t("telnet-passive");
    t.send("k\xff\xff" "a\r\n");
    EXPECT_EQ("k\xff" "a\r", take_all()); /* CR LF is Enter on a bare line */
    line_tx_buf(0, "\xff", 1);
    // Closing the line sends what is still buffered, with no flush before it. The 0xFF goes out
    // single, since this peer has sent no command.
    line_deinit(0);
    EXPECT_EQ("\xff", read_available(t.peer));
}

/* Enter as the clients send it: CR (telnet clients, PuTTY), CR LF (PuTTY
 * raw, netcat -C) or LF (plink -raw). On a line without telnet each is
 * one CR, also when the LF comes in a later read; telnet folds CR LF and
 * CR NUL itself and leaves a lone LF alone. */
TEST(LineEnds, EnterIsOneCrOnALineWithoutTelnet)
{
    struct {
        const char *name;
        std::vector<std::string> pieces;
        std::string bare, telnet;
    } cases[] = {
        {"CR LF", {"a\r\nb"}, "a\rb", "a\rb"},
        {"a lone LF", {"a\nb"}, "a\rb", "a\nb"},
        {"CR, the LF in the next read", {"a\r", "\nb"}, "a\rb", "a\rb"},
        {"two LFs", {"\n\n"}, "\r\r", "\n\n"},
        {"CR CR LF", {"\r\r\n"}, "\r\r", "\r\r"},
        {"LF CR", {"\n\r"}, "\r\r", "\n\r"},
    };
    for (const char *kind : {"fd", "telnet-passive", "telnet"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            // A new line for each case, so that a CR ending one case cannot swallow an LF that
            // begins the next.
            telnet_pair t(kind);
            std::string got;
            for (const std::string &p : c.pieces) {
                t.send(p);
                // Reading before the next piece is sent keeps the pieces in separate reads; sent
                // together, the socket could join the CR and its LF.
                got += take_all();
            }
            // The passive line counts as bare here, because no case contains a telnet command.
            EXPECT_EQ(std::string(kind) == "telnet" ? c.telnet : c.bare, got);
        }
    }
    /* A passive line whose peer has shown it speaks telnet: telnet's rules. */
    telnet_pair t("telnet-passive");
    // The leading 0xFF 0xF1 is a telnet command, so from there the lone LF stays an LF while CR LF
    // still folds to CR.
    t.send("\xff\xf1" "a\nb\r\nc");
    EXPECT_EQ("a\nb\rc", take_all());
}
