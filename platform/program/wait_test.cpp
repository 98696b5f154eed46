/*
 * Tests wt_wait against the real poll(), with pipes, signals, queued keys and small wait sources
 * to wake it; one test puts a hook in place of the sleep. The sources share slog, which counts
 * their calls and keeps the last revents, so a test can tell which steps of the wait ran and how
 * often. Tests that use a source reset slog before installing it and remove the source after the
 * wait. Helper threads cause events while the main thread sleeps, and are joined before the
 * results are read.
 */
#include "platform/seams.h"
#include "platform/program/wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/line/line.h"
#include "platform/signals.h"
#include "testing/line_memory.h"
#include "testing/virtual_clock.h"

/* A wait that does not return would run into the test's time-out, so the
 * long waits below are asserted only by returning. */
enum { AN_HOUR = 3600 * CLK_TICKS_SECOND };

/* Every wait test starts as a program does: the real clock, no hook or
 * source, no signal noted, no key queued, no line open. */
class Wait : public ::testing::Test {
protected:
    void SetUp() override
    {
        clk_use_real();
        wt_set_hook(nullptr);
        wt_set_source(nullptr);
        sig_clear();
        kbd_flush();
        line_mem_reset();
    }
};

namespace {
uint32_t hooked_until;
int hook_calls;
// Moves the virtual clock to the tick asked for, so to the caller the wait seems to have lasted
// its full time.
void hook(uint32_t until)
{
    hooked_until = until;
    hook_calls++;
    clk_set(until);
}
} // namespace

TEST_F(Wait, HookRunsInsteadOfSleeping)
{
    // With a hook set, wt_wait returns right after calling it and reaches neither the line nor
    // poll(), so an hour passes at once.
    clk_use_virtual(100);
    wt_set_hook(hook);
    hook_calls = 0;
    wt_wait(100 + AN_HOUR);
    EXPECT_EQ(1, hook_calls);
    EXPECT_EQ(100u + AN_HOUR, hooked_until);
    EXPECT_EQ(100u + AN_HOUR, clk_ticks());
    wt_set_hook(nullptr);
}

TEST_F(Wait, SleepsUntilTheTickWithNothingToPoll)
{
    uint32_t start = clk_ticks();
    uint32_t until = start + 3;
    int calls = 0;
    // A wait may end early, so it is repeated until the tick is reached. The signed difference
    // stays right when the tick counter wraps, and the limit of 1000 ends the loop if the clock
    // stands still.
    while ((int32_t)(clk_ticks() - until) < 0 && calls < 1000) {
        wt_wait(until);
        calls++;
    }
    EXPECT_GE((int32_t)(clk_ticks() - start), 3);
    /* It slept: a spinning wait would have needed far more turns. */
    EXPECT_LT(calls, 10);
}

TEST_F(Wait, WaitingKeyReturnsAtOnce)
{
    kbd_push(KBD_ENTER);
    wt_wait(clk_ticks() + AN_HOUR);
    // The wait only looks whether a key is there; taking it is left to the caller, so it must
    // still be queued.
    EXPECT_EQ(1, kbd_hit());
}

TEST_F(Wait, PendingSignalReturnsAtOnce)
{
    // Without the handlers installed, the SIGTERM raised below would end the test program.
    sig_install();
    EXPECT_EQ(0, sig_pending());
    raise(SIGTERM);
    EXPECT_EQ(SIGTERM, sig_pending());
    wt_wait(clk_ticks() + AN_HOUR);
}

TEST_F(Wait, SignalDuringTheWaitEndsIt)
{
    sig_install();
    std::thread later([] {
        // The delay gives the main thread time to fall asleep in poll(), so that the signal
        // arrives during the wait and not before it.
        usleep(100 * 1000);
        kill(getpid(), SIGHUP);
    });
    wt_wait(clk_ticks() + AN_HOUR);
    later.join();
    EXPECT_EQ(SIGHUP, sig_pending());
}

TEST_F(Wait, BrokenPipeDoesNotEndTheProgram)
{
    sig_install();
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // With the reading end closed, a write raises SIGPIPE, which by default ends the process. Here
    // it must come back as EPIPE and leave no signal pending.
    close(fds[0]);
    EXPECT_EQ(-1, write(fds[1], "x", 1));
    EXPECT_EQ(EPIPE, errno);
    close(fds[1]);
    EXPECT_EQ(0, sig_pending());
}

