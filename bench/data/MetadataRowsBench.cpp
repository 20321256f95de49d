// Metadata row saves as the program makes them, one row at a time, each measured apart:
// - synchronous saves (each its own synced commit) on the caller's thread;
// - asynchronous saves of cached rows until they are on disk (queued on the single database worker,
//   then waited for), and new rows made by a first read and saved, until on disk;
// - the drain of 2,000 saves already queued (the worker's batches alone);
// - reading 10,000 rows back through a fresh manager (every row from disk);
// - for reference, the same updates of cached rows made straight through SQLite, in transactions
//   of 1,000 with the file's own settings (journal and syncing): the asynchronous saves report
//   their rate against it as "vs_raw" (target: at least 0.5, with every save acknowledged more
//   than 100 ms ago on disk);
// - and plain SQLite as anyone would use it: a file of its own with a plain table of the same
//   three columns, SQLite's default settings, the same updates in transactions of 1,000: the
//   asynchronous saves report their rate against it as "vs_plain".
// A save is one row saved as the caller asked, however many statements it takes: a new row's first
// save counts once, not as its add and its update. Times are wall times. The asynchronous saves and
// the two references are timed by the benchmark's own clock around their updates alone (the
// fixture's set-up and teardown left out), and one timing gives both the saves per second printed
// and the ratios.

#include "../BenchSize.h"
#include "data/MetadataDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const int cSyncRows = BenchSize::Of(1000, 20);
const int cAsyncRows = BenchSize::Of(10000, 50);
const int cDrainRows = BenchSize::Of(2000, 20);
const int cReadRows = BenchSize::Of(10000, 50);

/// Saves per second over the seconds the updates took, the rate printed beside the ratios.
double SavesPerSecond(benchmark::State& state, double seconds)
{
    return seconds > 0 ? double(cAsyncRows) * double(state.iterations()) / seconds : 0;
}

struct TFolder
{
    QTemporaryDir Tmp;
    QString Prj = Tmp.path() + QStringLiteral("/Book");
    QString Folder = Prj + QStringLiteral("/Writings/Ch1");
    TFolder() { QDir().mkpath(Folder); }
    QString Doc(int i) const { return Folder + QStringLiteral("/doc %1.docx").arg(i); }
};

std::unique_ptr<TQzThreadPool> SingleWorkerPool()
{
    auto pool = std::make_unique<TQzThreadPool>();
    pool->SetMaxThreadCount(1);
    pool->SetMinRunningThreadCount(1);
    return pool;
}

// Each save as the program makes it: the cached row (created, and stored, on a miss), then an
// update of two columns.
void SaveRows(TMetadataDbMgr& mgr, const TFolder& f, int count, bool async)
{
    for (int i = 0; i < count; ++i) {
        const QString path = f.Doc(i);
        auto row = mgr.GetCachedFileMetadata(f.Prj, path, true, true, async);
        row->WordCount = i;
        row->Notes = QStringLiteral("notes of %1").arg(i);
        mgr.UpdateMetadata(*row, path, QStringLiteral("WordCount,Notes"), async);
    }
}

