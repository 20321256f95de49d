// Time to a ready project tree: a generated project whose metadata rows exist, opened and loaded
// (tree built, every node's row in the cache, sorted by display order). Two sizes: 5,000 documents
// in 200 folders, and 50,000 documents in 2,000 folders (target: under 2 s in a new process with a
// warm cache).
// - New process, cold: the project's own files are evicted from the page cache first (directory
//   entries and inodes stay cached; other programs' cached pages are left alone); the whole
//   machine's caches are dropped only when QUIRE_BENCH_DROP_ALL_CACHES=1 asks for it (as root), and
//   the label says which.
// - New process, warm: the same with the caches as the last open left them.
// Both start this program again with --open-once, which opens the project once as the program does
// when it starts (by hand too, on a project made with --make-project=<folder> --folders=<count>).
// Timed from the start of the child process to its ready tree (the process's own
// start-up counts, as the writer waits for it too); reported with it: the open's wall time inside
// the child (open_ms), the whole process's wall time (exec to exit) and the child's own peak
// resident memory (its VmHWM, which a forked child does not inherit from its parent, unlike the
// rusage peak).
// - Reload in process: the same managers reload the tree with the rows already cached.
// - Under a lowered file limit: a new process, warm, whose soft and hard limits of open files are
//   both lowered (as a shell's `ulimit -n` does; the program raises a lowered soft limit to the hard
//   one at its start, and so does the child here), to the 1024 of a desktop session and to 256, far
//   below one file per folder of the larger projects (2,000 and 8,000 folders: 50,000 and 200,000
//   documents); the metadata files past the budget are closed as the open goes.
// - Growth: in one run, new processes (warm) open the 50,000 and the 200,000 document projects in
//   turn, with the manager's budget of open databases (argument 0) or another one for comparison;
//   reported: each open, its CPU time, its peak memory, and the ratio of the larger to the smaller
//   (target: under 4, as the projects are; linear).
// - Folder databases read on one thread: the 50,000 document project's folder databases opened,
//   read and closed by a fresh manager on one thread, as the open reads them (their cost per
//   folder, apart from the walk and the tree).
// - First open: a new process opens a new project (no metadata files yet), making every folder's
//   database and every row (target: under 10 s at 50,000 documents). The reference, in the same run
//   on a copy of the same new project: plain SQLite making the same files, table, index and rows
//   (one transaction per folder, the same journal and sync settings), on one thread.

#include "../../BenchSize.h"
#include "data/MetadataDbMgr.h"
#include "../DropCaches.h"
#include "../ProjectBench.h"
#include "data/MetadataDb.h"
#include "data/QzRecordCodecs.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzMemoryUse.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <map>

namespace {

const int cDocsPerFolder = BenchSize::Of(25, 3);
const char* const cOpenOnceArg = "--open-once=";
const char* const cFileLimitArg = "--file-limit=";
const char* const cMaxOpenDbsArg = "--max-open-dbs=";
/// The usual soft limit of open files of a desktop session.
constexpr int cDesktopFileLimit = 1024;
const char* const cStartedAtArg = "--started-at=";
const char* const cMakeProjectArg = "--make-project=";
const char* const cFoldersArg = "--folders=";

using BenchCommon::CountRows;
using BenchCommon::MonotonicNs;
using BenchCommon::StatusMb;
using TManagers = BenchCommon::TDataLayer;

/// Opens the project to a ready tree; answers the number of nodes with a row, -1 without a tree.
int OpenToReadyTree(TManagers& m, const QString& prj, bool forceReload)
{
    m.Projects.LoadRootFSOForProject(prj, true, forceReload, {}, true);
    const std::shared_ptr<TFileSysObjEx> root = m.Projects.GetProjectRootFSO(prj, false);
    return root ? CountRows(root.get()) : -1;
}

/// Writes a generated project of `folders` folders at `p` and makes every row of it.
void MakeProject(const QString& p, int folders)
{
    BenchCommon::WriteGeneratedProject(p, folders, cDocsPerFolder);
    TManagers m;
    m.Projects.LoadRootFSOForProject(p, true, true, {}, false); // creates every row
}

/// The generated project of `folders` folders, made once per process and size (rows included).
const QString& ProjectFolder(int folders)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto it = made.find(folders);
    if (it != made.end())
        return it->second;
    const QString p = dir.path() + QStringLiteral("/Book%1").arg(folders);
    MakeProject(p, folders);
    return made.emplace(folders, p).first->second;
}

