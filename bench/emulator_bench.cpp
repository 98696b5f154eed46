/* Throughput of the local terminal emulator: od_emulate over 1 MiB of
 * made-up screen art, drawn on the local screen only (no caller, so no
 * byte reaches a line). The figure is the mixed ANSI, AVATAR and text
 * case; the ANSI-only case is the file display's content, for comparison.
 *
 *   emulator_bench [Google Benchmark options]
 */
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_util.h"
#include "kit/od_internal.h"
#include "platform/screen.h"

namespace {

const size_t art_size = 1u << 20;

void emulate_all(benchmark::State &state, const std::string &art)
{
    /* The door's window: rows 1 to 23, the status line below it. */
    scr_set_window(1, 1, SCR_COLS, 23);
    od_emu_reset();
    for (auto _ : state) {
        for (char ch : art)
            od_emulate(ch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)art.size());
}

void BM_EmulateMixed(benchmark::State &state)
{
    static const std::string art = bench_screen_art(art_size, true);
    emulate_all(state, art);
}

void BM_EmulateAnsi(benchmark::State &state)
{
    static const std::string art = bench_screen_art(art_size, false);
    emulate_all(state, art);
}

BENCHMARK(BM_EmulateMixed)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EmulateAnsi)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

/* The console report, keeping the median rate of each benchmark. */
struct rate_reporter : benchmark::ConsoleReporter {
    double mixed = 0, ansi = 0;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (r.aggregate_name != "median" || it == r.counters.end())
                continue;
            std::string name = r.benchmark_name();
            if (name.find("Mixed") != std::string::npos)
                mixed = it->second.value;
            else
                ansi = it->second.value;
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
    return 0;
}