void BM_MetadataSaveSynchronous(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TFolder f;
        state.ResumeTiming();
        TMetadataDbMgr mgr(nullptr);
        SaveRows(mgr, f, cSyncRows, false);
    }
    // One save a row: the row made on the first read is part of its first save.
    state.counters["saves/s"] = benchmark::Counter(double(cSyncRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetadataSaveSynchronous)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

double gRawSavesPerSecond = 0;

/// Sets WordCount to i and Notes to "notes of i" of the row ids[i], each in turn, through `st`
/// (?1 the count, ?2 the notes, ?3 the id), in transactions of 1,000 opened with `begin`; the
/// seconds it took. A failed statement skips the state.
double TimeBatchedUpdates(benchmark::State& state, sqlite3* db, sqlite3_stmt* st, const std::vector<qint64>& ids,
                          const char* begin)
{
    constexpr size_t cBatch = 1000;
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % cBatch == 0)
            sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
        const QByteArray notes = QStringLiteral("notes of %1").arg(i).toUtf8();
        sqlite3_bind_int64(st, 1, qint64(i));
        sqlite3_bind_text(st, 2, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, ids[i]);
        if (sqlite3_step(st) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(st);
        if (i % cBatch == cBatch - 1 || i + 1 == ids.size())
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    return double(t.nsecsElapsed()) / 1e9;
}

// The reference: the rows the program made, updated by plain SQLite statements in batched
// transactions, each committed as the program commits (the file's journal mode and sync level).
void BM_RawSQLiteBatchedUpdates(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        TFolder f;
        {
            auto pool = SingleWorkerPool();
            TMetadataDbMgr mgr(pool.get());
            for (int i = 0; i < cAsyncRows; ++i)
                mgr.GetCachedFileMetadata(f.Prj, f.Doc(i), true, true, true);
            mgr.WaitForQueuedWrites();
        }
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(TMetadataDbMgr::GetFileMetaDbPathByFolderPath(f.Folder));
        if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
            state.SkipWithError("cannot open the file");
            sqlite3_close(db);
            break;
        }
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
        std::vector<qint64> ids;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID FROM FileMeta ORDER BY ID", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "UPDATE FileMeta SET WordCount=?1, Notes=?2 WHERE ID=?3", -1, &st, nullptr);
        const double s = TimeBatchedUpdates(state, db, st, ids, "BEGIN IMMEDIATE");
        state.SetIterationTime(s);
        seconds += s;
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (ids.size() != size_t(cAsyncRows))
            state.SkipWithError("the rows were not made");
    }
    gRawSavesPerSecond = SavesPerSecond(state, seconds);
    state.counters["saves/s"] = gRawSavesPerSecond;
}
BENCHMARK(BM_RawSQLiteBatchedUpdates)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3))->UseManualTime();

double gPlainSavesPerSecond = 0;

// Plain SQLite: a file and table of its own, default settings, batched updates of 10,000 rows.
void BM_PlainSQLiteBatchedUpdates(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(dir.path() + QStringLiteral("/plain.db"));
        if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
            state.SkipWithError("cannot open the file");
            sqlite3_close(db);
            break;
        }
        sqlite3_exec(db,
                     "CREATE TABLE Rows (ID INTEGER PRIMARY KEY, FileName TEXT, WordCount INTEGER, Notes TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Rows (ID, FileName, WordCount, Notes) VALUES (?1, ?2, 0, '')", -1, &st,
                           nullptr);
        std::vector<qint64> ids;
        for (int i = 0; i < cAsyncRows; ++i) {
            const QByteArray name = QStringLiteral("doc %1.docx").arg(i).toUtf8();
            ids.push_back(i + 1);
            sqlite3_bind_int64(st, 1, ids.back());
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "UPDATE Rows SET WordCount=?1, Notes=?2 WHERE ID=?3", -1, &st, nullptr);
        const double s = TimeBatchedUpdates(state, db, st, ids, "BEGIN");
        state.SetIterationTime(s);
        seconds += s;
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    gPlainSavesPerSecond = SavesPerSecond(state, seconds);
    state.counters["saves/s"] = gPlainSavesPerSecond;
}
BENCHMARK(BM_PlainSQLiteBatchedUpdates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(3))
    ->UseManualTime();