namespace {
struct source_log {
    int before = 0, fills = 0, readies = 0;
    short revents = 0;
    int fd = -1;
} slog;
void src_before(void)
{
    slog.before++;
}
// Offers one descriptor and returns how many entries it filled. When slog.fd is -1, poll() skips
// the entry, so the source is asked but never wakes the wait.
int src_fill(struct pollfd *fds, int room)
{
    slog.fills++;
    if (room < 1)
        return 0;
    fds[0].fd = slog.fd;
    fds[0].events = POLLIN;
    return 1;
}
void src_ready(const struct pollfd *fds, int n)
{
    slog.readies++;
    slog.revents = n == 1 ? fds[0].revents : 0;
}
const struct wt_source test_source = {
    .before = src_before,
    .fill = src_fill,
    .ready = src_ready,
    .soon_ms = nullptr,
};
int soon_left;
// Asks for a moment in 1 ms while any are left, then returns -1, which leaves the time-out alone.
int src_soon(void)
{
    return soon_left > 0 ? 1 : -1;
}
void src_ready_soon(const struct pollfd *fds, int n)
{
    src_ready(fds, n);
    soon_left--;
}
const struct wt_source soon_source = {
    .before = src_before,
    .fill = src_fill,
    .ready = src_ready_soon,
    .soon_ms = src_soon,
};
/* A source always due in a millisecond, whose moment ends the wait (it
 * queues a key): a wait that sleeps at all gives it that moment first. */
int src_due_at_once(void)
{
    return 1;
}
// The queued key is found at the top of the wait's next turn and ends it.
void src_ready_ends_wait(const struct pollfd *fds, int n)
{
    src_ready(fds, n);
    kbd_push(KBD_ENTER);
}
const struct wt_source due_source = {
    .before = src_before,
    .fill = src_fill,
    .ready = src_ready_ends_wait,
    .soon_ms = src_due_at_once,
};
} // namespace

TEST_F(Wait, PastTickReturnsAtOnce)
{
    // Both a tick gone by and the present one give a time-out of 0. The source's 1 ms is not below
    // that, so poll() returns at once and ready is not called.
    for (uint32_t ago : {5u, 0u}) {
        SCOPED_TRACE(ago);
        slog = source_log{};
        slog.fd = -1;
        wt_set_source(&due_source);
        wt_wait(clk_ticks() - ago);
        wt_set_source(nullptr);
        EXPECT_EQ(1, slog.fills) << "one look at what may be ready";
        EXPECT_EQ(0, slog.readies) << "no sleep, not even the source's millisecond";
        // A key left by the source would end the next round's wait before fill was reached.
        kbd_flush();
    }
}

TEST_F(Wait, SourceDescriptorWakesTheWaitAndHearsOfIt)
{
    int p[2];
    ASSERT_EQ(0, pipe(p));
    slog = source_log{};
    slog.fd = p[0];
    wt_set_source(&test_source);
    std::thread writer([&] {
        usleep(20000);
        ASSERT_EQ(1, write(p[1], "x", 1));
    });
    wt_wait(clk_ticks() + AN_HOUR);
    writer.join();
    wt_set_source(nullptr);
    EXPECT_EQ(1, slog.before);
    // One fill means one turn: the byte woke the first poll() and the wait ended there.
    EXPECT_EQ(1, slog.fills);
    EXPECT_EQ(1, slog.readies);
    EXPECT_TRUE(slog.revents & POLLIN);
    close(p[0]);
    close(p[1]);
}

TEST_F(Wait, SourceRunsItsBeforeStepWhenAKeyEndsTheWaitAtOnce)
{
    slog = source_log{};
    slog.fd = -1;
    wt_set_source(&test_source);
    kbd_push(kbd_code_for_char('a'));
    wt_wait(clk_ticks() + AN_HOUR);
    wt_set_source(nullptr);
    kbd_flush();
    // The before step runs ahead of the loop's first look for keys, the fill step after it, hence
    // 1 and 0.
    EXPECT_EQ(1, slog.before);
    EXPECT_EQ(0, slog.fills);
}

TEST_F(Wait, SourceDueSoonGetsItsMomentAndTheWaitSleepsOn)
{
    int p[2];
    ASSERT_EQ(0, pipe(p));
    slog = source_log{};
    slog.fd = p[0];
    // Three turns time out after 1 ms and bring soon_left from 3 to 0. The fourth sleeps until the
    // byte arrives at about 50 ms, which makes 3 + 1 = 4 calls of ready.
    soon_left = 3;
    wt_set_source(&soon_source);
    std::thread writer([&] {
        usleep(50000);
        ASSERT_EQ(1, write(p[1], "x", 1));
    });
    wt_wait(clk_ticks() + AN_HOUR);
    writer.join();
    wt_set_source(nullptr);
    /* Three moments of its own, with nothing ready, then the byte. */
    EXPECT_EQ(4, slog.readies);
    EXPECT_TRUE(slog.revents & POLLIN);
    // The before step belongs to the wait and not to its turns, so four turns still count one.
    EXPECT_EQ(1, slog.before);
    close(p[0]);
    close(p[1]);
}
