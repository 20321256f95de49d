#pragma once
// The sizes of the benchmarks' fixtures. With QUIRE_BENCH_TINY set (CI's run of every benchmark
// program once, see bench/CMakeLists.txt) each takes its smallest size and runs once: that run
// times nothing, it only shows that every benchmark still runs to its end, in any order.

#include <cstdlib>

namespace BenchSize {

/// True in CI's tiny run.
inline bool Tiny()
{
    static const bool tiny = std::getenv("QUIRE_BENCH_TINY") != nullptr;
    return tiny;
}

/// `full`, or `tiny` in CI's tiny run.
inline int Of(int full, int tiny)
{
    return Tiny() ? tiny : full;
}

/// A benchmark's iterations: `full`, or one in CI's tiny run.
inline int Iters(int full)
{
    return Tiny() ? 1 : full;
}

} // namespace BenchSize
