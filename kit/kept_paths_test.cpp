// The kit's kept paths, end to end in one buffer: each set at any length
// up to the longest, from outside or from another kept path, leaves the
// others as they were.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "kit/od_state.h"

namespace {

struct step {
    const char *name;
    enum kept_path which;
    int from;          /* a kept path to copy (enum kept_path), or -1 */
    std::string given; /* else this */
    size_t n;          /* characters at most */
};

TEST(KeptPaths, EachSetLeavesTheOthersAsTheyWere)
{
    const std::string longest(PATH_MAX - 1, 'l'), longer(PATH_MAX + 5, 'x');
    const step steps[] = {
        {"the last, short", KEPT_DEFAULT_DIR, -1, "/bbs/node1/", PATH_MAX},
        {"the middle, longest", KEPT_INFO_DIR, -1, longest, PATH_MAX},
        {"the first, longest", KEPT_INFO_PATH, -1, longest, PATH_MAX},
        {"the last, longest: all three at once", KEPT_DEFAULT_DIR, -1, longest, PATH_MAX},
        {"the middle cut at n", KEPT_INFO_DIR, -1, "/bbs/node2/DOOR.SYS", 11},
        {"the middle from itself, shorter", KEPT_INFO_DIR, KEPT_INFO_DIR, "", 5},
        {"the first from the last, which moves", KEPT_INFO_PATH, KEPT_DEFAULT_DIR, "", 300},
        {"the last from the middle", KEPT_DEFAULT_DIR, KEPT_INFO_DIR, "", PATH_MAX},
        {"the middle from the first, longer", KEPT_INFO_DIR, KEPT_INFO_PATH, "", PATH_MAX},
        {"the first emptied", KEPT_INFO_PATH, -1, "", 0},
        {"too long: cut to the longest", KEPT_INFO_PATH, -1, longer, longer.size()},
        {"the middle emptied", KEPT_INFO_DIR, -1, "", PATH_MAX},
    };
    std::string want[KEPT_PATHS];
    od_sys_reset();
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        std::string from = s.from < 0 ? s.given : want[s.from];
        const char *source = s.from < 0 ? s.given.c_str() : kept_path((enum kept_path)s.from);
        keep_path(s.which, source, s.n);
        want[s.which] = from.substr(0, std::min({from.size(), s.n, (size_t)PATH_MAX - 1}));
        for (int i = 0; i < KEPT_PATHS; i++)
            EXPECT_EQ(want[i], kept_path((enum kept_path)i)) << i;
        /* what follows the last stays zero, for every later set to move */
        const char *last = kept_path(KEPT_DEFAULT_DIR);
        size_t used = (size_t)(last - sys.kept_paths) + strlen(last) + 1;
        EXPECT_EQ(std::string(sizeof sys.kept_paths - used, '\0'),
                  std::string(sys.kept_paths + used, sizeof sys.kept_paths - used));
    }
    od_sys_reset();
}

} // namespace
