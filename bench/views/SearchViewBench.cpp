// The search view as the writer sees it, over a generated project of Word documents of 2,000 words,
// indexed (a hundred thousand, one million and ten million words): from the search started to its
// list filled on the UI thread and painted, for each of the twenty queries (median and worst;
// target: under 100 ms at a million words). The query and the passages of the first screen run on
// the view's worker as in the program; the time includes the view's filling of its tree and one
// full paint of the list. Beside each, the bare full-text query of the same text in plain SQLite
// on the same file, timed in the same run just before the view's search (the view's worker may
// still be adding the previous query's passages meanwhile): slowest_ratio is the slowest query's
// time over its bare query's. The data layer's part alone is bench_search's BM_QueriesAsSearchView.

#include "../data/search/SearchCorpus.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "ui/QzStringTree.h"
#include "views/NavViews.h"
#include "views/SearchResultList.h"
#include "workspace/WorkspaceHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

void BM_SearchViewFillAndPaint(benchmark::State& state)
{
    using namespace SearchCorpus;
    InitRegistry();
    SearchCorpus::TCorpus& c = CorpusOf(int(state.range(0)));
    WorkspaceHooks::Install();
    NavViews::Register();
    TParamManager store;
    auto ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
    {
        // Indexed through the context's own managers, which the view searches with.
        TSearchAppCtx sctx;
        sctx.ProjectDbMgr = ctx->ProjectDbMgr.get();
        sctx.MetadataDbMgr = ctx->MetadataDbMgr.get();
        TDocTypeServiceCacher cache;
        ctx->ProjectDbMgr->LoadRootFSOForProject(c.Prj, true, false, {}, true);
        if (!TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(c.Prj, QString(), sctx, cache, nullptr)) {
            state.SkipWithError("indexing failed");
            return;
        }
    }
    auto ws = std::make_unique<TWorkSpaceContext>(c.Prj, ctx->ProjectDbMgr.get());
    std::unique_ptr<TfrmSearchResultList> view(TfrmBase::CreateForm<TfrmSearchResultList>(
        static_cast<QObject*>(nullptr), ctx.get(), std::shared_ptr<IMainTabs>(), ws.get(), nullptr));
    view->resize(400, 900);
    view->show();
    QCoreApplication::processEvents();
    const QStringList queries = Queries();
    TRawFts raw(ctx->ProjectDbMgr->GetProjectDb(c.Prj, false)->FilePath());
    TQueryTimes viewTimes, rawTimes;
    bool stuck = false;
    for (auto _ : state) {
        for (int qi = 0; qi < queries.size(); ++qi) {
            const QString& q = queries[qi];
            const int shown = view->ResultsShown();
            view->edtSearch->blockSignals(true); // no second search after the pause
            view->SetSearchText(q);
            view->edtSearch->blockSignals(false);
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(raw.Rows(q));
            rawTimes.Add(qi, double(t.nsecsElapsed()) / 1e6);
            t.restart();
            view->TryStartSearch(true);
            while (view->ResultsShown() == shown && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            // A search that never shows is a fault, not a slow query: the run ends with it.
            stuck = view->ResultsShown() == shown;
            if (stuck)
                break;
            view->treeList->viewport()->repaint();
            const double shownMs = double(t.nsecsElapsed()) / 1e6;
            viewTimes.Add(qi, shownMs);
            if (qEnvironmentVariableIsSet("QUIRE_BENCH_VERBOSE"))
                fprintf(stderr, "%-32s %5d files  shown %8.2f ms  raw query %8.2f ms\n", qPrintable(q),
                        view->Results().Count(), shownMs, rawTimes.Median(qi));
        }
        if (stuck)
            break;
    }
    if (stuck) {
        state.SkipWithError("a search never showed its results");
    } else {
        ReportAgainstRaw(state.counters, viewTimes, rawTimes);
        state.counters["words"] = double(c.Docs.size()) * cWordsPerDoc;
    }
    view.reset();
    ws.reset();
    ctx->Shutdown(5000, 5);
}
BENCHMARK(BM_SearchViewFillAndPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(3))
    ->Arg(SearchCorpus::cSmallDocs)
    ->Arg(SearchCorpus::cDocs)
    ->Arg(SearchCorpus::cHugeDocs);

} // namespace
