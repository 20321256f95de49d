// Time to a ready project tree: a generated project whose metadata rows exist, opened and loaded
// (tree built, every node's row in the cache, sorted by display order). Two sizes: 5,000 documents
// in 200 folders, and 50,000 documents in 2,000 folders.
// - Cold: a fresh process (this program started again with --open-once) opens the project once, as
//   the program does when it starts; its time and its peak memory are reported.
// - Cold in process: fresh managers in this process, nothing cached.
// - Warm: the same managers reload the tree with the rows already cached.

#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int cDocsPerFolder = 25;
const char* const cOpenOnceArg = "--open-once=";

struct TManagers
{
    TQzThreadPool Pool;
    TMetadataDbMgr Meta{&Pool};
    TProjectDbMgr Projects{&Pool, &Meta};
    TManagers()
    {
        Pool.SetMaxThreadCount(1);
        Pool.SetMinRunningThreadCount(1);
    }
    ~TManagers()
    {
        Meta.WaitForQueuedWrites();
        Pool.WaitUntilIdle(10000);
    }
};

int CountRows(TFileSysObjEx* node)
{
    int n = node->MetaData() ? 1 : 0;
    for (int i = 0; i < node->ChildrenEx()->Count(); ++i)
        n += CountRows(node->ChildrenEx()->Items(i));
    return n;
}

/// Opens the project to a ready tree; answers the number of nodes with a row.
int OpenToReadyTree(TManagers& m, const QString& prj, bool forceReload)
{
    m.Projects.LoadRootFSOForProject(prj, true, forceReload, {}, true);
    return CountRows(m.Projects.GetProjectRootFSO(prj, false).get());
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
    for (int f = 0; f < folders; ++f) {
        const QString folder = p + QStringLiteral("/Writings/Part%1/Chapter%2").arg(f / 20).arg(f);
        QDir().mkpath(folder);
        for (int d = 0; d < cDocsPerFolder; ++d) {
            QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d));
            file.open(QIODevice::WriteOnly);
            file.write("PK");
        }
    }
    {
        TManagers m;
        m.Projects.LoadRootFSOForProject(p, true, true, {}, false); // creates every row
    }
    return made.emplace(folders, p).first->second;
}

void BM_ProjectTreeColdProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder(int(state.range(0)));
    double openMs = 0;
    double peakMb = 0;
    int rows = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(cOpenOnceArg) + prj});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the fresh process failed");
            break;
        }
        double ms = 0;
        double mb = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %d", &ms, &mb, &rows) != 3) {
            state.SkipWithError("the fresh process said nothing");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        openMs += ms;
        peakMb = std::max(peakMb, mb);
    }
    state.counters["open_ms"] = openMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["peak_MB"] = peakMb;
    state.counters["nodes_with_rows"] = rows;
}
BENCHMARK(BM_ProjectTreeColdProcess)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_ProjectTreeColdInProcess(benchmark::State& state)
{
    const QString prj = ProjectFolder(int(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        TManagers m;
        rows = OpenToReadyTree(m, prj, false);
        benchmark::DoNotOptimize(rows);
        state.PauseTiming(); // closing the managers is not part of opening
        m.Projects.CloseProjectDb(prj);
        state.ResumeTiming();
    }
    state.counters["nodes_with_rows"] = rows;
}
BENCHMARK(BM_ProjectTreeColdInProcess)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectTreeWarm(benchmark::State& state)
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
BENCHMARK(BM_ProjectTreeWarm)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

/// The fresh process: opens the project once and prints milliseconds, peak megabytes and rows.
int OpenOnce(const QString& prj)
{
    QElapsedTimer t;
    t.start();
    int rows = 0;
    double ms = 0;
    {
        TManagers m;
        rows = OpenToReadyTree(m, prj, false);
        ms = double(t.nsecsElapsed()) / 1e6;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.1f %d\n", ms, double(usage.ru_maxrss) / 1024.0, rows);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], cOpenOnceArg, std::strlen(cOpenOnceArg)) == 0)
            return OpenOnce(QString::fromLocal8Bit(argv[i] + std::strlen(cOpenOnceArg)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