using BenchCommon::DropCaches;

struct TChildRun
{
    double OpenMs = 0;
    double FromStartMs = 0; ///< from the start of the process to the ready tree
    double ProcessMs = 0;
    double PeakMb = 0;
    double OpenCpuMs = 0; ///< the child's CPU time (user and system, every thread) over the open
    int Rows = 0;
};

/// Runs this program with --open-once on the project (and, when `fileLimit` is set, that soft and
/// hard limit of open files; with `maxOpenDbs` that budget of open databases); false (and the state
/// skipped) on a failure.
bool RunChild(benchmark::State& state, const QString& prj, TChildRun& run, int fileLimit = 0, int maxOpenDbs = 0)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QString::fromLatin1(cOpenOnceArg) + prj};
    if (fileLimit > 0)
        args << QString::fromLatin1(cFileLimitArg) + QString::number(fileLimit);
    if (maxOpenDbs > 0)
        args << QString::fromLatin1(cMaxOpenDbsArg) + QString::number(maxOpenDbs);
    QElapsedTimer t;
    t.start();
    args << QString::fromLatin1(cStartedAtArg) + QString::number(MonotonicNs());
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        state.SkipWithError("the fresh process failed");
        return false;
    }
    run.ProcessMs = double(t.nsecsElapsed()) / 1e6;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %d", &run.OpenMs, &run.FromStartMs,
                    &run.PeakMb, &run.OpenCpuMs, &run.Rows)
        != 5) {
        state.SkipWithError("the fresh process said nothing");
        return false;
    }
    return true;
}

void RunNewProcess(benchmark::State& state, bool cold, int fileLimit = 0)
{
    const QString prj = ProjectFolder(int(state.range(0)));
    TChildRun sum;
    TChildRun run;
    double peakMb = 0;
    const char* how = "warm: as the last open left the caches";
    if (!cold && !RunChild(state, prj, run, fileLimit)) // the first open warms the caches
        return;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            how = DropCaches(prj);
            state.ResumeTiming();
        }
        if (!RunChild(state, prj, run, fileLimit))
            break;
        state.SetIterationTime(run.FromStartMs / 1000.0);
        sum.OpenMs += run.OpenMs;
        sum.OpenCpuMs += run.OpenCpuMs;
        sum.ProcessMs += run.ProcessMs;
        peakMb = std::max(peakMb, run.PeakMb);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["open_ms"] = sum.OpenMs / n;
    state.counters["open_cpu_ms"] = sum.OpenCpuMs / n;
    state.counters["process_ms"] = sum.ProcessMs / n;
    state.counters["child_peak_MB"] = peakMb;
    state.counters["nodes_with_rows"] = run.Rows;
    state.SetLabel(fileLimit > 0 ? QStringLiteral("%1; soft and hard limits of %2 open files")
                                       .arg(QLatin1String(how))
                                       .arg(fileLimit)
                                       .toStdString()
                                 : std::string(how));
}

void BM_ProjectOpenNewProcessCold(benchmark::State& state)
{
    RunNewProcess(state, true);
}
BENCHMARK(BM_ProjectOpenNewProcessCold)
    ->Arg(BenchSize::Of(200, 1))
    ->Arg(BenchSize::Of(2000, 2))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(2))
    ->UseManualTime();

void BM_ProjectOpenNewProcessWarm(benchmark::State& state)
{
    RunNewProcess(state, false);
}
BENCHMARK(BM_ProjectOpenNewProcessWarm)
    ->Arg(BenchSize::Of(200, 1))
    ->Arg(BenchSize::Of(2000, 2))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(3))
    ->UseManualTime();

void BM_ProjectOpenUnderLoweredFileLimit(benchmark::State& state)
{
    RunNewProcess(state, false, int(state.range(1)));
}
BENCHMARK(BM_ProjectOpenUnderLoweredFileLimit)
    ->ArgNames({"folders", "file_limit"})
    ->Args({BenchSize::Of(2000, 2), cDesktopFileLimit})
    ->Args({BenchSize::Of(8000, 4), cDesktopFileLimit})
    ->Args({BenchSize::Of(2000, 2), 256})
    ->Args({BenchSize::Of(8000, 4), 256})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

