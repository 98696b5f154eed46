// Rewriting the head of a file through a temporary file and a rename.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/safefile.h"

namespace {

// Each instance owns a fresh directory under /tmp and removes it with all its contents when the
// test ends, so tests share no files.
struct scratch {
    std::string dir;
    scratch()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/voxtrellan-safefile-XXXXXX";
        dir = mkdtemp(templ);
    }
    ~scratch() { std::filesystem::remove_all(dir); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void put(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts names directly in dir, dot files included, so a leftover .poll.dat.XXXXXX would show.
    int entries() const
    {
        int n = 0;
        for (auto &e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            n++;
        }
        return n;
    }
};

TEST(SafeFile, HeadIsReplacedTailAndPermissionsKept)
{
    scratch s;
    s.put("poll.dat", "0123456789TAIL");
    // 0640 differs from the 0600 mkstemp gives, so the check below passes only if the old mode is
    // carried over.
    chmod(s.path("poll.dat").c_str(), 0640);
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abcdefghij", 10));
    EXPECT_EQ("abcdefghijTAIL", s.get("poll.dat"));
    struct stat st;
    ASSERT_EQ(0, stat(s.path("poll.dat").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1, s.entries()); /* no temporary file left */
}

TEST(SafeFile, ShorterFileGrowsToTheHead)
{
    scratch s;
    // The old size 0 is not above 3, so there is no tail to copy.
    s.put("poll.dat", "");
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ("abc", s.get("poll.dat"));
}

TEST(SafeFile, MissingFileIsNotCreated)
{
    scratch s;
    EXPECT_EQ(-1, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ(0, s.entries());
}

TEST(SafeFile, FileIsFoundByItsDosName)
{
    scratch s;
    s.put("POLL.DAT", "xyz!");
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "abc", 3));
    EXPECT_EQ("abc!", s.get("POLL.DAT"));
    EXPECT_EQ(1, s.entries());
}

TEST(SafeFile, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    scratch s;
    std::filesystem::create_directory(s.path("data"));
    s.put("data/real.dat", "old contents");
    ASSERT_EQ(0, symlink("data/real.dat", s.path("poll.dat").c_str()));
    // Three bytes replace "old"; " contents", from offset 3 on, is the kept tail.
    ASSERT_EQ(0, sf_rewrite_head(s.path("poll.dat").c_str(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(s.path("poll.dat")));
    EXPECT_EQ("new contents", s.get("data/real.dat"));
    // The link and the data directory; what lies inside data is not counted.
    EXPECT_EQ(2, s.entries());
}

} // namespace
