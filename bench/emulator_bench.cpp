/* Throughput of the local terminal emulator: od_emulate over 1 MiB of
 * made-up screen art, drawn on the local screen only (no caller, so no
 * byte reaches a line). The figure is the mixed ANSI, AVATAR and text
 * case; the ANSI-only case is the file display's content, for comparison.
 * libvterm's screen (the emulator the tests check ours against) draws the
 * same ANSI art in the same run, for the ratio.
 *
 *   emulator_bench [Google Benchmark options]
 */
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <string>

#include "bench/bench_util.h"
#include "kit/od_emu.h"
#include "platform/console/screen.h"

namespace {

const size_t art_size = 1u << 20;

/* Byte by byte through od_emulate, or in pieces of at most 255 bytes
 * through od_emulate_buf as the file display hands them over. */
void emulate_all(benchmark::State &state, const std::string &art, bool pieces)
{
    /* The door's window: rows 1 to 23, the status line below it. */
    scr_set_window(1, 1, SCR_COLS, 23);
    od_emu_reset();
    for (auto _ : state) {
        if (pieces) {
            for (size_t at = 0; at < art.size(); at += 255)
                od_emulate_buf(art.data() + at, (int)std::min<size_t>(255, art.size() - at));
        } else {
            for (char ch : art)
                od_emulate(ch);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)art.size());
}

const std::string &mixed_art(void)
{
    static const std::string art = bench_screen_art(art_size, true);
    return art;
}

const std::string &ansi_art(void)
{
    static const std::string art = bench_screen_art(art_size, false);
    return art;
}

void BM_EmulateMixed(benchmark::State &state)
{
    emulate_all(state, mixed_art(), false);
}

void BM_EmulateAnsi(benchmark::State &state)
{
    emulate_all(state, ansi_art(), false);
}

void BM_EmulateBufMixed(benchmark::State &state)
{
    emulate_all(state, mixed_art(), true);
}

void BM_EmulateBufAnsi(benchmark::State &state)
{
    emulate_all(state, ansi_art(), true);
}

/* libvterm on a screen of the same 80 x 25, bytes taken as 8-bit
 * characters (no UTF-8): byte by byte as od_emulate takes them, or in the
 * pieces the file display hands od_emulate_buf. */
void vterm_all(benchmark::State &state, size_t piece)
{
    const std::string &art = ansi_art();
    VTerm *vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (size_t at = 0; at < art.size(); at += piece)
            vterm_input_write(vt, art.data() + at, std::min<size_t>(piece, art.size() - at));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)art.size());
    vterm_free(vt);
}

void BM_VtermAnsi(benchmark::State &state)
{
    vterm_all(state, 1);
}

void BM_VtermBufAnsi(benchmark::State &state)
{
    vterm_all(state, 255);
}

#define EMULATOR_BENCHMARK(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
EMULATOR_BENCHMARK(BM_EmulateMixed);
EMULATOR_BENCHMARK(BM_EmulateAnsi);
EMULATOR_BENCHMARK(BM_EmulateBufMixed);
EMULATOR_BENCHMARK(BM_EmulateBufAnsi);
EMULATOR_BENCHMARK(BM_VtermAnsi);
EMULATOR_BENCHMARK(BM_VtermBufAnsi);

/* The console report, keeping the median rate of each benchmark. */
struct rate_reporter : benchmark::ConsoleReporter {
    rate_reporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    double mixed = 0, ansi = 0, buf_mixed = 0, buf_ansi = 0, vterm = 0, vterm_buf = 0;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (r.aggregate_name != "median" || it == r.counters.end())
                continue;
            std::string name = r.benchmark_name();
            if (name.find("Vterm") != std::string::npos) {
                (name.find("Buf") != std::string::npos ? vterm_buf : vterm) = it->second.value;
                continue;
            }
            bool buf = name.find("Buf") != std::string::npos;
            bool is_mixed = name.find("Mixed") != std::string::npos;
            (buf ? (is_mixed ? buf_mixed : buf_ansi) : (is_mixed ? mixed : ansi)) =
                it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    rate_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench_figure("emulator: od_emulate, 1 MiB mixed, local",
                 bench_fmt("%.0f MB/s (ANSI only %.0f MB/s)", reporter.mixed / 1e6,
                           reporter.ansi / 1e6),
                 ">= 100 MB/s", reporter.mixed >= 100e6);
    bench_note("emulator: od_emulate_buf (file display), 1 MiB",
               bench_fmt("%.0f MB/s mixed, %.0f MB/s ANSI only", reporter.buf_mixed / 1e6,
                         reporter.buf_ansi / 1e6));
    if (reporter.vterm > 0 && reporter.vterm_buf > 0) {
        bench_note("emulator: libvterm's screen, 1 MiB ANSI only",
                   bench_fmt("%.0f MB/s byte by byte, %.0f MB/s in pieces", reporter.vterm / 1e6,
                             reporter.vterm_buf / 1e6));
        bench_figure("emulator: od_emulate against libvterm, ANSI",
                     bench_fmt("%.1f x byte by byte", reporter.ansi / reporter.vterm), ">= 3 x",
                     reporter.ansi >= 3 * reporter.vterm);
        bench_figure("emulator: od_emulate_buf against libvterm, ANSI",
                     bench_fmt("%.1f x in pieces (%.1f x libvterm byte by byte)",
                               reporter.buf_ansi / reporter.vterm_buf,
                               reporter.buf_ansi / reporter.vterm),
                     ">= 3 x", reporter.buf_ansi >= 3 * reporter.vterm_buf);
    }
    return 0;
}
