/*
 * Quotes words for the shell, runs command lines with their output captured, and lists directory
 * trees for the tests. run_make builds its line with shell_quote and hands it to run_command, so a
 * failure of either reaches the caller only as a status other than 0.
 */
#include "dist/dist_util.h"

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

std::string shell_quote(const std::string &word)
{
    std::string q = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quote closes them, adds an escaped
        // one and opens them again: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

command_result run_command(const std::string &command)
{
    command_result r{-1, ""};
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Read to the end before pclose, or a command that fills the pipe could not finish.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    if (st != -1 && WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    return r;
}

command_result run_make(const std::string &target, const std::vector<std::string> &variables)
{
    /* A make of ours above (make test) would hand its job server down;
     * the command must run as a user's does. */
    std::string cmd = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C " +
                      shell_quote(VOX_SOURCE_DIR) + " " + target +
                      " BUILD=" + shell_quote(VOX_BUILD_DIR) + " JOBS=2";
    for (const std::string &v : variables)
        cmd += " " + shell_quote(v);
    return run_command(cmd);
}

std::vector<std::string> tree_files(const std::string &root, bool with_dirs)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // A root that cannot be opened sets ec and gives an empty list.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (with_dirs || !it->is_directory() || it->is_symlink())
            out.push_back(fs::relative(it->path(), root).string());
    }
    // Directory order is unspecified; sorting lets callers compare lists with ==.
    std::sort(out.begin(), out.end());
    return out;
}
