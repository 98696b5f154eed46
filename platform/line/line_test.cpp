/*
 * Runs the line calls against the memory, fd, connect and serial modes and checks bytes, carrier,
 * data-ready and write counts as a door would see them. There is one line for the whole process,
 * so tests that open it reset it first, then choose a mode, then call line_init. Input moves from
 * the descriptor into a bounded buffer when line_status is called, and line_rx drains that buffer.
 * Output gathers in a transmit buffer until a flush, a hang-up, line_deinit or a full buffer sends
 * it, which is why tests compare line_write_calls before and after those points.
 */
#include "platform/line/line.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/line/line_driver.h"
#include "platform/line/line_test.h"
#include "testing/fixtures.h"
#include "testing/line_memory.h"
#include "testing/process.h"

namespace {

/* Every test starts from a released line that remembers nothing. */
void open_line(const std::string &mode)
{
    // The reset has to come before the choice, because it also forgets the mode: after it
    // line_mode is back to "stdio". The ASSERT macros need a function that returns void.
    line_mem_reset();
    ASSERT_EQ(0, line_choose(mode.c_str()));
    ASSERT_EQ(LINE_FOSSIL_OK, line_init(0));
}

} // namespace

// A default is not a choice: the mode reads "stdio" while line_mode_chosen is still 0.
TEST(LineMode, DefaultIsStdio)
{
    line_mem_reset();
    EXPECT_STREQ("stdio", line_mode());
    EXPECT_EQ(0, line_mode_chosen());
}

