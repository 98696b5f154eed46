/* Throughput of the local terminal emulator: od_emulate over 1 MiB of
 * made-up screen art, drawn on the local screen only (no caller, so no
 * byte reaches a line). The figure is the mixed ANSI, AVATAR and text
 * case; the ANSI-only case is the file display's content, for comparison.
 *
 *   emulator_bench [Google Benchmark options]
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/bench_util.h"
#include "kit/od_internal.h"
#include "platform/screen.h"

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

#define EMULATOR_BENCHMARK(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
EMULATOR_BENCHMARK(BM_EmulateMixed);
EMULATOR_BENCHMARK(BM_EmulateAnsi);
EMULATOR_BENCHMARK(BM_EmulateBufMixed);
EMULATOR_BENCHMARK(BM_EmulateBufAnsi);

/* The console report, keeping the median rate of each benchmark. */
struct rate_reporter : benchmark::ConsoleReporter {
    rate_reporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    double mixed = 0, ansi = 0, buf_mixed = 0, buf_ansi = 0;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (r.aggregate_name != "median" || it == r.counters.end())
                continue;
            std::string name = r.benchmark_name();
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
    return 0;
}
