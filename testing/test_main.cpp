/* The tests' main: every test starts from the program as at load, so a
 * test binary passes run whole, shuffled or repeated, as each test does
 * alone in a process of its own. */
#include <gtest/gtest.h>

#include "testing/script.h"

namespace {

struct fresh_start : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { forget_program(); }
};

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_start);
    return RUN_ALL_TESTS();
}
