// `make install` into a scratch tree, the installed door run from there as
// a board runs it, and `make uninstall` leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dist/dist_util.h"
#include "platform/version.h"
#include "testing/process.h"
#include "testing/session.h"

namespace {

/* What an install writes, relative to the prefix. */
const std::vector<std::string> installed_files = {
    "bin/voxtrellan",
    "include/voxtrellan/od_kit.h",
    "lib/cmake/voxtrellan-kit/voxtrellan-kit-config-version.cmake",
    "lib/cmake/voxtrellan-kit/voxtrellan-kit-config.cmake",
    "lib/cmake/voxtrellan-kit/voxtrellan-kit-targets-" VOX_BUILD_TYPE ".cmake",
    "lib/cmake/voxtrellan-kit/voxtrellan-kit-targets.cmake",
    "lib/libvoxtrellan-attach.a",
    "lib/libvoxtrellan-kit.a",
    "lib/libvoxtrellan-platform.a",
    "lib/pkgconfig/voxtrellan-kit.pc",
    "lib/systemd/system/voxtrellan-rlogin.socket",
    "lib/systemd/system/voxtrellan-rlogin@.service",
    "share/doc/voxtrellan/README.md",
    "share/doc/voxtrellan/boards.md",
    "share/doc/voxtrellan/examples/CMakeLists.txt",
    "share/doc/voxtrellan/examples/guestbk.ans",
    "share/doc/voxtrellan/examples/guestbk.asc",
    "share/doc/voxtrellan/examples/guestbook.c",
    "share/doc/voxtrellan/kit.md",
    "share/man/man1/voxtrellan.1",
    "share/voxtrellan/rlogin/server.conf.example",
    "share/voxtrellan/rlogin/voxtrellan-rlogin.inetd",
    "share/voxtrellan/rlogin/voxtrellan-rlogin.xinetd",
    "share/voxtrellan/welcome/QV.ANS",
    "share/voxtrellan/welcome/QV.ASC",
};

std::vector<std::string> under(const std::string &prefix, const std::vector<std::string> &files)
{
    std::vector<std::string> out;
    for (const std::string &f : files)
        out.push_back(prefix.substr(1) + "/" + f);
    return out;
}

std::string expected_version()
{
    return std::string("voxtrellan ") + vox_version + " (commit " + vox_commit + ")\n";
}

/* The commit as git tells it now, "unknown" outside a checkout. */
std::string commit_of_source()
{
    command_result top = run_command("git -C " + shell_quote(VOX_SOURCE_DIR) +
                                     " rev-parse --show-toplevel");
    if (top.status != 0)
        return "unknown";
    command_result r = run_command("git -C " + shell_quote(VOX_SOURCE_DIR) +
                                   " describe --tags --always --abbrev=12");
    if (r.status != 0 || r.output.empty())
        return "unknown";
    return r.output.substr(0, r.output.find('\n'));
}

/* The installed door called as a board calls it: started in its own
 * directory with the node's directory of drop files, the caller on a
 * pseudo-terminal, the welcome screen the one installed. */
void call_installed_door(const std::string &binary, const std::string &share)
{
    session s; /* scratch directory and drop file */
    s.door_sys("JOHN DOE", false, 45);
    std::filesystem::create_directory(s.dir + "/door");
    std::filesystem::copy_file(share + "/welcome/QV.ASC", s.dir + "/door/QV.ASC");

    door_process p;
    ASSERT_TRUE(p.start(s.dir + "/door", {"--console", "none", s.dir}, LINK_PTY, binary));
    ASSERT_TRUE(p.read_until("Press any key to enter the booth")) << show_bytes(p.transcript);
    EXPECT_NE(std::string::npos, p.transcript.find("Hello, John Doe!  You have 45 minutes"))
        << show_bytes(p.transcript);
    p.send(" ");
    ASSERT_TRUE(p.read_until("Make Selection: (45 mins)")) << show_bytes(p.transcript);
    p.send("X");
    EXPECT_EQ(10, p.wait_exit()) << show_bytes(p.transcript);
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/door/kelvo.dat"));
}

struct prefix_case {
    const char *name;
    std::string prefix; /* empty: make's default */
};

void PrintTo(const prefix_case &c, std::ostream *os)
{
    *os << c.name;
}

class Install : public ::testing::TestWithParam<prefix_case> {};

TEST_P(Install, PutsItsFilesUnderThePrefixRunsFromThereAndUninstallsWhole)
{
    session s;
    const prefix_case &c = GetParam();
    const std::string prefix = c.prefix.empty() ? "/usr/local" : c.prefix;
    const std::string stage = s.dir + "/stage";
    std::vector<std::string> vars = {"DESTDIR=" + stage};
    if (!c.prefix.empty())
        vars.push_back("PREFIX=" + c.prefix);

    command_result r = run_make("install", vars);
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_EQ(under(prefix, installed_files), tree_files(stage));

    const std::string root = stage + prefix;
    struct stat st;
    ASSERT_EQ(0, stat((root + "/bin/voxtrellan").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    ASSERT_EQ(0, stat((root + "/share/man/man1/voxtrellan.1").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    command_result v = run_command(shell_quote(root + "/bin/voxtrellan") + " --version");
    EXPECT_EQ(0, v.status);
    EXPECT_EQ(expected_version(), v.output);
    EXPECT_EQ(commit_of_source(), vox_commit);
    command_result h = run_command(shell_quote(root + "/bin/voxtrellan") + " --help");
    EXPECT_EQ(0, h.status);
    EXPECT_EQ(0u, h.output.find("Usage: " + root + "/bin/voxtrellan [OPTIONS] [INFO_DIR]\n"))
        << h.output;

    call_installed_door(root + "/bin/voxtrellan", root + "/share/voxtrellan");

    r = run_make("uninstall", vars);
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::vector<std::string>{}, tree_files(stage, true));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Install,
                         ::testing::Values(prefix_case{"Default", ""},
                                           prefix_case{"Opt", "/opt/voxtrellan"}),
                         [](const ::testing::TestParamInfo<prefix_case> &i) { return i.param.name; });

/* Each destination keeps its own record: installing elsewhere (as this
 * very test does beside a sysop's install) never loses what uninstalling
 * the first needs, and uninstalling one leaves the other whole. */
TEST(Uninstall, RemovesOnlyTheDestinationAskedForAndOnlyOnce)
{
    session s;
    const std::string a = "DESTDIR=" + s.dir + "/a", b = "DESTDIR=" + s.dir + "/b";
    ASSERT_EQ(0, run_make("install", {a}).status);
    ASSERT_EQ(0, run_make("install", {b}).status);

    command_result r = run_make("uninstall", {a});
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::vector<std::string>{}, tree_files(s.dir + "/a", true));
    EXPECT_EQ(under("/usr/local", installed_files), tree_files(s.dir + "/b"));

    r = run_make("uninstall", {a});
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.output.find("no install into " + s.dir + "/a/usr/local"))
        << r.output;

    ASSERT_EQ(0, run_make("uninstall", {b}).status);
    EXPECT_EQ(std::vector<std::string>{}, tree_files(s.dir + "/b", true));
}

/* A manifest is trusted only whole: one line outside the prefix, or one
 * that climbs out of it, and nothing at all is removed. Without a staging
 * tree only the program's own directories go, never a shared one. */
TEST(Uninstall, TakesAManifestWholeOrNotAtAll)
{
    struct row {
        const char *name;
        std::vector<std::string> manifest; /* paths under the fake prefix P */
        bool staged;                       /* DESTDIR given */
        int status;
        std::vector<std::string> left; /* of the files below, after */
    };
    const std::vector<std::string> files = {"P/bin/voxtrellan", "P/bin/other",
                                            "P/share/voxtrellan/welcome/QV.ASC", "outside"};
    const std::vector<std::string> all = {"P", "P/bin", "P/bin/other", "P/bin/voxtrellan",
                                          "P/share", "P/share/voxtrellan",
                                          "P/share/voxtrellan/welcome",
                                          "P/share/voxtrellan/welcome/QV.ASC", "outside"};
    const row rows[] = {
        {"own files only, shared dirs stay",
         {"P/bin/voxtrellan", "P/share/voxtrellan/welcome/QV.ASC"},
         false, 0, {"P", "P/bin", "P/bin/other", "P/share", "outside"}},
        {"staged, empty dirs go up to DESTDIR",
         {"P/bin/voxtrellan", "P/bin/other", "P/share/voxtrellan/welcome/QV.ASC"},
         true, 0, {"outside"}},
        {"a path outside the prefix", {"P/bin/voxtrellan", "outside"}, false, 1, all},
        {"a path climbing out", {"P/bin/voxtrellan", "P/../outside"}, false, 1, all},
        {"staged, a path outside the prefix", {"P/bin/voxtrellan", "outside"}, true, 1, all},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        session s;
        const std::string top = r.staged ? s.dir + "/stage" : s.dir;
        for (const std::string &f : files)
            s.write_file((r.staged ? "stage/" : "") + f, "x");
        /* Paths in a manifest are the installed ones, without DESTDIR. */
        const std::string prefix = r.staged ? "/P" : s.dir + "/P";
        std::ofstream m(s.dir + "/manifest");
        for (const std::string &p : r.manifest)
            m << (r.staged ? "/" : s.dir + "/") << p << "\n";
        m.close();
        std::string cmd = shell_quote(std::string(VOX_SOURCE_DIR) + "/dist/uninstall.sh") + " " +
                          shell_quote(s.dir + "/manifest") + " " + shell_quote(prefix);
        if (r.staged)
            cmd += " " + shell_quote(s.dir + "/stage");
        command_result res = run_command(cmd);
        EXPECT_EQ(r.status, res.status) << res.output;
        std::vector<std::string> left = tree_files(top, true);
        std::erase(left, "manifest");
        EXPECT_EQ(r.left, left);
    }
}

/* The sections of a page rendered as text: the lines in the first column
 * that are all capitals, each with the lines under it. */
std::vector<std::pair<std::string, std::string>> sections_of(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); /* the running head */
    while (std::getline(lines, line)) {
        bool heading = !line.empty() && std::isupper((unsigned char)line[0]) &&
                       std::none_of(line.begin(), line.end(), [](char c) { return std::islower((unsigned char)c); });
        if (heading && line.find("VOXTRELLAN(1)") == std::string::npos)
            out.push_back({line, ""});
        else if (!out.empty())
            out.back().second += line + "\n";
    }
    return out;
}

/* The manual page renders without a warning; its sections are the ones a
 * reader looks for, none with a stray line of markup's making; every
 * option --help lists is in OPTIONS, every command in SUBCOMMANDS or POLL
 * COMMANDS, and every file of FILES starts an entry of its own. */
TEST(ManualPage, RendersCleanlyAndMatchesTheHelp)
{
    const std::string page = std::string(VOX_SOURCE_DIR) + "/man/voxtrellan.1";
    command_result lint = run_command("groff -man -Tutf8 -ww -z " + shell_quote(page));
    EXPECT_EQ(0, lint.status);
    EXPECT_EQ("", lint.output);

    command_result text = run_command("groff -man -Tascii -P-cbou -rLL=200n -rHY=0 " + shell_quote(page));
    ASSERT_EQ(0, text.status) << text.output;
    auto sections = sections_of(text.output);
    std::vector<std::string> names;
    std::map<std::string, std::string> body;
    for (auto &s : sections) {
        names.push_back(s.first);
        body[s.first] = s.second;
    }
    EXPECT_EQ(std::vector<std::string>({"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SUBCOMMANDS",
                                        "POLL COMMANDS", "DROP FILES", "FILES", "ENVIRONMENT",
                                        "EXIT STATUS", "SYSOP KEYS", "BOARDS", "EXAMPLES",
                                        "SEE ALSO"}),
              names);
    /* A synopsis line left open elsewhere prints the program's name alone. */
    for (auto &s : sections) {
        if (s.first != "SYNOPSIS") {
            EXPECT_EQ(std::string::npos, ("\n" + s.second).find("\n       voxtrellan\n"))
                << s.first;
        }
    }

    command_result help = run_command(shell_quote(VOX_BINARY) + " --help");
    ASSERT_EQ(0, help.status);
    std::istringstream lines(help.output);
    std::string line;
    int options = 0, commands = 0;
    bool in_commands = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Commands,", 0) == 0)
            in_commands = true;
        std::istringstream words(line);
        std::string word;
        if (in_commands && line.rfind("  ", 0) == 0 && line[2] != ' ' && words >> word) {
            commands++;
            std::string both = body["SUBCOMMANDS"] + body["POLL COMMANDS"];
            EXPECT_NE(std::string::npos, both.find("\n       " + word)) << word;
            continue;
        }
        if (line.rfind("  -", 0) != 0)
            continue;
        /* The option names at the start of the line: "-h, --help". */
        while (words >> word && word[0] == '-') {
            if (word.back() == ',')
                word.pop_back();
            options++;
            EXPECT_NE(std::string::npos, body["OPTIONS"].find(word)) << word;
        }
    }
    EXPECT_GE(options, 4) << help.output;
    EXPECT_EQ(6, commands) << help.output;
    for (const char *file : {"kelvo.dat", "kelvo.lck", "dir/voxtrellan.ans"})
        EXPECT_NE(std::string::npos, body["FILES"].find("\n       " + std::string(file)))
            << file << " does not start an entry";
}

} // namespace