// Choosing checks only the form of the mode string. "fd:7" is accepted whether or not descriptor 7
// is open, and the failure, if any, comes from line_init. Numbers must be bare digits within
// range, so "fd:+1", "fd:1x" and "fd:65536" are refused.
TEST(LineMode, ParsesKnownModesAndRefusesTheRest)
{
    struct {
        const char *mode;
        int ok;
    } cases[] = {
        {"stdio", 1},
        {"memory", 1},
        {"fd:0", 1},
        {"fd:7", 1},
        {"fd:65535", 1},
        {"telnet:3", 1},
        {"telnet-passive:3", 1},
        {"connect:localhost:2323", 1},
        {"connect:127.0.0.1:1", 1},
        {"connect:[::1]:23", 1},
        {"connect:/run/bbs/door.sock", 1},
        {"connect:./door.sock", 1},
        {"serial:/dev/ttyS0", 1},
        {"", 0},
        {"STDIO", 0},
        {"stdio:1", 0},
        {"memoryx", 0},
        {"fd", 0},
        {"fd:", 0},
        {"fd:x", 0},
        {"fd:-1", 0},
        {"fd:+1", 0},
        {"fd:1x", 0},
        {"fd:65536", 0},
        {"telnet", 0},
        {"telnet:", 0},
        {"telnet-passive", 0},
        {"telnet-passive:", 0},
        {"telnet-passive:x", 0},
        {"telnet-passivex:3", 0},
        {"connect:", 0},
        {"connect:host", 0},
        {"connect:host:", 0},
        {"connect::23", 0},
        {"connect:host:0", 0},
        {"connect:host:65536", 0},
        {"connect:host:telnet", 0},
        {"connect:[::1:23", 0},
        {"connect:[]:23", 0},
        {"serial:", 0},
        {"serial", 0},
        {"pipe:3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Puts a known mode in place before each case, so that a refusal can be told from a choice
        // left over from the case before.
        ASSERT_EQ(0, line_choose("memory"));
        EXPECT_EQ(c.ok ? 0 : -1, line_choose(c.mode));
        /* A refused mode leaves the previous choice standing. */
        EXPECT_STREQ(c.ok ? c.mode : "memory", line_mode());
    }
    EXPECT_EQ(-1, line_choose(NULL));
    EXPECT_EQ(-1, line_choose(std::string(300, 'a').c_str()));
    // The two refusals above do not undo the earlier choice of "memory".
    EXPECT_EQ(1, line_mode_chosen());
}

TEST(LineMemory, ScriptedInputCapturedOutputAndCounts)
{
    open_line("memory");
    // Memory mode has no descriptor to wait on, and -1 says so.
    EXPECT_EQ(-1, line_poll_fd());
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
    line_mem_feed("ab", 2);
    EXPECT_EQ(1, line_has_buffered_input());
    EXPECT_EQ(LINE_ST_CARRIER | LINE_ST_DATA_READY, line_status(0));
    EXPECT_EQ('a', line_rx(0));
    EXPECT_EQ('b', line_rx(0));
    // Reading an empty line gives 0, the same as a received NUL byte. A caller that must tell them
    // apart asks line_status or line_has_buffered_input first.
    EXPECT_EQ(0, line_rx(0));
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
    EXPECT_EQ(0, line_has_buffered_input());

    line_tx(0, 'x');
    line_tx_buf(0, "yz", 2);
    size_t n = 0;
    // The captured output includes bytes still in the transmit buffer: "xyz" is visible here
    // although no write has been made.
    const unsigned char *out = line_mem_output(&n);
    EXPECT_EQ("xyz", std::string(reinterpret_cast<const char *>(out), n));
    EXPECT_EQ(0u, line_write_calls());
    line_flush();
    line_flush(); /* nothing left: no write */
    EXPECT_EQ(1u, line_write_calls());
    out = line_mem_output(&n);
    EXPECT_EQ("xyz", std::string(reinterpret_cast<const char *>(out), n));

    line_set_params(0, 0x23);
    // Leaves unread input for the purge to remove; without it the status check after the purge
    // would prove nothing.
    line_mem_feed("qq", 2);
    line_purge_input(0);
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
    line_dtr(0, 1);
    // Lowering DTR is the hang-up, and from here the status is 0 in every bit.
    line_dtr(0, 0);
    EXPECT_EQ(0u, line_status(0));
    line_tx(0, '!'); /* after the hang-up nobody hears it */
    line_deinit(0);
    EXPECT_EQ(0, line_is_open());
    out = line_mem_output(&n);
    EXPECT_EQ("xyz", std::string(reinterpret_cast<const char *>(out), n));

    // Calls are counted even when they have no effect, and transmits are counted by the byte: 'x',
    // the two bytes of "yz" and the unheard '!' make 4. The third rx is the one that found
    // nothing. The five status calls are the line_status checks above; line_has_buffered_input
    // adds none.
    const struct line_call_counts *c = line_calls();
    EXPECT_EQ(1, c->init);
    EXPECT_EQ(1, c->set_params);
    EXPECT_EQ(0x23, c->last_params);
    EXPECT_EQ(4, c->tx);
    EXPECT_EQ(3, c->rx);
    EXPECT_EQ(5, c->status);
    EXPECT_EQ(1, c->dtr_low);
    EXPECT_EQ(1, c->dtr_high);
    EXPECT_EQ(1, c->purge);
    EXPECT_EQ(1, c->deinit);
}

// "bye" is still unflushed when the carrier drops, yet it is kept and costs exactly one write. The
// '?' sent afterwards is neither captured nor written.
TEST(LineMemory, DroppedCarrierKeepsWhatWasSent)
{
    open_line("memory");
    line_tx_buf(0, "bye", 3);
    line_mem_drop_carrier();
    EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
    line_tx(0, '?');
    line_flush();
    size_t n = 0;
    const unsigned char *out = line_mem_output(&n);
    EXPECT_EQ("bye", std::string(reinterpret_cast<const char *>(out), n));
    EXPECT_EQ(1u, line_write_calls());
}

TEST(LineMemory, FailedInitIsNotTheFossilAnswer)
{
    line_mem_reset();
    ASSERT_EQ(0, line_choose("memory"));
    line_mem_set_fail_init(1);
    EXPECT_NE(LINE_FOSSIL_OK, line_init(0));
    EXPECT_EQ(0, line_is_open());
    // A line that failed to open shows no carrier, so a caller that only watches the status sees a
    // lost call.
    EXPECT_EQ(0u, line_status(0));
    line_deinit(0); /* safe when not open */
    line_mem_set_fail_init(0);
    // The same mode opens once the failure is lifted, with no new reset or line_choose in between.
    EXPECT_EQ(LINE_FOSSIL_OK, line_init(0));
}

TEST(LineFd, ManyTransmitsBecomeFewWrites)
{
    socket_pair p;
    open_line(p.mode());
    // The line works on the given descriptor itself, not on a duplicate.
    EXPECT_EQ(p.door, line_poll_fd());
    std::string sent;
    for (int i = 0; i < 10000; i++) {
        // 7 and 256 have no common factor, so the sequence runs through all 256 byte values before
        // it repeats, 0xFF and NUL among them.
        unsigned char b = (unsigned char)(i * 7);
        line_tx(0, b);
        sent += (char)b;
    }
    EXPECT_EQ(0u, line_write_calls());
    line_flush();
    EXPECT_EQ(1u, line_write_calls());
    EXPECT_EQ(sent, read_available(p.peer));

    /* More than the buffer holds: one write per full buffer. */
    std::string big(40000, 'm');
    // Three writes for 40000 bytes means the buffer holds at least 13334 and fewer than 20000
    // bytes. The last part does not fill it and goes out only because line_deinit flushes.
    line_tx_buf(0, big.data(), big.size());
    line_deinit(0);
    EXPECT_EQ(1u + 3u, line_write_calls());
    EXPECT_EQ(big, read_available(p.peer));
}

/* All but a line end: the lone LF among them is Enter. */
TEST(LineFd, BytesPassUnchangedBothWays)
{
    socket_pair p;
    open_line(p.mode());
    std::string all;
    for (int i = 0; i < 256; i++)
        all += (char)i;
    ASSERT_EQ((ssize_t)all.size(), write(p.peer, all.data(), all.size()));
    std::string in = all;
    // Byte 10 is the only one that changes. Byte 13 is followed by 14, so there is no CR LF pair
    // to fold and the length stays 256.
    in['\n'] = '\r';
    EXPECT_EQ(in, take_all());
    line_tx_buf(0, all.data(), all.size());
    line_flush();
    EXPECT_EQ(all, read_available(p.peer));
}

TEST(LineFd, ClosedPeerIsCarrierLoss)
{
    enum { CLOSE, SHUT_WRITE, DATA_THEN_CLOSE };
    struct {
        const char *name;
        int how;
    } cases[] = {
        {"peer closes", CLOSE},
        {"peer shuts its writing side", SHUT_WRITE},
        {"peer sends, then closes", DATA_THEN_CLOSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        socket_pair p;
        open_line(p.mode());
        EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
        if (c.how == DATA_THEN_CLOSE) {
            ASSERT_EQ(2, write(p.peer, "hi", 2));
        }
        if (c.how == SHUT_WRITE) {
            // Only the peer's sending direction ends, so the door reads end of file although the
            // peer could still receive. That alone counts as carrier loss.
            shutdown(p.peer, SHUT_WR);
        } else {
            close(p.peer);
            // The number is free for the kernel to hand out again once closed, so it must not stay
            // in p.
            p.peer = -1;
        }
        // A single status call has to find the end even when data lies before it: in the last case
        // the carrier is already gone while "hi" still waits for line_rx.
        unsigned st = line_status(0);
        EXPECT_EQ(0u, st & LINE_ST_CARRIER);
        if (c.how == DATA_THEN_CLOSE) {
            EXPECT_EQ("hi", take_all()); /* what came before the end is kept */
        }
        // A descriptor at end of file polls as readable for good, so a caller waiting on it would
        // spin. After the loss there is nothing to wait on.
        EXPECT_EQ(-1, line_poll_fd());
        /* Writing to the closed peer neither kills the process nor
         * brings the carrier back. */
        line_tx_buf(0, "lost", 4);
        line_flush();
        EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
        line_deinit(0);
    }
}

TEST(LineFd, WriteToClosedPeerMarksCarrierLost)
{
    socket_pair p;
    open_line(p.mode());
    close(p.peer);
    p.peer = -1;
    line_tx_buf(0, "x", 1); /* no status call: the write finds it out */
    line_flush();
    EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
}

// Writing to a pipe with no reader raises SIGPIPE, whose default action ends the process. Send
// flags that suppress it work on sockets only, so a pipe needs its own case.
TEST(LineFd, WriteToClosedPipeDoesNotKillTheProcess)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[0]);
    open_line("fd:" + std::to_string(fds[1]));
    line_tx_buf(0, "x", 1);
    line_flush();
    EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
    line_deinit(0);
    close(fds[1]);
}