/// The 50,000 and the 200,000 document projects opened in turn by new processes (warm), with the
/// budget of open databases of the argument (0: the manager's own).
void BM_ProjectOpenGrowth(benchmark::State& state)
{
    const int budget = int(state.range(0));
    const QString small = ProjectFolder(BenchSize::Of(2000, 2));
    const QString large = ProjectFolder(BenchSize::Of(8000, 4));
    TChildRun run;
    // The first opens warm the caches.
    if (!RunChild(state, small, run, 0, budget) || !RunChild(state, large, run, 0, budget))
        return;
    TChildRun sumSmall;
    TChildRun sumLarge;
    double peakSmall = 0;
    double peakLarge = 0;
    for (auto _ : state) {
        if (!RunChild(state, small, run, 0, budget))
            break;
        sumSmall.OpenMs += run.OpenMs;
        sumSmall.OpenCpuMs += run.OpenCpuMs;
        peakSmall = std::max(peakSmall, run.PeakMb);
        const double smallMs = run.FromStartMs;
        if (!RunChild(state, large, run, 0, budget))
            break;
        sumLarge.OpenMs += run.OpenMs;
        sumLarge.OpenCpuMs += run.OpenCpuMs;
        peakLarge = std::max(peakLarge, run.PeakMb);
        state.SetIterationTime((smallMs + run.FromStartMs) / 1000.0);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["open_50k_ms"] = sumSmall.OpenMs / n;
    state.counters["open_200k_ms"] = sumLarge.OpenMs / n;
    state.counters["ratio_200k_50k"] = sumSmall.OpenMs > 0 ? sumLarge.OpenMs / sumSmall.OpenMs : -1;
    state.counters["cpu_50k_ms"] = sumSmall.OpenCpuMs / n;
    state.counters["cpu_200k_ms"] = sumLarge.OpenCpuMs / n;
    state.counters["cpu_ratio"] = sumSmall.OpenCpuMs > 0 ? sumLarge.OpenCpuMs / sumSmall.OpenCpuMs : -1;
    state.counters["peak_50k_MB"] = peakSmall;
    state.counters["peak_200k_MB"] = peakLarge;
    state.SetLabel(budget > 0 ? QStringLiteral("budget of %1 open databases").arg(budget).toStdString()
                              : std::string("the manager's budget of open databases"));
}
BENCHMARK(BM_ProjectOpenGrowth)
    ->ArgName("budget")
    ->Apply([](benchmark::internal::Benchmark* b) {
        // The manager's own budget, and others for comparison (only the own one in CI's tiny run).
        b->Arg(0);
        if (!BenchSize::Tiny())
            for (const int budget : {128, 256, 1024, 2048, 16384})
                b->Arg(budget);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(2))
    ->UseManualTime();

/// A new project of `folders` folders as ProjectFolder makes them, without any metadata file yet;
/// each call makes another one.
QString NewProjectFolder(int folders)
{
    static QTemporaryDir dir;
    static int made = 0;
    const QString p = dir.path() + QStringLiteral("/New%1-%2").arg(folders).arg(++made);
    BenchCommon::WriteGeneratedProject(p, folders, cDocsPerFolder);
    return p;
}

void BindPlain(sqlite3_stmt* s, int i, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, i);
    } else if (v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(s, i, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(s, i, v.toDouble());
    } else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

/// The reference: plain SQLite makes every folder's "file.metad" with the program's table, index
/// and rows (the same columns and values), one transaction per folder, journal DELETE and
/// synchronous EXTRA as the program keeps them. Answers the rows made, -1 on a failure.
int PlainSqliteFirstOpen(const QString& prj)
{
    const TRecordDef& def = TSQLFileMeta::RecordDef();
    QString insert = QStringLiteral("INSERT INTO FileMeta (ID");
    QString marks = QStringLiteral("?");
    for (const TFieldDef& f : def.Fields) {
        insert += QLatin1Char(',') + f.Name;
        marks += QStringLiteral(",?");
    }
    insert += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    QString create = def.CreateTableSql() + QLatin1Char(';');
    for (const TIndexDef& index : def.Indexes)
        create += def.CreateIndexSql(index);
    create += QStringLiteral("PRAGMA application_id=%1;").arg(QzRecordCodecs::CollationBuildTag);
    QStringList folders{prj};
    QDirIterator dirs(prj, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext())
        folders << dirs.next();
    int rows = 0;
    for (const QString& folder : folders) {
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/file.metad")).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            return -1;
        }
        QzRecordCodecs::RegisterCollations(db);
        bool ok = sqlite3_exec(db,
                               "PRAGMA page_size=4096;PRAGMA journal_mode=DELETE;PRAGMA synchronous=EXTRA;"
                               "BEGIN IMMEDIATE;",
                               nullptr, nullptr, nullptr)
            == SQLITE_OK;
        ok = ok && sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
        for (const QString& name : names) {
            if (!ok || name == QLatin1String("file.metad"))
                continue;
            TSQLFileMeta row;
            row.FileName = name;
            row.FileNameAsKey = name.toLower();
            row.ID = row.GenerateID();
            sqlite3_bind_int64(st, 1, row.ID);
            for (size_t i = 0; i < def.Fields.size(); ++i)
                BindPlain(st, int(i) + 2, def.Fields[i].Get(row));
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
            ++rows;
        }
        sqlite3_finalize(st);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!ok)
            return -1;
    }
    return rows;
}

