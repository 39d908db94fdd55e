// qelozy-bench: Google Benchmark cases of every subsystem, plus two fixed measurements:
//   qelozy-bench convert            picture conversion comparison
//   qelozy-bench whole-file FILE    decoding cost of a whole local FLV per second of media
#include <benchmark/benchmark.h>

#include <cstring>

#include "tools/bench/ConvertCommand.h"
#include "tools/bench/WholeFile.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return RunConvertBenchmark();
    if (argc >= 2 && std::strcmp(argv[1], "whole-file") == 0) {
        if (argc != 3) return 64;
        return RunWholeFile(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
