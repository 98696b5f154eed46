/* The small helpers every layer's tests share: text joined into lines,
 * occurrences counted, drop files as boards write them, and a scratch
 * directory. Header only, with nothing
 * but the standard library, so that the fuzz targets and the benchmarks
 * may use it as well as the test binaries. */
#ifndef TESTING_FIXTURES_H
#define TESTING_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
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

/* Where text holds a C1 control as a terminal would take it: a byte of
 * 0x80-0x9F that is not inside a UTF-8 character, or a UTF-8 character of
 * U+0080-U+009F; npos when nowhere. */
inline size_t c1_control_at(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char b = (unsigned char)text[i];
        size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        bool whole = n > 0 && i + n <= text.size();
        for (size_t k = 1; whole && k < n; k++)
            whole = ((unsigned char)text[i + k] & 0xC0) == 0x80;
        if (!whole) {
            if (b >= 0x80 && b <= 0x9F)
                return i;
            i++;
            continue;
        }
        if (n == 2 && b == 0xC2 && (unsigned char)text[i + 1] <= 0x9F)
            return i;
        i += n;
    }
    return std::string::npos;
}

/* A file's bytes ("" when it cannot be read). */
inline std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* What is left to read of an open stream, which is then closed. */
inline std::string slurp(FILE *f)
{
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

/* The file's lines (from 1) replaced, each line end left as it was. */
inline std::string with_lines(const std::string &text,
                              const std::vector<std::pair<int, std::string>> &edits)
{
    std::string out;
    size_t at = 0;
    for (int n = 1; at < text.size(); n++) {
        size_t lf = text.find('\n', at);
        size_t end = lf == std::string::npos ? text.size() : lf;
        size_t text_end = end > at && text[end - 1] == '\r' ? end - 1 : end;
        std::string line = text.substr(at, text_end - at);
        for (const auto &c : edits)
            if (c.first == n)
                line = c.second;
        out += line + text.substr(text_end, end - text_end + (lf == std::string::npos ? 0 : 1));
        at = end + 1;
    }
    return out;
}

#ifdef VOX_SOURCE_DIR
/* A drop file a real board wrote, byte for byte ("wwiv-5.9/node1/door.sys":
 * kit/testdata/boards/README.md says what each board writes). */
inline std::string board_file(const std::string &name)
{
    return file_bytes(std::string(VOX_SOURCE_DIR) + "/kit/testdata/boards/" + name);
}
#endif

/* DOOR.SYS of 29 lines as most boards write it: a caller on COM1 (COM0
 * at speed 0) with an ANSI ("GR") or a plain ("NG") terminal. */
inline std::string door_sys_text(const std::string &user = "JOHN DOE", bool ansi = true,
                                 int minutes = 60, unsigned speed = 38400)
{
    std::string spd = std::to_string(speed);
    return crlf({speed == 0 ? "COM0:" : "COM1:", spd, "8", "1", spd, "Y", "N", "Y", "Y", user,
                 "SPRINGFIELD, USA", "555-123-4567", "555-765-4321", "SECRET", "50", "12",
                 "12/01/26", std::to_string(minutes * 60), std::to_string(minutes),
                 ansi ? "GR" : "NG", "24", "N", "1", "1", "12/31/99", "7", "3", "4", "0"});
}

/* The lines of DORINFOn.DEF, in the file's order. */
struct dorinfo_def {
    std::string board = "TEST BOARD";
    std::string sysop_first = "SYSOP", sysop_last = "NAME";
    std::string baud = "38400"; /* "0": a local call, on COM0 */
    std::string user_first = "JOHN", user_last = "DOE";
    std::string location = "SPRINGFIELD";
    int graphics = 1; /* 0 plain, 1 ANSI */
    int security = 100;
    int minutes = 60;
};

inline std::string dorinfo_text(const dorinfo_def &d)
{
    return crlf({d.board, d.sysop_first, d.sysop_last, d.baud == "0" ? "COM0" : "COM1",
                 d.baud + " BAUD,N,8,1", "0", d.user_first, d.user_last, d.location,
                 std::to_string(d.graphics), std::to_string(d.security),
                 std::to_string(d.minutes)});
}

/* A fresh directory of its own under /tmp (/tmp/voxtrellan-WHAT-XXXXXX),
 * removed with everything in it when the value goes, unless kept. */
struct scratch_dir {
    std::string dir;
    bool keep = false; /* left behind, to be looked at */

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
        if (!keep)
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
    std::string get(const std::string &name) const { return file_bytes(path(name)); }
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