void BM_ProjectFirstOpen(benchmark::State& state)
{
    const int folders = int(state.range(0));
    TChildRun run;
    double openMs = 0;
    double plainMs = 0;
    int plainRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString prj = NewProjectFolder(folders);
        const QString plain = NewProjectFolder(folders);
        ::sync(); // making the trees is not the open's to write out
        state.ResumeTiming();
        if (!RunChild(state, prj, run))
            break;
        state.SetIterationTime(run.FromStartMs / 1000.0);
        openMs = std::max(openMs, run.OpenMs);
        state.PauseTiming();
        ::sync();
        QElapsedTimer t;
        t.start();
        plainRows = PlainSqliteFirstOpen(plain);
        plainMs = std::max(plainMs, double(t.nsecsElapsed()) / 1e6);
        QDir(prj).removeRecursively();
        QDir(plain).removeRecursively();
        state.ResumeTiming();
        if (plainRows < 0) {
            state.SkipWithError("the plain SQLite reference failed");
            break;
        }
    }
    state.counters["open_ms"] = openMs;
    state.counters["nodes_with_rows"] = run.Rows;
    state.counters["plain_sqlite_ms"] = plainMs;
    state.counters["plain_sqlite_rows"] = plainRows;
    state.SetLabel("new project; reference: plain SQLite, same files and rows, one thread");
}
BENCHMARK(BM_ProjectFirstOpen)
    ->Arg(BenchSize::Of(2000, 2))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void BM_ProjectTreeReloadInProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder(int(state.range(0)));
    TManagers m;
    OpenToReadyTree(m, prj, false);
    int rows = 0;
    for (auto _ : state) {
        rows = OpenToReadyTree(m, prj, true);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["nodes_with_rows"] = rows;
}
BENCHMARK(BM_ProjectTreeReloadInProcess)
    ->Arg(BenchSize::Of(200, 1))
    ->Arg(BenchSize::Of(2000, 2))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(5))
    ->UseRealTime();

/// The folder databases of the 50,000 document project read through a fresh manager on one
/// thread, as the open reads them (no file made, those past the budget closed again): the cost of
/// one folder's database, opened, read and closed, apart from the walk around it.
void BM_FolderDatabasesReadOnOneThread(benchmark::State& state)
{
    const QString prj = ProjectFolder(BenchSize::Of(2000, 2));
    QStringList folders{prj};
    QDirIterator dirs(prj, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext())
        folders << dirs.next();
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<TManagers>();
        state.ResumeTiming();
        const std::vector<TMetadataDbMgr::TFolderRead> reads = m->Meta.OpenAndReadFolders(folders, 1, false);
        state.PauseTiming();
        rows = 0;
        bool whole = true;
        for (const auto& r : reads) {
            rows += r.Rows.size();
            whole = whole && r.RowsRead && !r.Error;
        }
        m.reset();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("a folder's database was not read");
            break;
        }
    }
    state.counters["folders"] = double(folders.size());
    state.counters["rows"] = double(rows);
    state.counters["us_per_folder"] =
        benchmark::Counter(double(folders.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FolderDatabasesReadOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5));

