// What a door on the kit alone relies on: od_sleep waits on the virtual
// clock, at least its time, and wakes for a key or a hot key, the hot-key
// hook, od_kernal sending what was printed, and od_parse_cmd_line taking
// the shared options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "platform/clock.h"
#include "platform/line/line.h"
#include "testing/session.h"
#include "testing/virtual_clock.h"

namespace {

int hook_calls;
int16_t hook_saw;
void count_hot_key(void)
{
    hook_calls++;
    hook_saw = od_control.od_last_hot;
}

TEST(Idle, SleepWaitsItsTimeOrWakesForAKeyOrAHotKey)
{
    struct row {
        const char *name;
        long ms;
        uint32_t event_at;   /* 0: no event */
        bool hot;            /* the event is the sysop's hot key, else a caller key */
        int want;            /* od_sleep's result */
        uint32_t woke_at;    /* ticks after the start */
    };
    const row rows[] = {
        {"nothing comes: the whole time, rounded up to ticks", 1000, 0, false, 0, 19},
        {"a caller's key wakes it at once", 10000, 5, false, 1, 5},
        {"the sysop's hot key wakes it and calls the hook", 10000, 7, true, 2, 7},
        {"zero only sends what waits", 0, 0, false, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        s.door_sys();
        if (r.event_at && r.hot)
            s.sysop(r.event_at, OD_KEY_ALT_G);
        else if (r.event_at)
            s.caller(r.event_at, "k");
        hook_calls = 0;
        int got = -1;
        uint32_t start = 0, woke = 0;
        char key = 0;
        s.run_code([&] {
            od_init();
            od_control.od_hot_key[0] = OD_KEY_ALT_G;
            od_control.od_num_keys = 1;
            od_control.od_hot_key_hook = count_hot_key;
            start = s.now();
            got = od_sleep(r.ms);
            woke = s.now();
            key = od_get_key(0);
        });
        EXPECT_EQ(r.want, got);
        EXPECT_EQ(r.woke_at, woke - start);
        EXPECT_EQ(r.want == 1 ? 'k' : 0, key);
        EXPECT_EQ(r.hot ? 1 : 0, hook_calls);
        if (r.hot) {
            EXPECT_EQ(OD_KEY_ALT_G, hook_saw);
        }
    }
}

/* A wait that begins between two ticks, as a real one mostly does, still
 * lasts what was asked: a tick is 54.925 ms. */
TEST(Idle, SleepFromInsideATickWaitsAtLeastWhatWasAsked)
{
    struct row {
        long ms;
        uint32_t ns_into_tick;
        uint32_t woke_at; /* ticks after the start */
    } rows[] = {
        {100, 0, 2},         /* 109.9 ms */
        {100, 40000000, 3},  /* 14.9 ms of this tick and two more: 124.8 ms */
        {100, 54000000, 3},  /* 0.9 ms and two more: 110.8 ms */
        {1000, 20000000, 19}, /* 34.9 ms and 18 more: 1023.6 ms */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.ms << " ms from " << r.ns_into_tick << " ns into a tick");
        session s;
        s.door_sys();
        uint32_t start = 0, woke = 0;
        s.run_code([&] {
            od_init();
            start = s.now();
            clk_set_into_tick(r.ns_into_tick);
            EXPECT_EQ(0, od_sleep(r.ms));
            woke = s.now();
        });
        EXPECT_EQ(r.woke_at, woke - start);
    }
}

/* A door that computes for long calls od_kernal now and then: what it
 * printed before goes out there, not only at its next wait. */
TEST(Idle, KernalSendsWhatTheDoorPrinted)
{
    session s;
    s.door_sys();
    uint64_t writes_printing = 0, writes_at_kernal = 0;
    s.run_code([&] {
        od_init();
        od_sleep(0);
        uint64_t before = line_write_calls();
        od_disp_str("Counting the votes...");
        writes_printing = line_write_calls() - before;
        od_kernal();
        writes_at_kernal = line_write_calls() - before - writes_printing;
    });
    EXPECT_EQ(0u, writes_printing); /* gathered for one large write */
    EXPECT_EQ(1u, writes_at_kernal);
    EXPECT_EQ("Counting the votes...", s.output().substr(s.output().size() - 21));
}

TEST(CommandLine, SharedOptionsComeOffAndTheDropFileDirectoryStays)
{
    session s;
    s.door_sys();
    std::vector<std::string> words = {"door", "--console", "none", "--line=memory", "--node",
                                      "3", "--sysop", "Ann Lee", "--board-name=My BBS",
                                      "--caller-name", "handle", s.dir, "extra"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int n = -1;
    s.run_code([&] { n = od_parse_cmd_line((int)words.size(), argv.data()); });
    ASSERT_EQ(3, n);
    EXPECT_EQ(s.dir, argv[1]);
    EXPECT_STREQ("extra", argv[2]);
    EXPECT_EQ(nullptr, argv[3]);
    EXPECT_EQ(s.dir, od_control.info_path);
    /* What start-up honours when set before it. */
    EXPECT_EQ(3, od_control.od_rbbs_node);
    EXPECT_STREQ("Ann Lee", od_control.sysop_name);
    EXPECT_STREQ("My BBS", od_control.system_name);
    EXPECT_EQ(OD_CALLER_HANDLE, sys.caller_name);
}

/* --bulletins is the booth's own: a door of its own on the kit refuses it
 * as it refuses any option it does not know, and does not list it. */
TEST(CommandLine, TheBoothsBulletinsAreNoKitOption)
{
    for (const char *help : {"", "--help"}) {
        SCOPED_TRACE(help);
        session s;
        s.door_sys();
        std::vector<std::string> words = {"door", help[0] ? help : "--bulletins", "/srv/www",
                                          s.dir};
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = s.run_code([&] { od_parse_cmd_line((int)words.size(), argv.data()); });
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        if (help[0]) {
            EXPECT_EQ(0, code);
            EXPECT_NE(std::string::npos, out.find("--log FILE")) << out;
            EXPECT_EQ(std::string::npos, out.find("--bulletins")) << out;
        } else {
            EXPECT_EQ(2, code);
            EXPECT_EQ("door: unknown option (try --help)\n", err);
        }
    }
}

} // namespace
