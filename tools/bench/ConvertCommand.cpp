#include "tools/bench/ConvertCommand.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kPixels = 320.0 * 240.0;

// Keeps the console output and notes each run's time per frame.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // Adjusted times are per iteration in the run's unit; the benchmarks use nanoseconds.
            nsPerFrame[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> nsPerFrame;
};

double NsPerPixel(const CollectingReporter& reporter, const char* name) {
    auto it = reporter.nsPerFrame.find(name);
    return it == reporter.nsPerFrame.end() ? -1.0 : it->second / kPixels;
}

}  // namespace

int RunConvertBenchmark() {
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(
        &reporter, "^BM_(ConvertRgb565Best|SwscaleRgb565Point|SwscaleRgb565FastBilinear)/320/240$");
    const double ours = NsPerPixel(reporter, "BM_ConvertRgb565Best");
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