/// This process's CPU time (every thread, user and system) in milliseconds.
double CpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/// The fresh process: opens the project once and prints milliseconds, its own peak megabytes, the
/// CPU milliseconds of the open and the rows; a project folder that is not there is an error (exit
/// code 2), not an empty tree. `maxOpenDbs` (0: the manager's own) is the budget of open databases.
int OpenOnce(const QString& prj, qint64 startedAtNs, int maxOpenDbs)
{
    if (prj.isEmpty() || !QFileInfo(prj).isDir()) {
        std::fprintf(stderr, "no project folder at \"%s\"\n", qPrintable(prj));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const double cpuAtStart = CpuMs();
    int rows = 0;
    double ms = 0;
    double cpu = 0;
    double fromStart = 0;
    {
        TManagers m;
        if (maxOpenDbs > 0)
            m.Meta.SetMaxOpenDbs(maxOpenDbs);
        rows = OpenToReadyTree(m, prj, false);
        ms = double(t.nsecsElapsed()) / 1e6;
        cpu = CpuMs() - cpuAtStart;
        fromStart = startedAtNs > 0 ? double(MonotonicNs() - startedAtNs) / 1e6 : ms;
    }
    if (rows < 0) {
        std::fprintf(stderr, "the project at \"%s\" did not open\n", qPrintable(prj));
        return 2;
    }
    std::printf("%.3f %.3f %.1f %.3f %d\n", ms, fromStart, StatusMb("VmHWM:"), cpu, rows);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QzSysUtils::PinLocalTimeZone();         // as the program's main does first
    QzMemoryUse::KeepFreedMemoryForReuse(); // as the program does
    QCoreApplication app(argc, argv);
    // The fresh process's limits of open files, soft and hard as a shell's `ulimit -n` sets them,
    // before anything opens; then raised as the program's main does (a soft limit below the hard
    // one goes up to it).
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], cFileLimitArg, std::strlen(cFileLimitArg)) == 0) {
            rlimit lim{};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_max = std::min<rlim_t>(rlim_t(std::atol(argv[i] + std::strlen(cFileLimitArg))), lim.rlim_max);
            lim.rlim_cur = lim.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) {
                std::fprintf(stderr, "cannot set the limit of open files: %s\n", std::strerror(errno));
                return 2;
            }
        }
    }
    QzSysUtils::RaiseOpenFileLimit();
    QString openOnce;
    bool once = false;
    qint64 startedAt = 0;
    int maxOpenDbs = 0;
    QString makeProject;
    int folders = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], cMakeProjectArg, std::strlen(cMakeProjectArg)) == 0) {
            makeProject = QString::fromLocal8Bit(argv[i] + std::strlen(cMakeProjectArg));
        } else if (std::strncmp(argv[i], cFoldersArg, std::strlen(cFoldersArg)) == 0) {
            folders = std::atoi(argv[i] + std::strlen(cFoldersArg));
        } else if (std::strncmp(argv[i], cMaxOpenDbsArg, std::strlen(cMaxOpenDbsArg)) == 0) {
            maxOpenDbs = std::atoi(argv[i] + std::strlen(cMaxOpenDbsArg));
        } else if (std::strncmp(argv[i], cOpenOnceArg, std::strlen(cOpenOnceArg)) == 0) {
            once = true;
            openOnce = QString::fromLocal8Bit(argv[i] + std::strlen(cOpenOnceArg));
        } else if (std::strncmp(argv[i], cStartedAtArg, std::strlen(cStartedAtArg)) == 0) {
            startedAt = std::strtoll(argv[i] + std::strlen(cStartedAtArg), nullptr, 10);
        }
    }
    // A project to open by hand with --open-once= (pairs of opens in fresh processes, profiles):
    // --make-project=<folder> --folders=<count> (25 documents each), its rows made.
    if (!makeProject.isEmpty()) {
        MakeProject(makeProject, std::max(folders, 1));
        return 0;
    }
    if (once)
        return OpenOnce(openOnce, startedAt, maxOpenDbs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