TEST(LineFd, HangUpClosesTheConnection)
{
    socket_pair p;
    open_line(p.mode());
    line_tx_buf(0, "bye", 3);
    line_dtr(0, 0);
    EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
    EXPECT_EQ("bye", read_available(p.peer)); /* flushed first, then the end */
    char c;
    // A read of 0 is end of file: the hang-up ended the stream itself and did not just change the
    // line's own status.
    EXPECT_EQ(0, read(p.peer, &c, 1));
}

TEST(LineFd, InputStaysBoundedWhilePeerSendsMegabytes)
{
    socket_pair p;
    open_line(p.mode());
    const size_t total = 4u << 20;
    std::thread sender([&] {
        std::string chunk(65536, '\0');
        for (size_t sent = 0; sent < total; sent += chunk.size()) {
            // The pattern repeats every 251 bytes, which does not divide evenly into power-of-two
            // buffers, so a lost, repeated or swapped block shifts the values and shows up.
            for (size_t i = 0; i < chunk.size(); i++)
                chunk[i] = (char)((sent + i) % 251);
            // A blocking write may take only part of the chunk, so the rest is offered again from
            // off.
            size_t off = 0;
            while (off < chunk.size()) {
                ssize_t n = write(p.peer, chunk.data() + off, chunk.size() - off);
                ASSERT_GT(n, 0);
                off += (size_t)n;
            }
        }
    });
    /* Let the kernel fill up while the door does not read. */
    usleep(100000);
    // FIONREAD gives the bytes waiting unread in the kernel. There must be more than LINE_RX_SIZE
    // of them, or the bound checked below would hold trivially.
    int queued_before = 0;
    ioctl(p.door, FIONREAD, &queued_before);
    ASSERT_GT(queued_before, LINE_RX_SIZE);
    EXPECT_NE(0u, line_status(0) & LINE_ST_DATA_READY);
    int queued_after = 0;
    // The sender may refill the socket between the two counts. That can only make the difference
    // smaller, so it cannot fail the check by itself.
    ioctl(p.door, FIONREAD, &queued_after);
    /* One status call takes at most the input buffer's worth. */
    EXPECT_LE(queued_before - queued_after, LINE_RX_SIZE);

    size_t got = 0;
    bool in_order = true;
    // Each status call refills the input buffer and the inner loop empties it. Every byte sent
    // must yield one received byte for got to reach total; the pattern has no CR LF pair, since 13
    // is followed by 14.
    while (got < total) {
        line_status(0);
        while (line_has_buffered_input()) {
            unsigned char b = line_rx(0);
            unsigned char sent = (unsigned char)(got % 251);
            if (b != (sent == '\n' ? '\r' : sent)) /* a lone LF is Enter */
                in_order = false;
            got++;
        }
    }
    sender.join();
    EXPECT_TRUE(in_order);
    // The carrier is still up because the peer's end stays open after the sender finishes.
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
}

