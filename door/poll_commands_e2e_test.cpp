// The built program's poll commands from the shell: what each does with
// every kind of file it may be given, its exit status and its one line
// of complaint, the command line, and check --repair on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "door/booth_fixtures.h"
#include "door/poll_check.h"
#include "door/poll_outputs.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

// Builds a poll with one question, one enrolled voter and one vote, so every total in it agrees
// and check finds no fault. The bytes are built afresh on each call and must come out the same
// each time, since the repair test compares the mended file with a second call's result.
std::string sound_file()
{
    auto p = empty_poll();
    add_question(p.get(), "Pets", "Cats or dogs?", {"Cats", "Dogs"}, "Alice");
    int u = poll_enrol(p.get(), "A");
    poll_vote(p.get(), u, 0, 1);
    return poll_bytes(*p);
}

program_run vox(const session &s, const std::vector<std::string> &args, bool unprivileged = false)
{
    return run_program(s.dir, VOX_BINARY, args, 10000, unprivileged);
}

/* Names that are no poll file to read, each with the reason given. */
struct unreadable {
    // Used twice: as the command's last argument and as the name expected in its complaint.
    const char *name;
    // Puts the object in place before the command runs; it does nothing for a name that needs no
    // setup.
    std::function<void(session &)> make;
    const char *why;
    bool unprivileged;
};

TEST(PollCommands, WhatCannotBeReadGetsOneLineAndStatusTwoAndNoCommandWaits)
{
    const std::vector<unreadable> rows = {
        {"missing.dat", [](session &) {}, "no such file", false},
        {"dir.dat", [](session &s) { mkdir((s.dir + "/dir.dat").c_str(), 0755); },
         "a directory, not a file", false},
        {"fifo.dat", [](session &s) { mkfifo((s.dir + "/fifo.dat").c_str(), 0644); },
         "a FIFO, not a file", false},
        {"loop.dat", [](session &s) {
             // Each link names the other, so resolving either one never arrives at a file. An
             // ASSERT that fails in here leaves only the lambda, and the command would still be
             // run.
             ASSERT_EQ(0, symlink("loop2.dat", (s.dir + "/loop.dat").c_str()));
             ASSERT_EQ(0, symlink("loop.dat", (s.dir + "/loop2.dat").c_str()));
         },
         "a loop of symbolic links", false},
        {"closed.dat", [](session &s) {
             // Mode 0 shuts out the unprivileged user the command runs as. The directory is opened
             // to 0755 so that this user can search it, and the refusal then comes from the file
             // and not from the directory.
             s.write_file("closed.dat", sound_file());
             chmod((s.dir + "/closed.dat").c_str(), 0);
             chmod(s.dir.c_str(), 0755);
         },
         "permission denied", true},
        {"/dev/null", [](session &) {}, "a device, not a file", false},
    };
    for (const char *command : {"report", "export", "bulletin", "check"}) {
        for (const unreadable &row : rows) {
            SCOPED_TRACE(std::string(command) + " " + row.name);
            // A fresh directory for each pair of command and row keeps one row's objects out of
            // the next.
            session s;
            row.make(s);
            std::vector<std::string> args = {command};
            // Without a format bulletin refuses its command line, also with status 2, so the file
            // would never be looked at.
            if (std::string(command) == "bulletin")
                args.push_back("--html");
            args.push_back(row.name);
            program_run r = vox(s, args, row.unprivileged);
            // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
            // here; a command that waited would show up as timed out.
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(2, r.status);
            EXPECT_EQ("", r.out);
            // The whole of standard error is compared, so a second line fails as well. For report
            // and dir.dat it must be "voxtrellan report: dir.dat: a directory, not a file".
            EXPECT_EQ(std::string("voxtrellan ") + command + ": " + row.name + ": " + row.why + "\n",
                      r.err);
        }
    }
}

/* Bytes of any length are read as the booth reads them, with a word on
 * standard error when their length is not a poll's. */
