#pragma once
// The part of a benchmark program's main() that follows its application
// object: runs the benchmarks the command line names.
#include <benchmark/benchmark.h>

namespace qvl::bench {

inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qvl::bench
