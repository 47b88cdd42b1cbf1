#pragma once
// The body of main() for the benchmark programs that make their own
// application object (the document codecs need a QGuiApplication before
// any text document exists, so they cannot use benchmark_main): Google
// Benchmark's start, its check of the arguments, the run and the end.
#include <benchmark/benchmark.h>

namespace BenchSupport {

inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
