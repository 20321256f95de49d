// The outline with all nineteen columns. Targets: 5,000 rows fill in under 100 ms and one viewport
// paints in under 16 ms; 50,000 rows fill in under 1 s; moving one document (disk, tree, display
// orders and the rows it touches) takes under 20 ms. A viewport's paint is timed warm (its cell
// snippets made by an earlier paint, as when the writer scrolls back) and cold (the first paint of
// an outline just made, as when it first shows), at 5,000 and at 50,000 rows.
#include "../BenchSize.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineMover.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// A project of `rows` documents in folders of 50 under "Writings", with its context and outline.
struct Project
{
    QTemporaryDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmFolderTreeView> view;
    QImage frame = QImage(1400, 900, QImage::Format_ARGB32_Premultiplied);

    explicit Project(int fullRows)
    {
        // Two folders in CI's tiny run: a document still has somewhere to move to.
        const int rows = BenchSize::Of(fullRows, 100);
        const QString prj = dir.path();
        const QString blank = prj + QStringLiteral("/blank.docx");
        TAppUtils::CreateBlankMainDocFile(blank);
        for (int i = 0; i < rows; ++i) {
            const QString folder = prj + QStringLiteral("/Writings/Part %1").arg(i / 50, 4, 10, QLatin1Char('0'));
            if (i % 50 == 0)
                QDir().mkpath(folder);
            QFile::copy(blank, folder + QStringLiteral("/Chapter %1.docx").arg(i, 5, 10, QLatin1Char('0')));
        }
        QFile::remove(blank);
        ctx = std::make_unique<TAppContext>(QSize(1400, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        makeView();
    }
    /// A new outline over the project, filled and expanded, not painted yet.
    void makeView()
    {
        view.reset();
        view.reset(TfrmBase::CreateForm<TfrmFolderTreeView>(TFolderViewType::fvtAllColumns, nullptr, ctx.get(), nullptr,
                                                            ws.get(), TFileSelectorType::dstMainNavOutline, false, true,
                                                            nullptr));
        view->resize(1400, 900);
        view->show();
        view->OpenRootFolder(ws->RootFso().get(), QString(), false, false);
        view->FullExpandTreeView();
        QApplication::processEvents();
    }
    ~Project()
    {
        view.reset();
        ws.reset();
        ctx->DbThreadPool->WaitUntilIdle(10000);
        ctx->Shutdown(10000, 5);
    }
    void paint()
    {
        QPainter p(&frame);
        view->treeOutline->viewport()->render(&p);
    }
};

void fill(benchmark::State& state, int rows)
{
    Project p(rows);
    for (auto _ : state) {
        p.view->RebuildTree(QString(), false);
        p.view->FullExpandTreeView();
    }
}

void BM_OutlineFill5000(benchmark::State& state)
{
    fill(state, 5000);
}

void BM_OutlineFill50000(benchmark::State& state)
{
    fill(state, 50000);
}

void paintWarm(benchmark::State& state, int rows)
{
    Project p(rows);
    p.paint(); // the cell snippets are cached from the first paint on, as on screen
    for (auto _ : state)
        p.paint();
}

void paintCold(benchmark::State& state, int rows)
{
    Project p(rows);
    for (auto _ : state) {
        state.PauseTiming();
        p.makeView(); // nothing painted, no snippet made
        state.ResumeTiming();
        p.paint();
    }
}

void BM_OutlinePaintViewport5000(benchmark::State& state)
{
    paintWarm(state, 5000);
}

void BM_OutlinePaintViewport50000(benchmark::State& state)
{
    paintWarm(state, 50000);
}

void BM_OutlinePaintViewportCold5000(benchmark::State& state)
{
    paintCold(state, 5000);
}

void BM_OutlinePaintViewportCold50000(benchmark::State& state)
{
    paintCold(state, 50000);
}

void BM_OutlineMoveOneDocument(benchmark::State& state)
{
    Project p(5000);
    auto root = p.ws->RootFso();
    TFileSysObjEx* a = root->FindByPath(p.dir.path() + QStringLiteral("/Writings/Part 0000"), true);
    TFileSysObjEx* b = root->FindByPath(p.dir.path() + QStringLiteral("/Writings/Part 0001"), true);
    bool toB = true;
    TQzStringTree* tree = p.view->treeOutline;
    for (auto _ : state) {
        // Back and forth between two folders, so every run moves one document on disk. The row is
        // selected and dropped onto the other folder's row as a drag ends, outside the timing.
        state.PauseTiming();
        TFileSysObjEx* from = toB ? a : b;
        TFileSysObjEx* to = toB ? b : a;
        PVirtualNode row = p.view->GetNodeByFullPath(from->ChildrenEx()->Items(0)->FullPath());
        PVirtualNode target = p.view->GetNodeByFullPath(to->FullPath());
        tree->ClearSelection();
        tree->SetSelectedFocusedNode(row, false);
        state.ResumeTiming();
        if (p.view->MoveSelectedNodes(int(TOutlineDropMode::dmOnNode), target) != 1)
            state.SkipWithError("the document did not move");
        toB = !toB;
    }
    state.counters["rows"] = tree->Model()->TotalCount();
}

} // namespace

BENCHMARK(BM_OutlineFill5000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(10));
BENCHMARK(BM_OutlinePaintViewport5000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(30));
BENCHMARK(BM_OutlinePaintViewportCold5000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(10));
BENCHMARK(BM_OutlinePaintViewport50000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(30));
BENCHMARK(BM_OutlinePaintViewportCold50000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));
BENCHMARK(BM_OutlineFill50000)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));
BENCHMARK(BM_OutlineMoveOneDocument)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(20));