void BM_MetadataSaveAsynchronousToDisk(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        TFolder f;
        auto pool = SingleWorkerPool();
        TMetadataDbMgr mgr(pool.get());
        // The rows exist and are cached (as once a project is open); what is timed is saving
        // them: each row's save queued as the editors queue it, until all are on disk.
        std::vector<std::shared_ptr<TSQLFileMeta>> rows;
        rows.reserve(cAsyncRows);
        for (int i = 0; i < cAsyncRows; ++i)
            rows.push_back(mgr.GetCachedFileMetadata(f.Prj, f.Doc(i), true, true, true));
        mgr.WaitForQueuedWrites();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < cAsyncRows; ++i) {
            rows[size_t(i)]->WordCount = i;
            rows[size_t(i)]->Notes = QStringLiteral("notes of %1").arg(i);
            mgr.UpdateMetadata(*rows[size_t(i)], f.Doc(i), QStringLiteral("WordCount,Notes"), true);
        }
        mgr.WaitForQueuedWrites(); // committed, synced
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        seconds += s;
    }
    const double rate = SavesPerSecond(state, seconds);
    state.counters["saves/s"] = rate;
    // Against the references' runs (the filter must let them run, before this one): the same
    // timing as the rate above.
    if (rate > 0 && gRawSavesPerSecond > 0)
        state.counters["vs_raw"] = rate / gRawSavesPerSecond;
    if (rate > 0 && gPlainSavesPerSecond > 0)
        state.counters["vs_plain"] = rate / gPlainSavesPerSecond;
}
BENCHMARK(BM_MetadataSaveAsynchronousToDisk)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(3))
    ->UseManualTime();

// New rows made as a first read makes them (the read that finds no row, then the queued add), and
// then saved once, until on disk: the reads share the connection with the worker's commits.
void BM_MetadataNewRowsAsynchronousToDisk(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TFolder f;
        auto pool = SingleWorkerPool();
        state.ResumeTiming();
        TMetadataDbMgr mgr(pool.get());
        SaveRows(mgr, f, cAsyncRows, true);
        mgr.WaitForQueuedWrites();
    }
    state.counters["saves/s"] =
        benchmark::Counter(double(cAsyncRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetadataNewRowsAsynchronousToDisk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MetadataDrainQueuedSaves(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TFolder f;
        TMetadataDb db;
        db.Open(TMetadataDbMgr::GetFileMetaDbPathByFolderPath(f.Folder));
        std::vector<std::function<void()>> wakeUps; // a worker that has not come round yet
        db.SetWorkPoster([&](std::function<void()> fn) { wakeUps.push_back(std::move(fn)); });
        for (int i = 0; i < cDrainRows; ++i) {
            TSQLFileMeta row;
            row.FileName = QStringLiteral("doc %1.docx").arg(i);
            row.FileNameAsKey = row.FileName;
            row.WordCount = i;
            db.AddSingleRecordToDb(row, true);
        }
        state.ResumeTiming();
        db.WaitForQueuedWrites();
        state.PauseTiming();
        if (db.QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta")).toInt() != cDrainRows)
            state.SkipWithError("queued saves did not land");
        db.Shutdown();
        state.ResumeTiming();
    }
    state.counters["saves/s"] =
        benchmark::Counter(double(cDrainRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetadataDrainQueuedSaves)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5))->UseRealTime();

void BM_MetadataReadBack(benchmark::State& state)
{
    TFolder f;
    {
        auto pool = SingleWorkerPool();
        TMetadataDbMgr mgr(pool.get());
        SaveRows(mgr, f, cReadRows, true);
        mgr.WaitForQueuedWrites();
    }
    for (auto _ : state) {
        TMetadataDbMgr reader(nullptr);
        qint64 sum = 0;
        for (int i = 0; i < cReadRows; ++i) {
            const auto row = reader.GetCachedFileMetadata(f.Prj, f.Doc(i), true);
            sum += row ? row->WordCount : 0;
        }
        benchmark::DoNotOptimize(sum);
        if (sum != qint64(cReadRows) * (cReadRows - 1) / 2)
            state.SkipWithError("rows did not read back");
    }
    state.counters["rows/s"] = benchmark::Counter(double(cReadRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetadataReadBack)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3))->UseRealTime();

} // namespace

BENCHMARK_MAIN();