TEST(PollCommands, FilesOfAnyLengthAreShownAsTheBoothReadsThem)
{
    std::string random(POLL_SIZE, '\0');
    // The bytes are scrambled but the same in every run, so a failure can be repeated. Byte i is
    // bits 13 to 20 of the product: byte 0 is 0 and byte 1 is 187 (0xBB). The question count,
    // stored low byte first, is then 0xBB00, negative as a signed 16-bit number, so the reader has
    // to bring it within limits.
    for (size_t i = 0; i < random.size(); i++)
        random[i] = (char)(i * 2654435761u >> 13);
    // The lengths are 0, 3200, 40204 and 39204. Cutting at 3200 loses question 1's total (at
    // 27162) and the voter count (at 28002), which then read as zero.
    const std::vector<std::pair<const char *, std::string>> files = {
        {"empty", ""},
        {"short", sound_file().substr(0, 3200)},
        {"long", sound_file() + std::string(1000, 'x')},
        {"random", random},
    };
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        session s;
        s.write_file("kelvo.dat", bytes);
        // The expected texts come from the same output functions called in this process on the
        // same bytes. This checks that the commands hand the file over unaltered, not what the
        // texts say.
        auto record = poll_from(bytes);
        // Empty for the random file alone, whose length is right. For the empty file it begins ":
        // kelvo.dat: 0 bytes where a poll file has 39204".
        std::string note = bytes.size() == POLL_SIZE
                               ? ""
                               : ": kelvo.dat: " + std::to_string(bytes.size()) +
                                     " bytes where a poll file has 39204; shown as the booth "
                                     "reads it (voxtrellan check lists its faults)\n";
        program_run r = vox(s, {"report"});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(poll_report(record.get()), r.out);
        EXPECT_EQ(note.empty() ? "" : "voxtrellan report" + note, r.err);
        r = vox(s, {"export"});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(poll_export(record.get()), r.out);
        r = vox(s, {"bulletin", "--ansi"});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(poll_bulletin(record.get(), BULLETIN_ANSI), r.out);
        r = vox(s, {"check"});
        EXPECT_EQ(1, r.status);
        // Unlike report, check puts a wrong length among the faults on standard output, so
        // standard error stays empty.
        EXPECT_EQ("", r.err);
        std::vector<std::string> faults = poll_check((const unsigned char *)bytes.data(),
                                                     bytes.size(), (long long)bytes.size());
        // The search stops at "fault", so it fits both "1 fault" and "3 faults"; the name in front
        // keeps a count of 3 from matching inside 13.
        EXPECT_NE(std::string::npos,
                  r.out.find("kelvo.dat: " + std::to_string(faults.size()) + " fault"));
        EXPECT_EQ(s.read_file("kelvo.dat"), bytes) << "only --repair writes";
    }
}