TEST(LineFd, PurgeThrowsAwayWhatHasArrived)
{
    socket_pair p;
    open_line(p.mode());
    ASSERT_EQ(3, write(p.peer, "abc", 3));
    // No status call came first, so "abc" is still in the kernel: the purge must empty the
    // descriptor as well as the input buffer.
    line_purge_input(0);
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
    ASSERT_EQ(1, write(p.peer, "d", 1));
    EXPECT_EQ("d", take_all());
}

TEST(LineFd, BadDescriptorFailsInit)
{
    line_mem_reset();
    // 999 is within the accepted range, so the choice succeeds and line_init is the one to find
    // that no such descriptor is open.
    ASSERT_EQ(0, line_choose("fd:999"));
    EXPECT_NE(LINE_FOSSIL_OK, line_init(0));
    EXPECT_EQ(0, line_is_open());
}

namespace {

/* A listening socket, TCP on the loopback or Unix in a scratch directory. */
struct listener {
    int fd = -1;
    std::string mode;
    // Filled only for a Unix socket, so the TCP case makes no directory. Members are destroyed
    // after the destructor body, so the socket is closed before the directory object goes.
    std::optional<scratch_dir> scratch;
    std::string path;
    explicit listener(bool tcp)
    {
        if (tcp) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            struct sockaddr_in sa;
            memset(&sa, 0, sizeof sa);
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa));
            socklen_t len = sizeof sa;
            // The port was left 0, which lets the kernel pick a free one at bind. The real number
            // must be read back before the mode string can be built.
            getsockname(fd, reinterpret_cast<struct sockaddr *>(&sa), &len);
            mode = "connect:127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
        } else {
            path = scratch.emplace("line").path("door.sock");
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un sa;
            memset(&sa, 0, sizeof sa);
            sa.sun_family = AF_UNIX;
            strcpy(sa.sun_path, path.c_str());
            EXPECT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa));
            mode = "connect:" + path;
        }
        EXPECT_EQ(0, listen(fd, 1));
    }
    ~listener() { close(fd); }
};

} // namespace

