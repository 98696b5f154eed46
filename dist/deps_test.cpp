// tools/deps.sh while another package manager holds the package lock: it
// waits for the lock, saying so, within its bound. The apt-get and
// dpkg-query it runs are stand-ins that report every package missing and
// the lock held for a number of calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include "dist/dist_util.h"
#include "testing/fixtures.h"

namespace {

struct deps_run {
    command_result result;
    std::string apt_calls; /* one line per apt-get call, its arguments */
};

/* deps.sh --with-net as root with the lock held for the first locked_calls
 * calls of apt-get, waiting at most wait_seconds. */
deps_run run_deps(int locked_calls, int wait_seconds)
{
    scratch_dir d("deps");
    d.put("dpkg-query", "#!/bin/sh\nexit 1\n");
    d.put("apt-get", "#!/bin/sh\n"
                     "echo \"$*\" >>\"$STUB_DIR/calls\"\n"
                     "n=$(wc -l <\"$STUB_DIR/calls\")\n"
                     "if [ \"$n\" -le " + std::to_string(locked_calls) + " ]; then\n"
                     "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. "
                     "It is held by process 4242 (apt-get)' >&2\n"
                     "  exit 100\n"
                     "fi\n");
    chmod(d.path("dpkg-query").c_str(), 0755);
    chmod(d.path("apt-get").c_str(), 0755);
    deps_run r;
    r.result = run_command("STUB_DIR=" + shell_quote(d.dir) + " PATH=" + shell_quote(d.dir) +
                           ":\"$PATH\" DEPS_LOCK_POLL=0.1 DEPS_LOCK_WAIT=" +
                           std::to_string(wait_seconds) + " bash " +
                           shell_quote(VOX_SOURCE_DIR "/tools/deps.sh") + " --with-net");
    r.apt_calls = d.get("calls");
    return r;
}

} // namespace

TEST(Deps, WaitsForThePackageLockAndThenInstalls)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "deps.sh installs only as root";
    deps_run r = run_deps(2, 60);
    EXPECT_EQ(0, r.result.status) << r.result.output;
    EXPECT_NE(std::string::npos, r.result.output.find(
                                     "Another package manager holds the package lock; waiting for it"))
        << r.result.output;
    /* The update refused twice, then the update and the install. */
    EXPECT_EQ(0u, r.apt_calls.rfind("update -qq\nupdate -qq\nupdate -qq\ninstall -y -qq g++ ", 0))
        << r.apt_calls;
    std::string install = r.apt_calls.substr(r.apt_calls.rfind("install ") + 8);
    EXPECT_NE(std::string::npos, (install.substr(0, install.find('\n')) + " ").find(" nftables "))
        << r.apt_calls;
}

TEST(Deps, GivesUpOnAHeldLockAfterItsBound)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "deps.sh installs only as root";
    deps_run r = run_deps(1000000, 1);
    EXPECT_NE(0, r.result.status) << r.result.output;
    EXPECT_NE(std::string::npos, r.result.output.find("waiting for it")) << r.result.output;
    EXPECT_NE(std::string::npos, r.result.output.find("Gave up waiting for the package lock"))
        << r.result.output;
    EXPECT_NE(std::string::npos, r.result.output.find("E: Could not get lock")) << r.result.output;
}
