// The main function of every benchmark program: the engine's start-up in a
// scratch folder (bench/engine_start.h), then Google Benchmark's own main.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine_start.h"

// The bitbase, when the program searches: the one of this build.
inline int runBenchmarks(int argc, char** argv, const std::string& bitbase = "") {
    tavi_bench::startEngine(bitbase);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
