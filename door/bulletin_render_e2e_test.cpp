// The bulletins in real renderers: the web page in Debian's chromium,
// headless (the bars' rendered widths, the hostile topic as text, the
// layout on a phone's and a desktop's width, a screenshot), and the ANSI
// screen through Debian's ansilove (80 columns, no line wrapped).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "door/booth_fixtures.h"
#include "door/poll_outputs.h"
#include "testing/process.h"
#include "testing/session.h"

using namespace booth_test;

namespace {

/* The program's path when it is installed, else empty. */
std::string installed(const char *name)
{
    for (const char *dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

/* Counts 5, 3, 2, 0 on the hostile question; a full-width second one. */
std::unique_ptr<poll_data> poll_to_render()
{
    auto p = empty_poll();
    add_question(p.get(), "<script>alert(1)</script>", "Does this topic stay text?",
                 {"five", "three", "two", "none"}, "<b>Mallory</b>");
    add_question(p.get(), std::string(59, 'T'), std::string(59, 'Q'),
                 std::vector<std::string>(MAX_ANSWERS, std::string(59, 'A')), std::string(35, 'N'));
    const int counts[] = {5, 3, 2, 0};
    int u = 0;
    for (int a = 0; a < 4; a++)
        for (int n = 0; n < counts[a]; n++, u++)
            poll_vote(p.get(), poll_enrol(p.get(), ("Voter " + std::to_string(u)).c_str()), 0, a);
    poll_vote(p.get(), 0, 1, 19);
    return p;
}

/* Width and height from a PNG's header. */
bool png_size(const std::string &png, uint32_t *w, uint32_t *h)
{
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        return (uint32_t)(unsigned char)png[at] << 24 | (uint32_t)(unsigned char)png[at + 1] << 16 |
               (uint32_t)(unsigned char)png[at + 2] << 8 | (uint32_t)(unsigned char)png[at + 3];
    };
    *w = be32(16);
    *h = be32(20);
    return true;
}

struct chromium {
    std::string path;
    const session &s;
    int runs = 0;

    /* One headless run on file (in the scratch directory) with a fresh
     * profile; --dump-dom or --screenshot=... in what. */
    program_run run(const std::string &file, const std::string &what, const std::string &size)
    {
        std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic",
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync",
                                         "--user-data-dir=" + s.dir + "/profile" + std::to_string(runs++),
                                         "--window-size=" + size, what};
        if (geteuid() == 0)
            args.insert(args.begin(), "--no-sandbox");
        args.push_back("file://" + s.dir + "/" + file);
        /* Four runs of a test stay within its 60 seconds. */
        return run_program(s.dir, path, args, 12000);
    }
};

/* What the measuring script found, after <pre id="measured">. */
std::string measured(const std::string &dom)
{
    const std::string mark = "<pre id=\"measured\">";
    size_t at = dom.find(mark);
    if (at == std::string::npos)
        return "";
    at += mark.size();
    return dom.substr(at, dom.find("</pre>", at) - at);
}

TEST(BulletinInBrowser, BarsFollowTheCountsTheHostileTopicStaysTextAndItFitsPhoneAndDesktop)
{
    session s;
    chromium browser{installed("chromium"), s};
    if (browser.path.empty())
        GTEST_SKIP() << "chromium is not installed (tools/deps.sh installs it when run as root)";
    auto p = poll_to_render();
    std::string page = poll_bulletin(p.get(), BULLETIN_HTML);
    s.write_file("page.html", page);

    /* The page as it is: the topic is text in its heading, and the DOM
     * holds no script element, so nothing can have run. */
    program_run r = browser.run("page.html", "--dump-dom", "1280,900");
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("<h2>1. &lt;script&gt;alert(1)&lt;/script&gt;</h2>"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Created by &lt;b&gt;Mallory&lt;/b&gt;"));
    EXPECT_EQ(std::string::npos, r.out.find("<script"));
    EXPECT_EQ(std::string::npos, r.out.find("<b>"));

    /* A copy with a script of the test's own that measures each bar's
     * filled part against its box, and whether the page is wider than
     * the window. */
    std::string probe = page;
    probe.insert(probe.rfind("</body>"),
                 "<script>"
                 "const f=[...document.querySelectorAll('.fill')].map(e=>(e.getBoundingClientRect()"
                 ".width/e.parentElement.getBoundingClientRect().width).toFixed(3));"
                 "const m=document.createElement('pre');m.id='measured';"
                 "m.textContent=f.join(' ')+' wide:'+(document.documentElement.scrollWidth>"
                 "window.innerWidth);document.body.appendChild(m);"
                 "</script>");
    s.write_file("probe.html", probe);
    /* 5, 3 and 2 of 10 votes; the full question's one vote. */
    std::string want = "0.500 0.300 0.200 0.000";
    for (int a = 0; a < 19; a++)
        want += " 0.000";
    want += " 1.000 wide:false";
    for (const char *size : {"360,740", "1280,900"}) {
        SCOPED_TRACE(size);
        r = browser.run("probe.html", "--dump-dom", size);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(want, measured(r.out));
    }

    r = browser.run("page.html", "--screenshot=" + s.dir + "/page.png", "420,900");
    ASSERT_EQ(0, r.status) << r.err;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(s.read_file("page.png"), &w, &h));
    EXPECT_EQ(420u, w);
    EXPECT_EQ(900u, h);
}

TEST(BulletinInAnsiRenderer, EveryRowFitsEightyColumns)
{
    session s;
    std::string ansilove = installed("ansilove");
    if (ansilove.empty())
        GTEST_SKIP() << "ansilove is not installed (tools/deps.sh installs it when run as root)";
    auto p = poll_to_render();
    std::string ans = poll_bulletin(p.get(), BULLETIN_ANSI);
    s.write_file("bulletin.ans", ans);
    program_run r = run_program(s.dir, ansilove, {"-o", "bulletin.png", "bulletin.ans"}, 30000);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(s.read_file("bulletin.png"), &w, &h));
    /* The 80 x 25 font is 8 x 16: a line wrapped past column 80 would
     * have made a row more than the bulletin has lines. */
    EXPECT_EQ(80u * 8, w);
    EXPECT_EQ((uint32_t)count_of(ans, "\r\n") * 16, h);
}

} // namespace