TEST(LineConnect, ConnectsOutAndPassesBytes)
{
    for (bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "tcp" : "unix");
        listener l(tcp);
        // The connection completes in the listen queue before accept is called, so one thread can
        // play both ends.
        open_line(l.mode);
        int peer = accept(l.fd, NULL, NULL);
        ASSERT_GE(peer, 0);
        line_tx_buf(0, "\xff\r\n", 3);
        line_flush();
        // 0xFF goes out single here, unlike on a telnet line, where it would be doubled.
        EXPECT_EQ("\xff\r\n", read_available(peer));
        ASSERT_EQ(4, write(peer, "k\xff\r\n", 4));
        EXPECT_EQ("k\xff\r", take_all()); /* CR LF is Enter */
        close(peer);
        EXPECT_EQ(0u, line_status(0) & LINE_ST_CARRIER);
        line_deinit(0);
    }
}

TEST(LineConnect, NobodyListeningFailsInit)
{
    std::string path;
    {
        listener l(false);
        // The listener is destroyed at the end of this block, so path no longer leads to a
        // listening socket.
        path = l.path;
    }
    line_mem_reset();
    ASSERT_EQ(0, line_choose(("connect:" + path).c_str()));
    EXPECT_NE(LINE_FOSSIL_OK, line_init(0));
}

TEST(LineSerial, PseudoTerminalAsPort)
{
    int master, slave;
    ASSERT_EQ(0, openpty(&master, &slave, NULL, NULL, NULL));
    // The port is opened by its device name, so the line has a descriptor of its own beside slave.
    std::string mode = std::string("serial:") + ttyname(slave);
    open_line(mode);
    line_set_params(0, 0xE3);
    line_set_params(0, 0x99); /* unknown: the speed stays */
    int fd = line_poll_fd();
    ASSERT_GE(fd, 0);
    struct termios t;
    ASSERT_EQ(0, tcgetattr(fd, &t));
    // 9600 comes from code 0xE3 (see the table in LineSpeed); the unknown 0x99 after it changed
    // nothing.
    EXPECT_EQ(B9600, cfgetospeed(&t));
    EXPECT_EQ(CS8, t.c_cflag & CSIZE);
    EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(LINE_ST_CARRIER, line_status(0));
    line_tx_buf(0, "\n\r", 2);
    line_flush();
    // With output processing on, the terminal could send LF as CR LF, and the master would read
    // three bytes instead of two.
    EXPECT_EQ("\n\r", read_available(master));
    ASSERT_EQ(2, write(master, "\r\n", 2));
    usleep(20000);
    EXPECT_EQ("\r", take_all());
    line_deinit(0);
    close(master);
    close(slave);
}

/* While output waits in the transmit buffer, a descriptor found empty is
 * asked again only after a short while (a busy door saves a system call
 * a pass); a flush, as every wait does, makes the next status ask at once.
 * Either way nothing the caller sent is lost or reordered. */
TEST(LineFd, InputWhileSendingIsSeenAfterFlushOrShortly)
{
    socket_pair p;
    open_line(p.mode());
    for (int flush_first : {1, 0}) {
        SCOPED_TRACE(flush_first ? "flushed" : "still sending");
        line_tx_buf(0, "out", 3);
        // Finding the descriptor empty while "out" waits is what starts the short pause; the key
        // must arrive after this call to test it.
        EXPECT_EQ(LINE_ST_CARRIER, line_status(0)); /* found empty */
        ASSERT_EQ(2, write(p.peer, "k1", 2));
        if (flush_first)
            line_flush();
        else
            usleep(20000);
        // The flush ends the pause at once. In the other round the 20 ms sleep has to outlast it,
        // with "out" still unsent.
        EXPECT_EQ(LINE_ST_CARRIER | LINE_ST_DATA_READY, line_status(0));
        EXPECT_EQ("k1", take_all());
        line_flush();
        EXPECT_EQ("out", read_available(p.peer));
    }
    line_deinit(0);
}

TEST(LineSpeed, EveryKitSpeedHasItsCodeAndOthersNone)
{
    // 0 means that a speed has no code. The upper three bits of a code run from 2 at 300 to 7 at
    // 9600, then 0 and 1 for 19200 and 38400, so order by code is not order by speed. 38400 +
    // 65536 would become 38400 if cut to 16 bits, so the whole value must be compared.
    const struct {
        unsigned long baud;
        unsigned char code;
    } cases[] = {
        {300, 0x43},   {600, 0x63},   {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
        {9600, 0xE3},  {19200, 0x03}, {38400, 0x23}, {0, 0},       {57600, 0},
        {115200, 0},   {38401, 0},    {38400UL + 65536UL, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(c.code, line_speed_code(c.baud));
    }
}
