// The find pane over a large project: grouping 50,000 documents in 2,000 folders by status (target
// under 200 ms), and the quick switcher narrowing 50,000 names on one keystroke (under 30 ms). The
// project is real (files on disk, its databases in a private folder); statuses are set in the
// metadata cache as the metadata pane leaves them.
#include "../BenchSize.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "views/GroupByViews.h"
#include "views/NavViews.h"
#include "workspace/FileSwitcher.h"
#include "workspace/WorkspaceHooks.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int cFolders = BenchSize::Of(2000, 2);
const int cDocsPerFolder = BenchSize::Of(25, 3);

class TBenchApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

/// The project's folder, written once per process.
const QString& NavProject()
{
    static QTemporaryDir dir;
    static const QString prj = [] {
        const QString p = dir.path() + QStringLiteral("/Book");
        for (int f = 0; f < cFolders; ++f) {
            const QString folder = p + QStringLiteral("/Writings/Part%1/Chapter%2").arg(f / 20).arg(f);
            QDir().mkpath(folder);
            for (int d = 0; d < cDocsPerFolder; ++d) {
                QFile file(folder + QStringLiteral("/Scene %1-%2.docx").arg(f).arg(d));
                file.open(QIODevice::WriteOnly);
                file.write("PK");
            }
        }
        return p;
    }();
    return prj;
}

/// The project opened by a context of its own, for one benchmark: the other benchmarks of this
/// program make and end contexts of theirs meanwhile.
struct TNavFixture
{
    TParamManager Store;
    std::unique_ptr<TAppContext> Ctx;
    QString Prj;
    std::unique_ptr<TWorkSpaceContext> Ws;
    int Docs = 0;

    TNavFixture()
    {
        WorkspaceHooks::Install();
        NavViews::Register();
        Prj = NavProject();
        Ctx = std::make_unique<TAppContext>(QSize(1200, 800), &Store);
        Ctx->App = std::make_shared<TBenchApp>(*Ctx->GlobalEventBus, *Ctx->ThreadPool);
        Ws = std::make_unique<TWorkSpaceContext>(Prj, Ctx->ProjectDbMgr.get());
        // Every seventh document has one of three statuses; the rest have none.
        int i = 0;
        std::function<void(TFileSysObjEx*)> walk = [&](TFileSysObjEx* node) {
            TFileSysObjExList* children = node->ChildrenEx();
            for (int c = 0; c < children->Count(); ++c) {
                TFileSysObjEx* child = children->Items(c);
                if (child->IsDirectory()) {
                    walk(child);
                    continue;
                }
                ++Docs;
                if (++i % 7 == 0)
                    if (const auto meta = child->MetaData())
                        meta->StatusId = 1 + (i / 7) % 3;
            }
        };
        walk(Ws->RootFso().get());
    }
    ~TNavFixture()
    {
        Ws.reset();
        Ctx->Shutdown(5000, 5);
        Ctx->App.reset();
    }
};

void BM_GroupByStatus50k(benchmark::State& state)
{
    TNavFixture f;
    const auto db = f.Ctx->ProjectDbMgr->GetProjectDb(f.Prj, true);
    size_t grouped = 0;
    for (auto _ : state) {
        const auto groups = TGroupByBuilder::Build(TNavViewType::nvtGroupByStatus, db.get(), f.Ws->RootFso().get());
        grouped = 0;
        for (const TGroupByGroup& g : groups)
            grouped += g.Docs.size();
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["docs"] = double(f.Docs);
    state.counters["grouped"] = double(grouped);
}
BENCHMARK(BM_GroupByStatus50k)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(5));

struct TNoClient : IFileSwitcherClient
{
    void OnUserSelectFileInFileSwitcher(const QString&) override {}
    QString GetFileSwitcherInitialText() override { return QString(); }
};

void BM_SwitcherKeystroke50k(benchmark::State& state)
{
    TNavFixture f;
    TNoClient client;
    std::unique_ptr<TfrmFileSwitcher> sw(TfrmBase::CreateForm<TfrmFileSwitcher>(
        static_cast<QObject*>(nullptr), f.Ctx.get(), std::shared_ptr<IMainTabs>(),
        static_cast<IFileSwitcherClient*>(&client), f.Ws.get(), static_cast<QWidget*>(nullptr)));
    sw->DropDownTheList(nullptr, 10, 10);
    const QStringList typed = {QStringLiteral("s"), QStringLiteral("sc"), QStringLiteral("sce"),
                               QStringLiteral("scene 19"), QStringLiteral("scene 199-2")};
    int k = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        // The search box filters on its own change, once per keystroke.
        sw->edtSearch->setText(typed[k++ % typed.size()]);
        shown = sw->VisiblePaths().size();
    }
    state.counters["names"] = double(sw->Entries().size());
    state.counters["lastShown"] = double(shown);
}
BENCHMARK(BM_SwitcherKeystroke50k)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(10));

} // namespace
