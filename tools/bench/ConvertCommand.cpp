#include "tools/bench/ConvertCommand.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kPixels = 320.0 * 240.0;

// Keeps the console output and notes, per benchmark, the best processor time per frame over the
// repetitions: on a shared machine that is the figure least disturbed by other processes.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // Per iteration, in the benchmarks' unit (nanoseconds).
            const double ns = run.GetAdjustedCPUTime();
            auto [it, added] = bestNsPerFrame.emplace(run.run_name.function_name, ns);
            if (!added && ns < it->second) it->second = ns;
        }
    }
    std::map<std::string, double> bestNsPerFrame;
};

double NsPerPixel(const CollectingReporter& reporter, const char* name) {
    auto it = reporter.bestNsPerFrame.find(name);
    return it == reporter.bestNsPerFrame.end() ? -1.0 : it->second / kPixels;
}

}  // namespace

int RunConvertBenchmark() {
    // Repetitions run interleaved so that both sides see the same machine load.
    char program[] = "qelozy-bench";
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.2";
    char* argv[] = {program, repetitions, interleave, minTime, nullptr};
    int argc = 4;
    benchmark::Initialize(&argc, argv);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(
        &reporter, "^BM_(ConvertRgb565Best|SwscaleRgb565Point|SwscaleRgb565FastBilinear)/320/240$");
    const double ours = NsPerPixel(reporter, "BM_ConvertRgb565Best");
    // libswscale's fastest setting is its baseline.
    double swscale = -1.0;
    for (const char* name : {"BM_SwscaleRgb565Point", "BM_SwscaleRgb565FastBilinear"}) {
        const double value = NsPerPixel(reporter, name);
        if (value > 0 && (swscale < 0 || value < swscale)) swscale = value;
    }
    std::fflush(stdout);
    if (ours > 0 && swscale > 0)
        std::fprintf(stderr, "speed-up over libswscale: %.2fx\n", swscale / ours);
    std::printf("{\"ns_per_pixel\": %.4f, \"swscale_ns_per_pixel\": %.4f}\n", ours, swscale);
    return ours > 0 ? 0 : 1;
}
