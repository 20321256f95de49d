// Full-text index and search over a generated project of 500 Word documents of 2,000 words (one
// million words), made by the native engine: the time of a full index, of 20 searches with snippets
// (single words, phrases, prefixes, two-word AND; median and worst), of the same searches as the
// search view makes them (the matching documents with the passages of its first screenful of rows,
// then the passages of every other document) beside the bare full-text query in plain SQLite on the
// same file (at a hundred thousand, one and ten million words), and of re-indexing one changed
// document, at one and at five million words. Targets: full index under 10 s, the search view's
// first fill under 100 ms for every query, a one-document re-index under 200 ms that does not grow
// with the project.

#include "SearchCorpus.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/search/SearchUtils.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzThreadPool.h"
#include "office/QzMsWordUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

#include <benchmark/benchmark.h>

namespace {

using namespace SearchCorpus;

void BM_FullIndex(benchmark::State& state)
{
    TCorpus& c = Corpus();
    TOpenProject p(c.Prj);
    for (auto _ : state) {
        state.PauseTiming();
        p.Db->Execute(QStringLiteral("DELETE FROM DocFTS"));
        p.Db->Execute(QStringLiteral("DELETE FROM FileFtsInfo"));
        state.ResumeTiming();
        if (!p.Index(c.Prj))
            state.SkipWithError("indexing failed");
    }
    state.counters["documents"] = p.Db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM DocFTS")).toInt();
}
BENCHMARK(BM_FullIndex)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(2));

/// Runs the 20 queries per iteration; reports the median and worst single query.
void RunQueries(benchmark::State& state, bool withSnippets)
{
    TCorpus& c = Corpus();
    TOpenProject p(c.Prj);
    p.Index(c.Prj);
    const QStringList queries = Queries();
    std::vector<double> ms;
    qint64 hits = 0;
    for (auto _ : state) {
        for (const QString& q : queries) {
            QElapsedTimer t;
            t.start();
            TSearchResultList list;
            TSearchUtils::FtsSearchNew(c.Prj, p.Ctx, q, list, withSnippets, nullptr);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            hits += list.Count();
            if (qEnvironmentVariableIsSet("QUIRE_BENCH_VERBOSE")) {
                int snippets = 0;
                for (int i = 0; i < list.Count(); ++i)
                    snippets += list.Items(i)->ChildMatches()->Count();
                fprintf(stderr, "%-32s %4d files %6d snippets %8.2f ms\n", qPrintable(q), list.Count(), snippets,
                        ms.back());
            }
        }
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters["queries"] = double(ms.size());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["worst_ms"] = sorted.back();
    state.counters["files_per_query"] = double(hits) / double(ms.size());
}

/// The matching documents (the result list as it first shows).
void BM_Queries(benchmark::State& state)
{
    RunQueries(state, false);
}
BENCHMARK(BM_Queries)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));

/// The matching documents with every snippet of every document.
void BM_QueriesWithSnippets(benchmark::State& state)
{
    RunQueries(state, true);
}
BENCHMARK(BM_QueriesWithSnippets)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));

/// As the search view fills its tree: the matching documents, with the passages of the documents
/// on its first screen (documents and passages up to `cFirstFillRows` rows) read in the same query,
/// which is when the tree first shows (median_ms, worst_ms); then the passages of every other
/// document in one more query, which the view adds in portions while the window stays usable (worst_all_ms). Beside
/// them, the bare full-text query of the same text in plain SQLite on the same file, timed in the
/// same run: slowest_ratio is the slowest query's first fill over its bare query. At a hundred
/// thousand, one million and ten million words.
void BM_QueriesAsSearchView(benchmark::State& state)
{
    constexpr int cFirstFillRows = 60; // as the search view
    TCorpus& c = CorpusOf(int(state.range(0)));
    TOpenProject p(c.Prj);
    p.Index(c.Prj);
    TRawFts raw(p.Db->FilePath());
    const QStringList queries = Queries();
    TQueryTimes firstFill, rawTimes;
    std::vector<double> allMs;
    qint64 snippets = 0;
    for (auto _ : state) {
        for (int qi = 0; qi < queries.size(); ++qi) {
            const QString& q = queries[qi];
            QElapsedTimer t;
            t.start();
            TSearchResultList list;
            const size_t next = size_t(TSearchUtils::FtsSearchWithFirstSnippets(
                c.Prj, p.Ctx, q, list, [](int rows, int passages) { return rows + passages < cFirstFillRows; },
                nullptr));
            const double firstMs = double(t.nsecsElapsed()) / 1e6;
            firstFill.Add(qi, firstMs);
            std::vector<TSearchResult*> rest;
            for (int i = int(next); i < list.Count(); ++i)
                rest.push_back(list.Items(i));
            TSearchUtils::ReadFilesMatchingSnippets(c.Prj, p.Ctx, q, rest, nullptr);
            for (int i = 0; i < list.Count(); ++i)
                snippets += list.Items(i)->GetChildMatchesCount();
            allMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            benchmark::DoNotOptimize(raw.Rows(q));
            const double rawMs = double(t.nsecsElapsed()) / 1e6;
            rawTimes.Add(qi, rawMs);
            if (qEnvironmentVariableIsSet("QUIRE_BENCH_VERBOSE"))
                fprintf(stderr, "%-32s %4d files  first fill %8.2f ms  all %8.2f ms  raw query %6.2f ms\n",
                        qPrintable(q), list.Count(), firstMs, allMs.back(), rawMs);
        }
    }
    ReportAgainstRaw(state.counters, firstFill, rawTimes);
    state.counters["worst_all_ms"] = *std::max_element(allMs.begin(), allMs.end());
    state.counters["snippets_per_query"] = double(snippets) / double(firstFill.Count());
    state.counters["words"] = double(c.Docs.size()) * cWordsPerDoc;
}
BENCHMARK(BM_QueriesAsSearchView)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(3))
    ->Arg(cSmallDocs)
    ->Arg(cDocs)
    ->Arg(cHugeDocs);

/// One document changed and saved; the index takes its new text, as when the project's folder
/// watcher reports the document: by its path, at one (500 documents) and at five million words
/// (2,500). The time must not grow with the project.
void BM_ReindexAfterOneChange(benchmark::State& state)
{
    TCorpus& c = CorpusOf(int(state.range(0)));
    TOpenProject p(c.Prj);
    p.Index(c.Prj);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString doc = c.Docs[(round * 37) % c.Docs.size()];
        const IWordDocumentPtr d = [&] {
            TWordOpenArgs args;
            args.FileName = doc;
            return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
        }();
        TQzMsWordUtils::SetDocumentContentAsPlainText(d, QStringLiteral("Rewritten scene number %1.").arg(++round));
        d->Save();
        d->Close(false);
        state.ResumeTiming();
        if (!TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(c.Prj, doc, p.Ctx, p.Cache, nullptr))
            state.SkipWithError("indexing failed");
    }
    state.counters["documents"] = double(c.Docs.size());
    state.counters["words"] = double(c.Docs.size()) * cWordsPerDoc;
}
BENCHMARK(BM_ReindexAfterOneChange)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSize::Iters(20))
    ->Arg(cDocs)
    ->Arg(cLargeDocs);

} // namespace

int main(int argc, char** argv)
{
    QzSysUtils::PinLocalTimeZone(); // as the program's main does first
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
