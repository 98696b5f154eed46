// Information paths of any length the system allows: read whole, never cut
// to a shorter path that may be another node's directory, and refused
// clearly when too long for the system.
#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>

#include <filesystem>
#include <string>

#include "kit/drop_files_test.h"
#include "kit/od_kit.h"
#include "kit/od_state.h"
#include "testing/session.h"

namespace {

/* An absolute path of exactly length characters below base: components of
 * at most 200 characters. */
std::string path_of_length(const std::string &base, size_t length)
{
    std::string p = base;
    while (p.size() < length) {
        size_t left = length - p.size() - 1;
        p += "/" + std::string(left < 200 ? left : 200, 'd');
    }
    return p;
}

/* The same path cut to 59 characters, the old room of info_path. */
std::string cut_at_59(const std::string &p)
{
    std::string cut = p.substr(0, 59);
    while (!cut.empty() && cut.back() == '/')
        cut.pop_back();
    return cut;
}

} // namespace

/* Each directory holds its own caller, and the directory the path cut to
 * 59 characters names holds another: only the whole path's is read, and
 * only its file is written back. */
TEST(LongPaths, TheWholePathIsReadAndWrittenBack)
{
    for (size_t length : {60u, 61u, 200u, 4000u}) {
        SCOPED_TRACE(length);
        forget_program();
        session s;
        std::string dir = path_of_length(s.dir, length);
        ASSERT_EQ(length, dir.size());
        std::string decoy = cut_at_59(dir);
        std::filesystem::create_directories(dir);
        std::string mine = door_sys_text("NODE TEN", true, 60);
        std::string theirs = door_sys_text("NODE ONE", true, 120);
        s.write_file(dir.substr(s.dir.size() + 1) + "/DOOR.SYS", mine);
        s.write_file(decoy.substr(s.dir.size() + 1) + "/DOOR.SYS", theirs);
        ASSERT_EQ(0, od_set_info_path(dir.c_str()));
        EXPECT_STREQ("", od_control.info_path); /* never a cut path */
        EXPECT_EQ(dir, od_info_path());
        ASSERT_EQ(-1, start(s));
        EXPECT_STREQ("Node Ten", od_control.user_name);
        EXPECT_EQ(dir, kept_path(KEPT_INFO_DIR));
        od_control.caller_timelimit = 7;
        ASSERT_EQ(10, finish(s));
        EXPECT_NE(std::string::npos, file_bytes(dir + "/DOOR.SYS").find("\r\n7\r\n"));
        EXPECT_EQ(theirs, file_bytes(decoy + "/DOOR.SYS"));
    }
}

/* The prefix case: ".../node10" is 60 characters, ".../node1" 59. */
TEST(LongPaths, NodeTenNeverReadsNodeOne)
{
    session s;
    std::string base = path_of_length(s.dir, 60 - 7);
    std::string node1 = base + "/node1", node10 = base + "/node10";
    ASSERT_EQ(60u, node10.size());
    s.write_file(node1.substr(s.dir.size() + 1) + "/DOOR.SYS", door_sys_text("NODE ONE"));
    s.write_file(node10.substr(s.dir.size() + 1) + "/DOOR.SYS", door_sys_text("NODE TEN"));
    /* Through the kit's command line, as a kit door is started. */
    std::string words[] = {"door", node10};
    char *argv[] = {words[0].data(), words[1].data(), nullptr};
    s.run_code([&] { od_parse_cmd_line(2, argv); });
    ASSERT_EQ(-1, start(s));
    EXPECT_STREQ("Node Ten", od_control.user_name);
}

/* A door that writes info_path itself after the kit took a path has its
 * own path used; one that never calls od_set_info_path too. */
TEST(LongPaths, InfoPathTheDoorWritesItselfStands)
{
    session s;
    s.write_file("sub/DORINFO1.DEF", dorinfo_text({.board = "SUB"}));
    std::string far = path_of_length(s.dir, 300);
    ASSERT_EQ(0, od_set_info_path(far.c_str()));
    strcpy(od_control.info_path, "sub");
    EXPECT_STREQ("sub", od_info_path());
    ASSERT_EQ(-1, start(s));
    EXPECT_STREQ("Sub", od_control.system_name);
}

/* A path the system cannot take is refused, never cut: given whole, or
 * joined with a drop file's name. */
TEST(LongPaths, TooLongIsRefusedAndSaysSo)
{
    {
        session s;
        log_here(s);
        std::string huge(PATH_MAX, 'x');
        errno = 0;
        EXPECT_EQ(-1, od_set_info_path(huge.c_str()));
        EXPECT_EQ(ENAMETOOLONG, errno);
        EXPECT_STREQ("", od_info_path());
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s));
        EXPECT_EQ("Critical Error [RideDevev]: Door caller information file missing.\n\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_NE(std::string::npos,
                  log_text(s).find("the door information path given is 4096 characters long, "
                                   "more than the 4095 a path may have here: refused"))
            << log_text(s);
        log_reset();
    }
    {
        forget_program();
        session s;
        log_here(s);
        /* The directory fits; with "/DORINFO1.DEF" after it, no name does. */
        std::string dir = path_of_length(s.dir, PATH_MAX - 6);
        std::filesystem::create_directories(dir);
        ASSERT_EQ(0, od_set_info_path(dir.c_str()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, start(s));
        EXPECT_EQ("Critical Error [RideDevev]: Door caller information file missing.\n\n",
                  testing::internal::GetCapturedStdout());
        /* The log's lines have a room of their own: the reason after so
         * long a directory may be cut there, the directory is named. */
        EXPECT_NE(std::string::npos,
                  log_text(s).find("no door information file in " + s.dir + "/ddd"));
        log_reset();
    }
}

/* A screen file named by a long path is shown. */
TEST(LongPaths, ScreenFileOfALongPathIsShown)
{
    session s;
    s.door_sys();
    std::string dir = path_of_length(s.dir, 600);
    s.write_file(dir.substr(s.dir.size() + 1) + "/HELLO.ANS", "Hello there");
    ASSERT_EQ(-1, start(s));
    std::string shown = sent([&] { EXPECT_EQ(1, od_send_file((dir + "/HELLO").c_str())); });
    EXPECT_NE(std::string::npos, shown.find("Hello there"));
}
