/* The small helpers every layer's tests share: text joined into lines,
 * occurrences counted, and a scratch directory. Header only, with nothing
 * but the standard library, so that the fuzz targets and the benchmarks
 * may use it as well as the test binaries. */
#ifndef TESTING_FIXTURES_H
#define TESTING_FIXTURES_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

/* The lines, each followed by end. */
inline std::string lines_with(const std::vector<std::string> &lines, const std::string &end)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + end;
    return text;
}

/* The lines as a board writes a drop file: each ended by CR LF. */
inline std::string crlf(const std::vector<std::string> &lines)
{
    return lines_with(lines, "\r\n");
}

/* How many times needle stands in hay, counting from the left and not
 * counting a place that overlaps one already counted ("aa" is twice in
 * "aaaa", not three times): how many times the text was sent. */
inline int count_of(const std::string &hay, const std::string &needle)
{
    int n = 0;
    if (needle.empty())
        return 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size()))
        n++;
    return n;
}

/* A fresh directory of its own under /tmp (/tmp/voxtrellan-WHAT-XXXXXX),
 * removed with everything in it when the value goes. */
struct scratch_dir {
    std::string dir;

    explicit scratch_dir(const std::string &what = "test")
    {
        std::string templ = "/tmp/voxtrellan-" + what + "-XXXXXX";
        if (!mkdtemp(templ.data()))
            throw std::runtime_error("mkdtemp " + templ + " failed");
        dir = templ;
    }
    ~scratch_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    std::string path(const std::string &name) const { return dir + "/" + name; }
    /* A file in it with these bytes. */
    void put(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    /* A file's bytes ("" when it is not there). */
    std::string get(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /* How many entries it holds. */
    int entries() const
    {
        int n = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            n++;
        }
        return n;
    }
};

/* The current directory is dir while the value lives, and the one before
 * it again afterwards. */
struct current_dir {
    std::string old;

    explicit current_dir(const std::string &dir)
    {
        std::error_code ec;
        old = std::filesystem::current_path(ec).string();
        if (chdir(dir.c_str()) != 0)
            throw std::runtime_error("chdir " + dir + " failed");
    }
    ~current_dir()
    {
        if (!old.empty() && chdir(old.c_str()) != 0) {
            /* nothing sensible to do in a destructor */
        }
    }
    current_dir(const current_dir &) = delete;
    current_dir &operator=(const current_dir &) = delete;
};

#endif
