// Every way a call ends, in whole scripted calls: the poll is saved (the
// caller's vote is in the file), the drop file goes back to the board, and
// the board sees the ending's exit code.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "door/booth_fixtures.h"
#include "kit/od_kit.h"
#include "platform/console/keyboard.h"
#include "platform/files/safefile.h"
#include "platform/seams.h"
#include "platform/signals.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* The caller's keys vote for Fish and come back to the menu by tick 60. */
const std::vector<std::string> vote_for_fish = {" ", "V", "1\r", "3\r", " ", "\r"};
const uint32_t after_vote = 100;

struct ending_case {
    const char *name;
    int minutes;                          /* the caller's time on DOOR.SYS */
    std::function<void(session &)> ends;  /* what ends the call, after the vote */
    int code;
    bool locked_out;
};

void PrintTo(const ending_case &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    if (at < text.size())
        out.push_back(text.substr(at));
    return out;
}

ino_t inode_of(const session &s, const std::string &name)
{
    struct stat st;
    return stat((s.dir + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
}

/* A DOOR.SYS with one line after the 29 the kit reads, which the rewrite
 * carries as it was. */
void door_sys_with_extra(session &s, int minutes)
{
    s.write_file("DOOR.SYS", door_sys_text("JOHN DOE", false, minutes) + "A LINE THE BOARD ADDED\r\n");
}

/* The drop file the board gets back: the 29 lines of the full form with
 * the minutes left on line 19 and as seconds on line 18, the security
 * level on line 15, the rest as the board wrote it, and the board's own
 * line after them. */
void expect_drop_file_rewritten(const session &s, bool locked_out)
{
    std::vector<std::string> l = lines_of(s.read_file("DOOR.SYS"));
    ASSERT_EQ(30u, l.size());
    EXPECT_EQ("A LINE THE BOARD ADDED", l[29]);
    EXPECT_EQ("JOHN DOE", l[9]);
    EXPECT_EQ(std::to_string(od_control.caller_timelimit * 60), l[17]);
    EXPECT_EQ(std::to_string(od_control.caller_timelimit), l[18]);
    EXPECT_EQ(locked_out ? "0" : "50", l[14]);
}

class Ending : public ::testing::TestWithParam<ending_case> {};

TEST_P(Ending, SavesThePollAndRewritesTheDropFile)
{
    const ending_case &c = GetParam();
    session s;
    door_sys_with_extra(s, c.minutes);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    ino_t before = inode_of(s, "kelvo.dat");
    /* Held open, the first file's inode cannot come back as the number of
     * a later replacement (the caller's place is saved at the start). */
    int first = open((s.dir + "/kelvo.dat").c_str(), O_RDONLY | O_CLOEXEC);

    keys(s, vote_for_fish);
    c.ends(s);
    sig_install(); /* as the program does at start */
    EXPECT_EQ(c.code, s.run()) << show_bytes(s.output());

    EXPECT_NE(before, inode_of(s, "kelvo.dat")) << "the poll was not saved";
    close(first);
    expect_john_voted_for_fish(s.read_file("kelvo.dat"));
    expect_drop_file_rewritten(s, c.locked_out);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Ending,
    ::testing::Values(
        ending_case{"CallerLeaves", 60, [](session &s) { s.caller(after_vote, "X"); }, 10, false},
        ending_case{"CarrierLost", 60, [](session &s) { s.drop_carrier(after_vote); }, 1, false},
        /* The caller reads nothing more but keeps pressing keys: a minute
         * later, well before the inactivity limit, the carrier is lost. */
        ending_case{"CallerStopsReading", 60,
                    [](session &s) {
                        s.stop_reading(after_vote);
                        for (uint32_t press = 1; press <= 40; press++)
                            s.caller(after_vote + 30 * press, press % 2 ? "V" : "\r");
                    },
                    1, false},
        ending_case{"SysopHangsUp", 60, [](session &s) { s.sysop(after_vote, KBD_ALT_H); }, 2, false},
        ending_case{"SysopLocksOut", 60, [](session &s) { s.sysop(after_vote, KBD_ALT_L); }, 2, true},
        ending_case{"TimeUsedUp", 2, [](session &) {}, 3, false},
        ending_case{"Inactivity", 60, [](session &) {}, 4, false},
        ending_case{"SysopDropsToBoard", 60, [](session &s) { s.sysop(after_vote, KBD_ALT_D); }, 5,
                    false},
        ending_case{"Hangup", 60, [](session &s) { s.raise_signal(after_vote, SIGHUP); }, 1, false},
        ending_case{"Terminate", 60, [](session &s) { s.raise_signal(after_vote, SIGTERM); }, 1,
                    false},
        ending_case{"Interrupt", 60, [](session &s) { s.raise_signal(after_vote, SIGINT); }, 1,
                    false}),
    [](const ::testing::TestParamInfo<ending_case> &i) { return i.param.name; });

/* The roster is full before the caller can do anything: the door ends
 * with 12, and still saves the poll and gives the drop file back. */
TEST(Ending, FullRosterSavesThePollAndRewritesTheDropFile)
{
    session s;
    door_sys_with_extra(s, 60);
    auto p = pets_poll();
    for (int i = 0; i < MAX_USERS; i++)
        poll_enrol(p.get(), ("Voter " + std::to_string(i)).c_str());
    std::string bytes = poll_bytes(*p);
    s.write_file("kelvo.dat", bytes);
    ino_t before = inode_of(s, "kelvo.dat");
    keys(s, {" "});
    EXPECT_EQ(12, s.run());
    EXPECT_NE(before, inode_of(s, "kelvo.dat")) << "the poll was not saved";
    EXPECT_EQ(bytes, s.read_file("kelvo.dat"));
    expect_drop_file_rewritten(s, false);
}

/* A disk with no room left at the end of the call: the save fails, and
 * the poll file and the drop file stay as they were, whole. */
TEST(Ending, FullDiskAtTheEndKeepsTheOldFiles)
{
    session s;
    door_sys_with_extra(s, 60);
    std::string drop = s.read_file("DOOR.SYS");
    auto p = pets_poll();
    std::string bytes = poll_bytes(*p);
    s.write_file("kelvo.dat", bytes);
    keys(s, vote_for_fish);
    s.caller(after_vote, "X");
    static int refused;
    refused = 0;
    sf_set_fault_hook([](sf_step step, size_t *) {
        if (step != SF_WRITE)
            return 0;
        refused++;
        return ENOSPC;
    });
    EXPECT_EQ(10, s.run());
    sf_set_fault_hook(nullptr);
    EXPECT_GE(refused, 2); /* the poll and the drop file both tried */
    EXPECT_EQ(bytes, s.read_file("kelvo.dat"));
    EXPECT_EQ(drop, s.read_file("DOOR.SYS"));
    for (auto &e : std::filesystem::directory_iterator(s.dir))
        EXPECT_NE('.', e.path().filename().string()[0]) << "a temporary file stayed";
}

/* A call killed while it wrote DOOR.SYS back left its temporary file in
 * the node's directory: the next call's write-back removes it, and only
 * files of that exact pattern (never a link, never another file's). */
TEST(Ending, TheDropFileWriteRemovesWhatAKilledWriteLeft)
{
    session s;
    door_sys_with_extra(s, 60);
    s.write_file("kelvo.dat", poll_bytes(*pets_poll()));
    s.write_file(".DOOR.SYS.Ab3xYz", "left by a killed write");
    s.write_file(".DOOR.SYS.keep", "not a temporary file");
    s.write_file(".DOOR.SYS.Ab3xYzQ", "a longer name");
    s.write_file("elsewhere", "a link's target");
    ASSERT_EQ(0, symlink("elsewhere", (s.dir + "/.DOOR.SYS.Zz9Zz9").c_str()));
    keys(s, {" "});
    s.caller(after_vote, "X");
    EXPECT_EQ(10, s.run());
    EXPECT_FALSE(s.file_exists(".DOOR.SYS.Ab3xYz"));
    EXPECT_TRUE(s.file_exists(".DOOR.SYS.keep"));
    EXPECT_TRUE(s.file_exists(".DOOR.SYS.Ab3xYzQ"));
    EXPECT_EQ("a link's target", s.read_file("elsewhere"));
    struct stat st;
    EXPECT_EQ(0, lstat((s.dir + "/.DOOR.SYS.Zz9Zz9").c_str(), &st));
    expect_drop_file_rewritten(s, false);
}

} // namespace
