// The indexing pass over a large project that did not change since the last pass (by default 50,000
// documents in 500 folders; QUIRE_INDEXING_BENCH_DOCS changes that). The target is under 2 s: an
// unchanged project reads no document, so the pass is one walk of the tree and its two reads of the
// project database. The first pass (every document read once) runs untimed in the set-up.

#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"

#include <QCoreApplication>
#include <QDir>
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
            Docs = 50000;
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
    void Pass()
    {
        auto data = Ctx->ProjectDbMgr->GetCachedProjectData(Prj, true);
        TAppUtils::EnsureAllDocsAreIndexed(Prj, data.get(), *Ctx, nullptr, Root.get(), nullptr, false);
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
        project.Pass();
        if (gReads != 0)
            state.SkipWithError("an unchanged project read documents");
    }
    state.counters["docs"] = project.Docs;
}
BENCHMARK(BM_IndexingPassUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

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
