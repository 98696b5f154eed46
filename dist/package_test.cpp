// `make package`: the Debian package lists the very files `make install`
// writes under /usr, declares what it needs to run, would install with
// apt, and its door runs once unpacked (nothing is installed on the
// system).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dist/dist_util.h"
#include "platform/version.h"
#include "testing/session.h"

namespace {

/* The files in the package's data, "./usr/bin/x" as "usr/bin/x". */
std::vector<std::string> package_files(const std::string &deb)
{
    command_result r = run_command("dpkg-deb --contents " + shell_quote(deb));
    EXPECT_EQ(0, r.status) << r.output;
    std::vector<std::string> files;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = line.find(" ./");
        if (line.empty() || line[0] == 'd' || at == std::string::npos)
            continue;
        std::string path = line.substr(at + 3);
        size_t arrow = path.find(" -> "); /* a symbolic link */
        files.push_back(arrow == std::string::npos ? path : path.substr(0, arrow));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string control_field(const std::string &deb, const std::string &field)
{
    command_result r = run_command("dpkg-deb --field " + shell_quote(deb) + " " + field);
    EXPECT_EQ(0, r.status) << r.output;
    return r.output.substr(0, r.output.find('\n'));
}

TEST(Package, ListsWhatInstallWritesNeedsItsLibrariesAndRunsUnpacked)
{
    session s;
    command_result r = run_make("package", {"PACKAGE_DIR=" + s.dir + "/out"});
    ASSERT_EQ(0, r.status) << r.output;
    std::vector<std::string> debs;
    for (const auto &e : std::filesystem::directory_iterator(s.dir + "/out"))
        if (e.path().extension() == ".deb")
            debs.push_back(e.path().string());
    ASSERT_EQ(1u, debs.size()) << r.output;
    const std::string deb = debs[0];
    EXPECT_EQ(std::string("voxtrellan_") + vox_version + "-1_" +
                  control_field(deb, "Architecture") + ".deb",
              std::filesystem::path(deb).filename().string());

    ASSERT_EQ(0, run_make("install", {"DESTDIR=" + s.dir + "/stage", "PREFIX=/usr"}).status);
    EXPECT_EQ(tree_files(s.dir + "/stage"), package_files(deb));
    ASSERT_EQ(0, run_make("uninstall", {"DESTDIR=" + s.dir + "/stage", "PREFIX=/usr"}).status);

    EXPECT_EQ("voxtrellan", control_field(deb, "Package"));
    EXPECT_EQ(std::string(vox_version) + "-1", control_field(deb, "Version"));
    const std::string depends = control_field(deb, "Depends");
    for (const char *lib : {"libc6 ", "libncursesw6 ", "libtinfo6 "})
        EXPECT_NE(std::string::npos, depends.find(lib)) << lib << " in " << depends;
#ifndef VOX_SANITIZED
    /* The door carries the little of the C++ run-time it uses (the
     * sanitizers' run-time wants the shared one). */
    for (const char *lib : {"libstdc++6", "libgcc-s1"})
        EXPECT_EQ(std::string::npos, depends.find(lib)) << lib << " in " << depends;
#endif

    /* What `apt install ./voxtrellan_*.deb` would do, simulated: the
     * dependencies resolve on this system. */
    r = run_command("apt-get install --simulate --no-install-recommends " + shell_quote(deb));
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Inst voxtrellan (" + std::string(vox_version)))
        << r.output;

    ASSERT_EQ(0, run_command("dpkg-deb --extract " + shell_quote(deb) + " " +
                             shell_quote(s.dir + "/root")).status);
    r = run_command(shell_quote(s.dir + "/root/usr/bin/voxtrellan") + " --version");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string("voxtrellan ") + vox_version + " (commit " + vox_commit + ")\n",
              r.output);
}

} // namespace
