// The publish benchmarks' program. Started with --metadata-export-child it is the child process the
// metadata export benchmark measures its peak memory in (see MetadataExportBench.cpp).

#include <benchmark/benchmark.h>

#include <cstring>

int RunMetadataExportChild(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--metadata-export-child") == 0)
        return RunMetadataExportChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
