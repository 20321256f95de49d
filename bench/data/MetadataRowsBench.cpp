// Saving and reading back 10,000 metadata rows of one folder, written one row at a time as the
// program does: at once on the caller's thread, or queued on the single database worker.

#include "data/MetadataDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int RowCount = 10000;

void SaveAndReadBack(benchmark::State& state, bool async)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        const QString prj = tmp.path() + QStringLiteral("/Book");
        const QString folder = prj + QStringLiteral("/Writings/Ch1");
        QDir().mkpath(folder);
        auto pool = std::make_unique<TQzThreadPool>();
        pool->SetMaxThreadCount(1);
        pool->SetMinRunningThreadCount(1);
        state.ResumeTiming();
        {
            TMetadataDbMgr mgr(async ? pool.get() : nullptr);
            for (int i = 0; i < RowCount; ++i) {
                const QString path = folder + QStringLiteral("/doc %1.docx").arg(i);
                TSQLFileMeta* row = mgr.GetCachedFileMetadata(prj, path, true, true, async);
                row->WordCount = i;
                row->Notes = QStringLiteral("notes of %1").arg(i);
                mgr.UpdateMetadata(*row, path, QStringLiteral("WordCount,Notes"), async);
            }
            mgr.WaitForQueuedWrites();
        }
        // Read back through a fresh manager: every row from disk.
        TMetadataDbMgr reader(nullptr);
        qint64 sum = 0;
        for (int i = 0; i < RowCount; ++i) {
            TSQLFileMeta* row = reader.GetCachedFileMetadata(prj, folder + QStringLiteral("/doc %1.docx").arg(i), true);
            sum += row ? row->WordCount : 0;
        }
        benchmark::DoNotOptimize(sum);
        if (sum != qint64(RowCount) * (RowCount - 1) / 2)
            state.SkipWithError("rows did not read back");
    }
    state.counters["rows/s"] = benchmark::Counter(double(RowCount) * 2 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MetadataRowsSynchronous(benchmark::State& state)
{
    SaveAndReadBack(state, false);
}
void BM_MetadataRowsAsynchronous(benchmark::State& state)
{
    SaveAndReadBack(state, true);
}

} // namespace

BENCHMARK(BM_MetadataRowsSynchronous)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MetadataRowsAsynchronous)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
