#pragma once
// Shared by the search benchmarks: a generated project of Word documents made by the native engine
// (of 2,000 words each: 50 documents for a hundred thousand words, 500 for one million, 2,500 for
// five million, 5,000 for ten million), opened with its rows cached, the twenty queries searched in
// it, and the bare full-text query in plain SQLite that the search is measured against.

#include "../ProjectBench.h"
#include "../../BenchSize.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/search/SearchUtils.h"
#include "office/QzMsWordUtils.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace SearchCorpus {

using TManagers = BenchCommon::TDataLayer;

inline const int cSmallDocs = BenchSize::Of(50, 2);
inline const int cDocs = BenchSize::Of(500, 3);
inline const int cLargeDocs = BenchSize::Of(2500, 6);
inline const int cHugeDocs = BenchSize::Of(5000, 9);
inline const int cWordsPerDoc = BenchSize::Of(2000, 200);

/// A vocabulary of 6,000 made-up words, drawn with a skewed distribution like real prose.
inline const QStringList& Vocabulary()
{
    static const QStringList words = [] {
        const char* const syl[] = {"ka", "lo",  "mi",  "ren", "sha", "tor", "vel", "qui", "dan", "mor",
                                   "el", "ith", "bra", "sen", "ul",  "far", "gro", "pe",  "nis", "wyn"};
        QStringList w;
        for (int i = 0; w.size() < 6000; ++i)
            w << QString::fromLatin1(syl[i % 20]) + QString::fromLatin1(syl[(i / 20) % 20])
                    + (i >= 400 ? QString::fromLatin1(syl[(i / 400) % 20]) : QString());
        return w;
    }();
    return words;
}

struct TCorpus
{
    QTemporaryDir Dir;
    QString Prj;
    QStringList Docs;

    explicit TCorpus(int docs)
    {
        Prj = Dir.path() + QStringLiteral("/Book");
        const QStringList& vocab = Vocabulary();
        std::mt19937 rng(42);
        // Rank-skewed: low ranks (common words) much more often than high ones.
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto word = [&] { return vocab[std::min<int>(int(vocab.size() * std::pow(u(rng), 2.5)), vocab.size() - 1)]; };
        const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
        for (int d = 0; d < docs; ++d) {
            const QString folder = Prj + QStringLiteral("/Writings/Part%1").arg(d / 50);
            QDir().mkpath(folder);
            QString text;
            text.reserve(cWordsPerDoc * 8);
            for (int i = 0; i < cWordsPerDoc; ++i) {
                text += word();
                text += (i % 100 == 99) ? QLatin1Char('\r') : QLatin1Char(' ');
            }
            if (d % 7 == 0)
                text += QStringLiteral("The lighthouse keeper walked along the shore.\r");
            Docs << folder + QStringLiteral("/Scene %1.docx").arg(d);
            const IWordDocumentPtr doc = app->Documents()->Add();
            TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
            TWordSaveAsArgs args;
            args.FileName = Docs.last();
            doc->SaveAs(args);
            doc->Close(false);
        }
        TManagers m;
        m.Projects.LoadRootFSOForProject(Prj, true, true, {}, false); // creates every metadata row
    }
};

/// The project of `docs` documents, made once per program.
inline TCorpus& CorpusOf(int docs)
{
    static std::map<int, std::unique_ptr<TCorpus>> made;
    std::unique_ptr<TCorpus>& c = made[docs];
    if (!c)
        c = std::make_unique<TCorpus>(docs);
    return *c;
}

inline TCorpus& Corpus()
{
    return CorpusOf(cDocs);
}

inline TCorpus& LargeCorpus()
{
    return CorpusOf(cLargeDocs);
}

inline void InitRegistry()
{
    static const bool done = [] {
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        return true;
    }();
    (void)done;
}

/// The project opened with its rows cached, and a search context over it.
struct TOpenProject
{
    TManagers M;
    TSearchAppCtx Ctx;
    TDocTypeServiceCacher Cache;
    std::shared_ptr<TProjectDb> Db;
    explicit TOpenProject(const QString& prj)
    {
        InitRegistry();
        M.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
        Db = M.Projects.GetProjectDb(prj, false);
        Ctx.ProjectDbMgr = &M.Projects;
        Ctx.MetadataDbMgr = &M.Meta;
    }
    bool Index(const QString& prj)
    {
        return TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(prj, QString(), Ctx, Cache, nullptr);
    }
};

inline QStringList Queries()
{
    const QStringList& v = Vocabulary();
    return {// single words: common, middling, rare
            v[0], v[3], v[40], v[300], v[2500], v[5900], QStringLiteral("lighthouse"), QStringLiteral("shore"),
            // phrases
            QStringLiteral("\"lighthouse keeper\""), QStringLiteral("\"walked along the shore\""),
            QLatin1Char('"') + v[1] + QLatin1Char(' ') + v[2] + QLatin1Char('"'),
            QLatin1Char('"') + v[10] + QLatin1Char(' ') + v[20] + QLatin1Char('"'),
            // prefixes
            v[5].left(3) + QLatin1Char('*'), v[700].left(4) + QLatin1Char('*'), QStringLiteral("light*"),
            v[1000].left(5) + QLatin1Char('*'),
            // two words, both required
            v[0] + QLatin1Char(' ') + v[1], v[50] + QLatin1Char(' ') + v[60], QStringLiteral("keeper ") + v[0],
            v[1500] + QLatin1Char(' ') + v[2000]};
}

/// The bare full-text query in plain SQLite on the project's file: every matching row id, nothing
/// else. What a search adds to it is what the search costs beyond the index itself.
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
    TRawFts(const TRawFts&) = delete;
    TRawFts& operator=(const TRawFts&) = delete;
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

/// The times of each query over the iterations, by the query's place in `Queries()`.
class TQueryTimes
{
public:
    void Add(int query, double ms)
    {
        FMs[query].push_back(ms);
        FAll.push_back(ms);
    }
    /// The median of the query's times.
    double Median(int query) const
    {
        std::vector<double> v = FMs.at(query);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    /// The query whose median time is the highest.
    int Slowest() const
    {
        int at = -1;
        for (const auto& [q, v] : FMs)
            if (at < 0 || Median(q) > Median(at))
                at = q;
        return at;
    }
    double MedianOfAll() const
    {
        std::vector<double> v = FAll;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double Worst() const { return FAll.empty() ? 0 : *std::max_element(FAll.begin(), FAll.end()); }
    size_t Count() const { return FAll.size(); }

private:
    std::map<int, std::vector<double>> FMs;
    std::vector<double> FAll;
};

/// The counters of a search measured against the bare query: its median and worst single time, its
/// slowest query (by median) beside the bare query of the same text, and their ratio.
inline void ReportAgainstRaw(benchmark::UserCounters& counters, const TQueryTimes& search, const TQueryTimes& raw)
{
    if (search.Count() == 0)
        return;
    const int slowest = search.Slowest();
    counters["queries"] = double(search.Count());
    counters["median_ms"] = search.MedianOfAll();
    counters["worst_ms"] = search.Worst();
    counters["slowest_ms"] = search.Median(slowest);
    counters["slowest_raw_ms"] = raw.Median(slowest);
    counters["slowest_ratio"] = search.Median(slowest) / std::max(raw.Median(slowest), 1e-3);
    counters["raw_median_ms"] = raw.MedianOfAll();
    counters["raw_worst_ms"] = raw.Worst();
}

} // namespace SearchCorpus