TEST(PollCommands, PollFoundByItsDosNameOrNamedOnTheCommandLine)
{
    session s;
    // No path is given to the first check, so the default kelvo.dat must find this upper-case
    // name, and the output shows the name as it is on disk.
    s.write_file("KELVO.DAT", sound_file());
    s.write_file("other/poll.bin", sound_file());
    program_run r = vox(s, {"check"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("KELVO.DAT: sound\n", r.out);
    r = vox(s, {"check", "other/poll.bin"});
    EXPECT_EQ("other/poll.bin: sound\n", r.out);
    r = vox(s, {"bulletin", "--ascii", "--", "other/poll.bin"});
    EXPECT_EQ(0, r.status);
    // Position 0 means that the bulletin starts with this line, CR LF included.
    EXPECT_EQ(0u, r.out.find("Voxtrellan poll results\r\n"));
}

TEST(PollCommands, WrongCommandLinesAreRefusedWithStatusTwo)
{
    session s;
    // With a sound poll under the default name, a refusal can come only from the command line.
    s.write_file("kelvo.dat", sound_file());
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"bulletin"}, "voxtrellan bulletin: say which: --ansi, --ascii or --html\n"
                       "Usage: voxtrellan bulletin --ansi|--ascii|--html [POLL]\n"},
        {{"bulletin", "--ansi", "--html"},
         "voxtrellan bulletin: one of --ansi, --ascii and --html only\n"
         "Usage: voxtrellan bulletin --ansi|--ascii|--html [POLL]\n"},
        {{"report", "--json"}, "voxtrellan report: unknown option --json\n"
                               "Usage: voxtrellan report [POLL]\n"},
        {{"export", "a", "b"}, "voxtrellan export: one poll file at most\n"
                               "Usage: voxtrellan export [POLL]\n"},
        {{"report", "--repair"}, "voxtrellan report: unknown option --repair\n"
                                 "Usage: voxtrellan report [POLL]\n"},
    };
    for (const auto &[args, err] : rows) {
        // The last argument tells the rows apart in a failure message.
        SCOPED_TRACE(args.back());
        program_run r = vox(s, args);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(err, r.err);
    }
    // The sound poll is there, yet the output is the usage text alone: help ends the command
    // before any checking.
    program_run r = vox(s, {"check", "--help"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Usage: voxtrellan check [--repair] [POLL]\n", r.out);
}

TEST(PollCommands, HelpListsTheCommandsAndTheWayToNameADirectoryLikeOne)
{
    session s;
    program_run r = vox(s, {"--help"});
    EXPECT_EQ(0, r.status);
    // The leading line feed and two spaces tie each entry to the start of a line, so a mention
    // elsewhere in the text does not count.
    for (const char *line : {"\n  report [POLL] ", "\n  export [POLL] ",
                             "\n  bulletin --ansi|--ascii|--html [POLL]\n",
                             "\n  check [--repair] [POLL] ", "\n  nodes [--dir DIR] ",
                             "\n  attach [--dir DIR] NODE ", "given as ./NAME, e.g. ./report"})
        EXPECT_NE(std::string::npos, r.out.find(line)) << line;
    /* ./report is a directory for the door: here one without a drop file. */
    mkdir((s.dir + "/report").c_str(), 0755);
    r = vox(s, {"./report"});
    EXPECT_NE(std::string::npos, r.out.find("Door caller information file missing"));
}

TEST(PollCommands, RepairWritesASoundRecordThroughTheLockedSave)
{
    session s;
    // Adds 15 bytes to the 39204, giving the 39219 that check reports.
    std::string damaged = sound_file() + "past the record";
    put16(damaged, 27162, 5); /* question 1's total */
    s.write_file("kelvo.dat", damaged);
    ASSERT_EQ(0, symlink("kelvo.dat", (s.dir + "/link.dat").c_str()));

    // Status 1 stands even though the file was mended, because faults were found. The wrong total
    // breaks two rules, against the answers' votes and against the voters, so three faults need
    // just two mendings.
    program_run r = vox(s, {"check", "--repair", "link.dat"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("link.dat: size: 39219 bytes where a poll file has 39204 (the rest is not part of "
              "the poll)\n"
              "link.dat: question 1: total 5, but its answers have 1 vote\n"
              "link.dat: question 1: 1 voter has voted on it, but its total is 5\n"
              "link.dat: 3 faults\n"
              "link.dat: mended: question 1: total 5 set to 1\n"
              "link.dat: mended: size: written as 39204 bytes\n"
              "link.dat: mended\n",
              r.out);
    // lstat looks at the link itself where stat would follow it; a save that renamed a new file
    // over the link's name would be caught here.
    struct stat st;
    ASSERT_EQ(0, lstat((s.dir + "/link.dat").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    std::string mended = s.read_file("kelvo.dat");
    // Equality shows both mendings at once: the total is back to 1 and the 15 extra bytes are
    // gone.
    EXPECT_EQ(sound_file(), mended);
    // The lock file bears the poll's name, not that of the link given on the command line, and
    // remains after the run.
    EXPECT_TRUE(s.file_exists("kelvo.lck"));
    r = vox(s, {"check"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("kelvo.dat: sound\n", r.out);
    r = vox(s, {"check", "--repair"});
    EXPECT_EQ(0, r.status) << "a sound file is left alone";
}

TEST(PollCommands, RepairOfAReadOnlyFileChangesNothing)
{
    session s;
    std::string damaged = sound_file();
    put16(damaged, 27162, 5);
    s.write_file("kelvo.dat", damaged);
    // The file refuses writing while the directory allows it, so the failure is the file's own
    // mode at work and not an inability to create files beside it.
    chmod((s.dir + "/kelvo.dat").c_str(), 0444);
    chmod(s.dir.c_str(), 0777);
    program_run r = vox(s, {"check", "--repair"}, true);
    // Status 3 takes the place of the 1 that faults alone would give.
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("voxtrellan check: kelvo.dat: the mended poll could not be written (Permission "
              "denied); the file is as it was\n",
              r.err);
    EXPECT_EQ(damaged, s.read_file("kelvo.dat"));
}

} // namespace

namespace {

/* In a directory anyone may write, a link under the poll's name may be a
 * stranger's: the repair, like the door's save, does not follow it (nor
 * does the check before it read through it). */
TEST(PollCommands, RepairFollowsNoLinkAStrangerCouldHavePut)
{
    session s;
    std::string damaged = sound_file();
    put16(damaged, 27162, 5);
    s.write_file("real.dat", damaged);
    ASSERT_EQ(0, symlink("real.dat", (s.dir + "/kelvo.dat").c_str()));
    // This mode is what turns the link away: the repair test above follows a link made in the same
    // way, in a directory left at its usual mode.
    chmod(s.dir.c_str(), 0777);
    program_run r = vox(s, {"check", "--repair"});
    // The refusal comes while reading, hence status 2 and not 3, and no fault is listed.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("voxtrellan check: kelvo.dat: a symbolic link that is not the sysop's own\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(damaged, s.read_file("real.dat"));
}

/* Another user plants kelvo.dat as a link to a file only the door's user
 * may read, in a directory shared with her: no command shows a byte of
 * it. The sysop's own link in a directory only the door's user may write
 * is followed as ever. */
TEST(PollCommands, ALinkThatIsNotTheSysopsOwnIsNotReadThrough)
{
    // Giving the directory to another group and making a link as a second user both need root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    struct row {
        const char *name;
        // In 02775 the group may write, which lets the other user plant a link; in 0755 only the
        // owner may.
        mode_t dir_mode; /* the door directory's: root's, group 65534 */
        // The second row has the door user's own link refused too, so owning the link is not
        // enough where others may write the directory.
        bool planted;    /* by the other user, else the door's own link */
        bool followed;
    } rows[] = {
        {"another user's link in a directory shared with her", 02775, true, false},
        {"the door user's own link, where the group may write", 02775, false, false},
        {"the door user's own link in its own directory", 0755, false, true},
    };
    for (const row &r : rows) {
        for (const char *command : {"report", "export", "bulletin", "check"}) {
            SCOPED_TRACE(std::string(r.name) + ", " + command);
            session s;
            // The other user can neither enter this directory nor read the file, but making a
            // symbolic link needs no access to its target.
            ASSERT_EQ(0, mkdir((s.dir + "/private").c_str(), 0700));
            s.write_file("private/secret.dat", sound_file());
            ASSERT_EQ(0, chmod((s.dir + "/private/secret.dat").c_str(), 0600));
            ASSERT_EQ(0, chown(s.dir.c_str(), 0, 65534));
            ASSERT_EQ(0, chmod(s.dir.c_str(), r.dir_mode));
            std::string target = s.dir + "/private/secret.dat", link = s.dir + "/kelvo.dat";
            if (r.planted) {
                // The two paths travel through one void pointer, since the callback captures
                // nothing.
                std::pair<std::string, std::string> n = {target, link};
                // The link must be made by the other user, because a symbolic link belongs to
                // whoever creates it.
                ASSERT_EQ(0, run_unprivileged(
                                 [](void *arg) {
                                     auto *names = (std::pair<std::string, std::string> *)arg;
                                     return symlink(names->first.c_str(), names->second.c_str());
                                 },
                                 &n));
            } else {
                ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
            }
            std::vector<std::string> args = {command};
            if (std::string(command) == "bulletin")
                args.push_back("--html");
            // The command runs as root, who could read the secret file, so only the rule about
            // links can stop it.
            program_run r_run = vox(s, args);
            if (r.followed) {
                EXPECT_EQ(0, r_run.status) << r_run.err;
                // check prints no poll text, so its verdict is looked for; the other three must
                // show the question's topic.
                EXPECT_NE(std::string::npos, r_run.out.find(std::string(command) == "check" ? "sound"
                                                                                          : "Pets"));
                // The assertions below are for refused links only.
                continue;
            }
            EXPECT_EQ(2, r_run.status);
            EXPECT_EQ("", r_run.out);
            EXPECT_EQ(std::string("voxtrellan ") + command +
                          ": kelvo.dat: a symbolic link that is not the sysop's own\n",
                      r_run.err);
        }
    }
}

} // namespace
