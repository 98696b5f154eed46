/* Shared by the tests of what leaves the build (install, package): the
 * top-level make run on this build directory, and listing a tree. */
#ifndef DIST_DIST_UTIL_H
#define DIST_DIST_UTIL_H

#include <string>
#include <vector>

struct command_result {
    int status; /* the exit status, -1 when it did not exit */
    std::string output; /* standard output and error together */
};

/* Runs a shell command line, output captured. */
command_result run_command(const std::string &command);
/* `make TARGET VARIABLES...` in the source tree on this build directory,
 * as a user types it (outside any make of ours). */
command_result run_make(const std::string &target, const std::vector<std::string> &variables);
/* Word quoted for the shell. */
std::string shell_quote(const std::string &word);
/* Every file (and symbolic link) under root, as paths relative to it, in
 * order; directories alone are left out unless with_dirs. */
std::vector<std::string> tree_files(const std::string &root, bool with_dirs = false);

#endif
