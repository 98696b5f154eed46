// Several names looked up in one reading of their directory: each opens
// exactly what sf_open_read opens alone - the same file, or the same
// refusal - whatever lies under the name.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/log_file.h"
#include "platform/files/safefile.h"
#include "platform/log.h"
#include "testing/fixtures.h"

namespace {

/* What an open gave: the bytes and where they came from, or errno. */
struct opened {
    bool ok;
    int err;
    std::string bytes, dir, name;
    unsigned long long ino;
    bool operator==(const opened &) const = default;
};

opened take(FILE *f, const struct sf_origin &o)
{
    if (!f)
        return {false, errno, "", "", "", 0};
    return {true, 0, slurp(f), o.dir, o.name, o.ino};
}

void age(const std::string &path, int seconds)
{
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= seconds;
    t[1] = t[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW));
}

} // namespace

TEST(SafeFileListing, EachNameOpensWhatItWouldOpenAlone)
{
    scratch_dir s{"listing"};
    chmod(s.dir.c_str(), 0755);
    log_reset();
    log_set_stderr(LOG_STDERR_OFF);
    ASSERT_EQ(0, log_set_file(s.path("door.log").c_str()));

    /* Two spellings of one name: the door's own, older one wins over
     * another user's newer one (as root; else the newer one). */
    s.put("DOOR.SYS", "the board's");
    age(s.path("DOOR.SYS"), 60);
    s.put("door.sys", "planted");
    if (geteuid() == 0) {
        ASSERT_EQ(0, lchown(s.path("door.sys").c_str(), 65534, 65534));
    }
    s.put("CHAIN.TXT", "chain");
    ASSERT_EQ(0, mkfifo(s.path("dorinfo1.def").c_str(), 0600));
    ASSERT_EQ(0, mkdir(s.path("callinfo.bbs").c_str(), 0755));
    ASSERT_EQ(0, symlink("CHAIN.TXT", s.path("sfdoors.dat").c_str())); /* the sysop's own */
    ASSERT_EQ(0, mkdir(s.path("open").c_str(), 01777));
    s.put("open/chain.txt", "in a directory anyone may write");
    ASSERT_EQ(0, symlink("chain.txt", s.path("open/door32.sys").c_str())); /* not followed there */

    const char *const names[] = {"door.sys", "Chain.Txt", "DORINFO1.DEF", "callinfo.bbs",
                                 "sfdoors.dat", "door32.sys", "exitinfo.bbs", "chain.txt"};
    const std::string dirs[] = {s.dir, s.dir + "/", s.dir + "/open", s.dir + "/missing",
                                s.dir + "/CHAIN.TXT"};
    for (const std::string &dir : dirs) {
        SCOPED_TRACE(dir);
        struct sf_listing l;
        sf_list(&l, dir.c_str(), names, 8);
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(names[i]);
            struct sf_origin o;
            errno = 0;
            opened listed = take(sf_open_listed(&l, i, &o), o);
            std::string path = dir + (dir.back() == '/' ? "" : "/") + names[i];
            errno = 0;
            opened alone = take(sf_open_read(path.c_str(), &o), o);
            EXPECT_EQ(alone, listed) << (listed.ok ? listed.bytes : strerror(listed.err));
        }
        sf_list_close(&l);
    }
    log_reset();
    std::string log = s.get("door.log");
    EXPECT_NE(std::string::npos, log.find("differ only in case from door.sys")) << log;
    EXPECT_NE(std::string::npos, log.find("dorinfo1.def is not a regular file")) << log;
}

/* A name the listing cannot answer for as sf_open_read would (more than
 * it takes, a path too long once joined, a directory that ends in a
 * backslash) is still opened as sf_open_read opens it. */
TEST(SafeFileListing, NamesBeyondTheListingAreOpenedAlone)
{
    scratch_dir s{"listing"};
    s.put("DOOR.SYS", "door");
    s.put("x\\DOOR.SYS", "odd name");
    std::string deep = s.dir + "/" + std::string(PATH_MAX - s.dir.size() - 5, 'd');
    const char *const names[] = {"door.sys"};
    struct row {
        std::string dir, want;
        int count;
    } rows[] = {
        {s.dir, "door", 1},
        {s.dir + "/x\\", "odd name", 1},
        {s.dir, "door", DOS_NAMES_MAX + 1}, /* not listed: opened alone */
        {deep, "", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.dir.substr(0, 80));
        struct sf_listing l;
        std::vector<const char *> many(r.count, names[0]);
        sf_list(&l, r.dir.c_str(), many.data(), r.count);
        FILE *f = sf_open_listed(&l, 0, nullptr);
        EXPECT_EQ(r.want, f ? slurp(f) : "");
        sf_list_close(&l);
    }
}
