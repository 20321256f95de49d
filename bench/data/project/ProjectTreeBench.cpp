// Time to a ready project tree: a generated project of 5,000 documents in 200 folders whose
// metadata rows exist, opened and loaded (tree built, every node's row in the cache, sorted by display
// order). Cold: fresh managers, nothing cached (as when the program starts). Warm: the same managers
// reload the tree with the rows already cached.

#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int cFolders = 200;
constexpr int cDocsPerFolder = 25;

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

/// The generated project, made once per process (rows included).
const QString& ProjectFolder()
{
    static QTemporaryDir dir;
    static const QString prj = [] {
        const QString p = dir.path() + QStringLiteral("/Book");
        for (int f = 0; f < cFolders; ++f) {
            const QString folder = p + QStringLiteral("/Writings/Part%1/Chapter%2").arg(f / 20).arg(f);
            QDir().mkpath(folder);
            for (int d = 0; d < cDocsPerFolder; ++d) {
                QFile file(folder + QStringLiteral("/Scene %1.docx").arg(d));
                file.open(QIODevice::WriteOnly);
                file.write("PK");
            }
        }
        TManagers m;
        m.Projects.LoadRootFSOForProject(p, true, true, {}, false); // creates every row
        return p;
    }();
    return prj;
}

int CountRows(TFileSysObjEx* node)
{
    int n = node->MetaData() ? 1 : 0;
    for (int i = 0; i < node->ChildrenEx()->Count(); ++i)
        n += CountRows(node->ChildrenEx()->Items(i));
    return n;
}

void BM_ProjectTreeCold(benchmark::State& state)
{
    const QString prj = ProjectFolder();
    int rows = 0;
    for (auto _ : state) {
        TManagers m;
        m.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
        rows = CountRows(m.Projects.GetProjectRootFSO(prj, false)) ;
        benchmark::DoNotOptimize(rows);
        state.PauseTiming(); // closing the managers is not part of opening
        m.Projects.CloseProjectDb(prj);
        state.ResumeTiming();
    }
    state.counters["nodes_with_rows"] = rows;
}
BENCHMARK(BM_ProjectTreeCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProjectTreeWarm(benchmark::State& state)
{
    const QString prj = ProjectFolder();
    TManagers m;
    m.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
    int rows = 0;
    for (auto _ : state) {
        m.Projects.LoadRootFSOForProject(prj, true, true, {}, true);
        rows = CountRows(m.Projects.GetProjectRootFSO(prj, false));
        benchmark::DoNotOptimize(rows);
    }
    state.counters["nodes_with_rows"] = rows;
}
BENCHMARK(BM_ProjectTreeWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
