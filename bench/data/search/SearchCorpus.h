#pragma once
// Shared by the search benchmarks: a generated project of Word documents made by the native engine
// (500 of 2,000 words: one million words; or five million), opened with its rows cached, and the
// twenty queries searched in it.

#include "../ProjectBench.h"
#include "../../BenchSize.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/search/SearchUtils.h"
#include "office/QzMsWordUtils.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>

namespace SearchCorpus {

using TManagers = BenchCommon::TDataLayer;

inline const int cDocs = BenchSize::Of(500, 3);
inline const int cLargeDocs = BenchSize::Of(2500, 6);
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

inline TCorpus& Corpus()
{
    static TCorpus c(cDocs);
    return c;
}

inline TCorpus& LargeCorpus()
{
    static TCorpus c(cLargeDocs);
    return c;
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

} // namespace SearchCorpus
