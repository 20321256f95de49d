// The indexing pass over a large project that did not change since the last pass (by default 50,000
// documents in 500 folders; QUIRE_INDEXING_BENCH_DOCS changes that). The target is under 2 s: an
// unchanged project reads no document, so the pass is one walk of the tree and its two reads of the
// project database. The first pass (every document read once) runs untimed in the set-up. The pass
// runs as the project tab runs it when a project opens: documents to read are left for later, and
// there must be none.
//
// Beside it, one metadata field changed as a view changes it, until the row is on disk and the
// change event was delivered: the target is a median under 10 ms.

#include "../BenchSize.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<int> gReads{0};

/// A text kind whose text is the file's bytes.
class TTextService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    bool RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData*, TSQLFileMeta&, TDocPropsResult& result,
                                       TFileOperationType, const IWordApplicationPtr&, bool, TDocPropTypes) override
    {
        ++gReads;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        result.PlainText = QString::fromUtf8(f.readAll());
        return true;
    }
};

const QString kExt = QStringLiteral(".benchdoc");

struct TBigProject
{
    QTemporaryDir Tmp;
    QString Prj = Tmp.path() + QStringLiteral("/Saga");
    TParamManager Store;
    std::unique_ptr<TAppContext> Ctx;
    std::shared_ptr<TFileSysObjEx> Root;
    int Docs = 0;

    TBigProject()
    {
        bool ok = false;
        Docs = qEnvironmentVariableIntValue("QUIRE_INDEXING_BENCH_DOCS", &ok);
        if (!ok || Docs <= 0)
            Docs = BenchSize::Of(50000, 20);
        const int folders = qMax(1, Docs / 100);
        for (int i = 0; i < Docs; ++i) {
            const QString folder = Prj + QStringLiteral("/Writings/Part %1").arg(i % folders);
            if (i < folders)
                QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/Chapter %1").arg(i) + kExt);
            f.open(QIODevice::WriteOnly);
            f.write("It was a dark and stormy night.");
        }
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            kExt, [](const IDocTypeHostPtr& host) { return std::make_shared<TTextService>(host); });
        Ctx = std::make_unique<TAppContext>(QSize(1600, 900), &Store);
        Ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
        Ctx->ProjectDbMgr->LoadRootFSOForProject(Prj, true, true, {}, true);
        Root = Ctx->ProjectDbMgr->GetProjectRootFSO(Prj, true);
        Pass();
    }
    /// The documents the pass left to be read.
    QStringList Pass()
    {
        auto data = Ctx->ProjectDbMgr->GetCachedProjectData(Prj, true);
        QStringList deferred;
        TAppUtils::EnsureAllDocsAreIndexed(Prj, data.get(), *Ctx, nullptr, Root.get(), nullptr, false, {}, &deferred);
        while (!TAppUtils::IndexDeferredDocs(*Ctx, Prj, deferred, 1000))
            ;
        return deferred;
    }
};

std::unique_ptr<TBigProject> gProject; // freed before the application object

void BM_IndexingPassUnchanged(benchmark::State& state)
{
    if (!gProject)
        gProject = std::make_unique<TBigProject>();
    TBigProject& project = *gProject;
    for (auto _ : state) {
        gReads = 0;
        auto data = project.Ctx->ProjectDbMgr->GetCachedProjectData(project.Prj, true);
        QStringList deferred;
        TAppUtils::EnsureAllDocsAreIndexed(project.Prj, data.get(), *project.Ctx, nullptr, project.Root.get(), nullptr,
                                           false, {}, &deferred);
        if (gReads != 0 || !deferred.isEmpty())
            state.SkipWithError("an unchanged project read documents");
    }
    state.counters["docs"] = project.Docs;
}
BENCHMARK(BM_IndexingPassUnchanged)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));

void BM_MetadataFieldChangeToDiskAndBus(benchmark::State& state)
{
    if (!gProject)
        gProject = std::make_unique<TBigProject>();
    TBigProject& project = *gProject;
    TAppContext& ctx = *project.Ctx;
    const QString path = project.Prj + QStringLiteral("/Writings/Part 0/Chapter 0") + kExt;
    const std::shared_ptr<TSQLFileMeta> row = ctx.MetadataDbMgr->GetCachedFileMetadata(project.Prj, path, true, true);
    if (!row) {
        state.SkipWithError("no metadata row");
        return;
    }
    int heard = 0;
    int key = 0;
    TQzSubscriptionToken sub = ctx.GlobalEventBus->Subscribe<TEventFileMetadataModified>(
        &key, [&heard](TEventFileMetadataModified&) { ++heard; }, TThreadMode::Main, QStringLiteral("bench"));
    qint64 n = 0;
    for (auto _ : state) {
        row->PageTitle = QStringLiteral("Title %1").arg(++n);
        const int before = heard;
        TAppUtils::SaveFileMetadata(ctx, project.Prj, path, row.get(), QStringLiteral("PageTitle"), true, true, true,
                                    nullptr);
        ctx.MetadataDbMgr->WaitForQueuedWrites();
        QElapsedTimer waited;
        waited.start();
        while (heard == before && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (heard == before) {
            state.SkipWithError("the change event never came");
            break;
        }
    }
    // What the last change stored is on disk.
    std::shared_ptr<TMetadataDb> db;
    TSQLFileMeta stored;
    if (!ctx.MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db
        || !db->LoadFileMetadataByFullPath(path, stored) || stored.PageTitle != row->PageTitle)
        state.SkipWithError("the change did not reach the disk");
}
// Five repetitions: the median of them is the figure to read.
BENCHMARK(BM_MetadataFieldChangeToDiskAndBus)->Unit(benchmark::kMillisecond)->Repetitions(BenchSize::Iters(5));

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gProject.reset();
    return 0;
}
