/* File display against cat: a 1 MiB ANSI file shown by od_send_file (the
 * kit's emulator draws it locally and passes it on) to a caller on a
 * pipe, and cat of the same file into the same kind of pipe, measured in
 * turns in one run. The reader times each: cat from its exec to the end
 * of its output; od_send_file from the call (the door stamps the time) to
 * the last byte. Beside them, the whole door from exec to end (its
 * start-up, measured on its own elsewhere, included), and each side's
 * first byte to last.
 *
 *   send_file_bench [ROUNDS]
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

const std::string bin_dir = VOX_BENCH_BIN_DIR;

struct timing {
    double whole_ms;  /* exec to end of output */
    double flow_ms;   /* first byte to last */
    double call_ms;   /* the door's od_send_file call to the last byte */
    size_t bytes;
};

/* Runs argv with its output on a pipe that we read to the end. stamp,
 * when not empty, is where the child leaves the time its call began. */
bool run_into_pipe(const std::string &dir, const std::vector<std::string> &argv, timing *t,
                   const std::string &stamp = "")
{
    bench_child c;
    if (!bench_start_pipe(c, dir, argv))
        return false;
    double first = 0, last = 0;
    size_t total = 0;
    static char buf[65536];
    for (;;) {
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0)
            break;
        last = bench_now_us();
        if (total == 0)
            first = last;
        total += (size_t)n;
    }
    bench_wait(c);
    t->whole_ms = (last - c.exec_us) / 1e3;
    t->flow_ms = (last - first) / 1e3;
    t->call_ms = 0;
    t->bytes = total;
    if (!stamp.empty()) {
        double begun = 0;
        FILE *f = fopen(stamp.c_str(), "rb");
        if (!f || fread(&begun, sizeof begun, 1, f) != 1)
            begun = 0;
        if (f)
            fclose(f);
        if (begun <= 0)
            return false;
        t->call_ms = (last - begun) / 1e3;
    }
    return c.status == 0 && total > 0;
}

const char *cat_path(void)
{
    return access("/usr/bin/cat", X_OK) == 0 ? "/usr/bin/cat" : "/bin/cat";
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 25;
    const size_t size = 1u << 20;
    std::string dir = bench_node();
    if (dir.empty() || !bench_write_file(dir + "/ART.ANS", bench_screen_art(size, false))) {
        bench_figure("file display", "FAILED (scratch file)", "<= 5 x cat", false);
        return 1;
    }
    std::vector<double> kit_whole, kit_flow, kit_call, cat_whole, cat_flow;
    size_t kit_bytes = 0;
    for (int i = 0; i < rounds; i++) {
        timing k, c;
        if (!run_into_pipe(dir, {bin_dir + "/send_file_door", dir, "ART.ANS", dir + "/stamp"}, &k,
                           dir + "/stamp") ||
            !run_into_pipe(dir, {cat_path(), "ART.ANS"}, &c) || c.bytes != size) {
            bench_figure("file display", "FAILED (a run)", "<= 5 x cat", false);
            bench_remove_node(dir);
            return 1;
        }
        kit_whole.push_back(k.whole_ms);
        kit_flow.push_back(k.flow_ms);
        kit_call.push_back(k.call_ms);
        cat_whole.push_back(c.whole_ms);
        cat_flow.push_back(c.flow_ms);
        kit_bytes = k.bytes;
    }
    bench_remove_node(dir);
    double kw = bench_quantile(kit_whole, 0.5), cw = bench_quantile(cat_whole, 0.5);
    double kf = bench_quantile(kit_flow, 0.5), cf = bench_quantile(cat_flow, 0.5);
    double kc = bench_quantile(kit_call, 0.5);
    bench_note("file display: od_send_file 1 MiB to a pipe",
               bench_fmt("%.2f ms call to last byte (door %.2f ms exec to end)", kc, kw));
    bench_note("file display: cat of the same file to a pipe",
               bench_fmt("%.2f ms exec to end (%.2f ms first to last byte)", cw, cf));
    bench_figure("file display: od_send_file against cat",
                 bench_fmt("%.2f x (whole door %.2f x, bytes flowing %.1f x)", kc / cw, kw / cw,
                           kf / cf),
                 "<= 5 x cat", kc <= 5 * cw);
    printf("  (medians of %d rounds; the door sent %zu bytes: the file and its own colour codes)\n",
           rounds, kit_bytes);
    return 0;
}
