// Full-text index and search over a generated project of 500 Word documents of 2,000 words (one
// million words), made by the native engine: the time of a full index, of 20 searches with snippets
// (single words, phrases, prefixes, two-word AND; median and worst), of the same searches as the
// search view makes them (the matching documents with the passages of its first screenful of rows,
// then the passages of every other document) beside the bare full-text query in plain SQLite on the
// same file, and of re-indexing one changed document, at one and at five million words. Targets:
// full index under 10 s, the search view's first fill under 100 ms for every query, a one-document
// re-index under 200 ms that does not grow with the project.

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
#include <sqlite3.h>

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

/// The bare full-text query in plain SQLite on the same file: every matching row id.
class TRawFts
{
public:
    explicit TRawFts(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &FDb, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(FDb, "SELECT rowid FROM DocFTS WHERE DocFTS MATCH ?1", -1, &FStmt, nullptr);
    }
    ~TRawFts()
    {
        sqlite3_finalize(FStmt);
        sqlite3_close(FDb);
    }
    int Rows(const QString& query)
    {
        const QByteArray q = query.toUtf8();
        sqlite3_bind_text(FStmt, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(FStmt) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(FStmt);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
};

/// As the search view fills its tree: the matching documents, with the passages of the documents
/// on its first screen (documents and passages up to `cFirstFillRows` rows), which is when the
/// tree first shows (worst_ms); then the passages of every other document in one more query,
/// which the view adds in portions while the window stays usable (worst_all_ms). Beside them, the bare
/// full-text query of the same text in plain SQLite on the same file (raw_worst_ms).
void BM_QueriesAsSearchView(benchmark::State& state)
{
    constexpr int cFirstFillRows = 60; // as the search view
    TCorpus& c = Corpus();
    TOpenProject p(c.Prj);
    p.Index(c.Prj);
    TRawFts raw(p.Db->FilePath());
    const QStringList queries = Queries();
    std::vector<double> ms, allMs, rawMs;
    qint64 snippets = 0;
    for (auto _ : state) {
        for (const QString& q : queries) {
            QElapsedTimer t;
            t.start();
            TSearchResultList list;
            TSearchUtils::FtsSearchNew(c.Prj, p.Ctx, q, list, false, nullptr);
            std::vector<TSearchResult*> first, rest;
            for (int i = 0; i < list.Count(); ++i)
                (i < cFirstFillRows ? first : rest).push_back(list.Items(i));
            int passages = 0;
            size_t next = first.size();
            TSearchUtils::ReadFilesMatchingSnippets(c.Prj, p.Ctx, q, first, nullptr, [&](int i) {
                passages += first[size_t(i)]->GetChildMatchesCount();
                if (i + 1 + passages < cFirstFillRows)
                    return true;
                next = size_t(i) + 1;
                return false;
            });
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            rest.insert(rest.begin(), first.begin() + qsizetype(next), first.end());
            TSearchUtils::ReadFilesMatchingSnippets(c.Prj, p.Ctx, q, rest, nullptr);
            for (int i = 0; i < list.Count(); ++i)
                snippets += list.Items(i)->GetChildMatchesCount();
            allMs.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            benchmark::DoNotOptimize(raw.Rows(q));
            rawMs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (qEnvironmentVariableIsSet("QUIRE_BENCH_VERBOSE"))
                fprintf(stderr, "%-32s %4d files  first fill %8.2f ms  all %8.2f ms  raw query %6.2f ms\n",
                        qPrintable(q), list.Count(), ms.back(), allMs.back(), rawMs.back());
        }
    }
    auto sorted = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<double> first = sorted(ms), all = sorted(allMs), bare = sorted(rawMs);
    state.counters["queries"] = double(ms.size());
    state.counters["median_ms"] = first[first.size() / 2];
    state.counters["worst_ms"] = first.back();
    state.counters["worst_all_ms"] = all.back();
    state.counters["raw_median_ms"] = bare[bare.size() / 2];
    state.counters["raw_worst_ms"] = bare.back();
    state.counters["snippets_per_query"] = double(snippets) / double(ms.size());
}
BENCHMARK(BM_QueriesAsSearchView)->Unit(benchmark::kMillisecond)->Iterations(BenchSize::Iters(3));

/// One document changed and saved; the index takes its new text, as when the project's folder
/// watcher reports the document: by its path, at one (500 documents) and at five million words
/// (2,500). The time must not grow with the project.
void BM_ReindexAfterOneChange(benchmark::State& state)
{
    TCorpus& c = state.range(0) == cLargeDocs ? LargeCorpus() : Corpus();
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
