// The full-text index and search: offsets, snippets, the search text as the user types it, and
// keeping the index in step with the files.

#include "../DataTestUtils.h"
#include "../ProjectTestFixture.h"
#include "TestUtils.h"
#include "data/MetadataDb.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/search/SearchUtils.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzThreadUtilsU.h"
#include "office/QzMsWordUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

/// Snippet texts of a search in a document.
QStringList snippets(const QString& text, const QByteArray& offsets, const QString& search,
                     std::shared_ptr<TQzSignal> token = nullptr)
{
    // The token goes straight to the reader, so a cancelled one can be tried here too. Idx is
    // checked against the position on the way, which keeps the expected lists down to plain texts.
    TSearchResultList list;
    TSearchUtils::ReadFTSMatchingSnippets(text, offsets, search, list, QStringLiteral("/p/a.docx"), token);
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Items(i)->Idx, i);
        out << list.Items(i)->SnippetText;
    }
    return out;
}

// Builds a real Word document through the native word-processing object: the text goes in as plain
// text, where "\r" parts paragraphs, and is saved under the path. It closes after SaveAs, as
// Close(false) asks for no further saving.
void makeDoc(const QString& path, const QString& text)
{
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add();
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
    TWordSaveAsArgs args;
    args.FileName = path;
    doc->SaveAs(args);
    doc->Close(false);
}

/// A project of a few documents, opened, with metadata rows and the standard registry.
struct Project : ::testing::Test
{
    // Members are destroyed in reverse order: Db and Cache go before Mgrs, and Dir goes last, so
    // the database handle is let go before the folder it lies in. Ctx holds plain pointers into
    // Mgrs and must not outlive it.
    QuireTest::TempDir Dir;
    ProjectTest::TManagers Mgrs;
    QString Prj;
    QString W;
    TSearchAppCtx Ctx;
    std::unique_ptr<TDocTypeServiceCacher> Cache;
    std::shared_ptr<TProjectDb> Db;

    // The order matters: the provider is set up and filled before the cacher is made, and the
    // documents are on disk before their metadata rows are asked for. A failed ASSERT here keeps
    // googletest from running the test body.
    void SetUp() override
    {
        // The provider is shared by the whole process, so an instance left by an earlier test is
        // dropped before this one is made.
        TDocTypeServiceProvider::FreeInst();
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        Cache = std::make_unique<TDocTypeServiceCacher>();
        Prj = Dir.path() + QStringLiteral("/Book");
        W = Prj + QStringLiteral("/Writings");
        QDir().mkpath(W);
        makeDoc(W + QStringLiteral("/storm.docx"),
                QStringLiteral("The storm came over the harbour at night.\rSailors ran to the boats."));
        makeDoc(W + QStringLiteral("/garden.docx"),
                QStringLiteral("Her garden was quiet; the roses bloomed.\rA café with crème brûlée 😀 and more roses."));
        Dir.write(QStringLiteral("Book/Writings/notes.txt"), "Storm notes < & > \"quoted\"");
        Db = Mgrs.Projects.GetProjectDb(Prj, true);
        ASSERT_NE(Db, nullptr);
        Ctx.ProjectDbMgr = &Mgrs.Projects;
        Ctx.MetadataDbMgr = &Mgrs.Meta;
        // Indexing and IdOf work from metadata rows, so the three files get theirs here. Tests
        // that add a file and want it indexed ask for its row in the same way.
        for (const char* f : {"storm.docx", "garden.docx", "notes.txt"})
            ASSERT_NE(Mgrs.Meta.GetCachedFileMetadata(Prj, W + u'/' + QString::fromLatin1(f), true, true), nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the cacher was made on top of the provider and goes first.
        Cache.reset();
        TDocTypeServiceProvider::FreeInst();
    }

    // The empty file list means the whole project folder; CancelledRunsWriteNothing passes a list
    // instead.
    bool IndexAll()
    {
        return TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(Prj, QString(), Ctx, *Cache, nullptr);
    }

    // The row is used without a null check, so the name must be that of a file directly in
    // Writings which already has metadata.
    qint64 IdOf(const QString& name) { return Mgrs.Meta.GetCachedFileMetadata(Prj, W + u'/' + name, true)->ID; }

    /// File names of the hits, sorted.
    QStringList Hits(const QString& filter, QString* error = nullptr, TSearchResultList* keep = nullptr)
    {
        // Callers who need the passages pass their own list in keep; otherwise the hits die with
        // the local one. The names are sorted, so these tests say nothing about the order in which
        // hits are ranked.
        TSearchResultList local;
        TSearchResultList& list = keep ? *keep : local;
        TSearchUtils::FtsSearchNew(Prj, Ctx, filter, list, true, nullptr, error);
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << QFileInfo(list.Items(i)->FilePath).fileName();
        names.sort();
        return names;
    }

    // One row stands for one indexed document, so the count shows both missing and leftover
    // entries.
    int DocFtsRows() { return Db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM DocFTS")).toInt(); }
};

} // namespace

// SQLite counts match positions in UTF-8 bytes while QString counts UTF-16 units, so a decoder has
// to walk the text to turn one into the other.
TEST(SearchOffsets, DecodedIntoUtf16Positions)
{
    struct Case
    {
        const char* Name;
        // Groups of four numbers as SQLite's offsets() gives them: column, term, first byte,
        // length in bytes.
        QByteArray Offsets;
        QString Content;
        // The same four per match, but with start and length in UTF-16 units.
        QList<std::array<int, 4>> Expected;
    };
    // In "Hello wörld again" the ö takes two bytes, so "again" starts at byte 13 but at unit 12.
    // In the emoji-holding word the match of 5 bytes is one emoji (4) and an "a" (1), which makes
    // 2 + 1 = 3 units; the next word moves from byte 8 to unit 6.
    const Case cases[] = {
        {"two-byte character before", "0 0 13 5", QStringLiteral("Hello w\u00F6rld again"), {{0, 0, 12, 5}}},
        {"three-byte characters before", "0 0 7 5", QStringLiteral("\u65E5\u672C again"), {{0, 0, 3, 5}}},
        {"emoji (four bytes, two UTF-16 units) before",
         "0 0 7 5",
         QStringLiteral("x \U0001F600 again"),
         {{0, 0, 5, 5}}},
        {"match of an emoji-holding word",
         "0 0 2 5 0 1 8 5",
         QStringLiteral("x \U0001F600a again"),
         {{0, 0, 2, 3}, {0, 1, 6, 5}}},
        {"second column's match restarts the walk",
         "1 0 0 1 0 0 2 1",
         QStringLiteral("a b"),
         {{1, 0, 0, 1}, {0, 0, 2, 1}}},
        {"an incomplete group is dropped", "0 0 13", QStringLiteral("Hello w\u00F6rld again"), {}},
        {"junk ends the numbers", "0 0 0 5 x 1 2 3", QStringLiteral("Hello"), {{0, 0, 0, 5}}},
        {"offsets beyond the text stop at its end", "0 0 99 5", QStringLiteral("short"), {{0, 0, 5, 0}}},
        {"empty", "", QStringLiteral("text"), {}},
    };
    for (const Case& c : cases) {
        const TFtsOffsetInfoArray got = TSearchUtils::DecodeSqliteFTSOffsets(c.Offsets, c.Content);
        // Fatal, because the loop below indexes Expected with the positions of got and would run
        // past its end if got were longer.
        ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            const std::array<int, 4> g{got[i].ColumnIdx, got[i].TermIdx, got[i].CharStart, got[i].CharLen};
            EXPECT_EQ(g, c.Expected[i]) << c.Name << " #" << i;
        }
    }
}

// Offsets are given by hand here, so the snippet rules are tested without a database. Column 0 is
// the document's text and column 1 its file name.
TEST(SearchSnippets, ContextEllipsisBoldAndEscaping)
{
    const QString text =
        QStringLiteral("The harbour was quiet that night and the sailors slept until the storm arrived "
                       "with a roar.");
    struct Case
    {
        const char* Name;
        QString Text;
        QByteArray Offsets;
        QString Search;
        QStringList Expected;
    };
    // A phrase reports a group for each of its words, yet makes one snippet per occurrence: "red
    // sky" twice gives four groups and two snippets. The bold part runs from the first word to the
    // end of the last in the document: "Red  Sky" starts at 4, its second word at 9 is 3 long, so
    // 8 characters are marked although the typed phrase has 7. Positions count in the raw text, so
    // escaping must not shift them: "storm" stays at 7 behind "a<b>&c ".
    const Case cases[] = {
        {"match at 0: no leading context",
         text,
         "0 0 0 3",
         QStringLiteral("the"),
         {QStringLiteral("<b>The</b> harbour was quiet...")}},
        {"match at 3 gets 3 characters of context",
         QStringLiteral("ab storm and a long tail of words after it"),
         "0 0 3 5",
         QStringLiteral("storm"),
         {QStringLiteral("...ab <b>storm</b> and a long tail of...")}},
        {"partial word before the context is dropped",
         text,
         "0 0 65 5",
         QStringLiteral("storm"),
         {QStringLiteral("...until the <b>storm</b> arrived with a...")}},
        {"match at the end: no trailing dots",
         QStringLiteral("at the very end storm"),
         "0 0 16 5",
         QStringLiteral("storm"),
         {QStringLiteral("...very end <b>storm</b>")}},
        {"phrase twice: term 0 of each occurrence",
         QStringLiteral("red sky at night. Then red sky again."),
         "0 0 0 3 0 1 4 3 0 0 23 3 0 1 27 3",
         QStringLiteral("\"red sky\""),
         {QStringLiteral("<b>red sky</b> at night. Then red..."), QStringLiteral("...Then <b>red sky</b> again....")}},
        {"phrase in other case and spacing: the document's words are the match",
         QStringLiteral("The Red  Sky at night."),
         "0 0 4 3 0 1 9 3",
         QStringLiteral("\"red sky\""),
         {QStringLiteral("...The <b>Red  Sky</b> at...")}},
        {"markup in the document is escaped",
         QStringLiteral("a<b>&c storm"),
         "0 0 7 5",
         QStringLiteral("storm"),
         {QStringLiteral("...a&lt;b&gt;&amp;c <b>storm</b>")}},
        {"after an emoji",
         QStringLiteral("\U0001F600 storm!"),
         "0 0 5 5",
         QStringLiteral("storm"),
         {QStringLiteral("...\U0001F600 <b>storm</b>!")}},
        {"file-name matches give no snippet", QStringLiteral("text"), "1 0 0 4", QStringLiteral("text"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snippets(c.Text, c.Offsets, c.Search), c.Expected) << c.Name;

    // Signalled before the call, so even the first match, which gives a snippet in the first case
    // above, must not be read.
    auto cancelledToken = std::make_shared<TQzSignal>();
    cancelledToken->Signal();
    EXPECT_TRUE(snippets(text, "0 0 0 3", QStringLiteral("the"), cancelledToken).isEmpty());
}

// Runs the whole path: documents on disk, their text into DocFTS, then queries in the forms a user
// types, such as a stem, a prefix, a phrase and accented letters.
TEST_F(Project, IndexAndSearch)
{
    ASSERT_TRUE(IndexAll());
    EXPECT_EQ(DocFtsRows(), 3);
    EXPECT_EQ(Hits(QStringLiteral("storm")), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("storm.docx")}));
    EXPECT_EQ(Hits(QStringLiteral("rose")), QStringList{QStringLiteral("garden.docx")}); // porter stems
    EXPECT_EQ(Hits(QStringLiteral("harb*")), QStringList{QStringLiteral("storm.docx")});
    EXPECT_EQ(Hits(QStringLiteral("\"roses bloomed\"")), QStringList{QStringLiteral("garden.docx")});
    EXPECT_EQ(Hits(QStringLiteral("sailors boats")), QStringList{QStringLiteral("storm.docx")});
    EXPECT_EQ(Hits(QStringLiteral("crème")), QStringList{QStringLiteral("garden.docx")});
    // "gard" is neither a whole word of the text nor a prefix query, so the full-text match alone
    // would miss it; part of the file name is enough.
    EXPECT_EQ(Hits(QStringLiteral("gard")), QStringList{QStringLiteral("garden.docx")}); // by its file name

    // The outer list has one entry per document, and its passages hang below it as child matches.
    TSearchResultList list;
    Hits(QStringLiteral("roses"), nullptr, &list);
    ASSERT_EQ(list.Count(), 1);
    const TSearchResultList* found = list.Items(0)->ChildMatches();
    ASSERT_EQ(found->Count(), 2);
    // The second "roses" lies behind four accented letters and an emoji, so its byte position is 6
    // greater than its UTF-16 position. Bold in the right place shows that the conversion also
    // holds for text that came through the index.
    EXPECT_TRUE(found->Items(1)->SnippetText == QStringLiteral("...and more <b>roses</b>...."))
        << found->Items(1)->SnippetText.toStdString();
}

TEST_F(Project, SnippetsOfOneFileOnDemand)
{
    ASSERT_TRUE(IndexAll());
    TSearchResultList list;
    // With false in place of true the search lists the files but reads no passages, which can then
    // be fetched for one hit by its MetaId.
    TSearchUtils::FtsSearchNew(Prj, Ctx, QStringLiteral("roses"), list, false, nullptr);
    ASSERT_EQ(list.Count(), 1);
    TSearchResult& hit = *list.Items(0);
    EXPECT_EQ(hit.ChildMatches()->Count(), 0);
    EXPECT_EQ(hit.MetaId, IdOf(QStringLiteral("garden.docx")));
    ASSERT_TRUE(TSearchUtils::ReadFileMatchingSnippets(Prj, Ctx, QStringLiteral("roses"), hit.MetaId, hit, nullptr));
    EXPECT_EQ(hit.ChildMatches()->Count(), 2);
    // False covers two cases: the document does not match the query, as garden.docx has no
    // "storm", and the query cannot be parsed.
    EXPECT_FALSE(TSearchUtils::ReadFileMatchingSnippets(Prj, Ctx, QStringLiteral("storm"), hit.MetaId, hit, nullptr));
    EXPECT_FALSE(
        TSearchUtils::ReadFileMatchingSnippets(Prj, Ctx, QStringLiteral("\"unbalanced"), hit.MetaId, hit, nullptr));
}

/// A search's hits as the search view shows them: each file, then each of its passages.
QStringList shownRows(const TSearchResultList& list)
{
    // Positions and lengths are written out beside the text, so two lists compare equal only if
    // their passages agree in place as well as in wording.
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i) {
        const TSearchResult* file = list.Items(i);
        rows << QFileInfo(file->FilePath).fileName();
        for (int k = 0; k < file->GetChildMatchesCount(); ++k) {
            const TSearchResult* s = file->ChildMatches()->Items(k);
            // The snippet is put in last: arg() fills the lowest numbered marker left, so a
            // document text holding something like "%2" would otherwise be taken for a marker.
            rows << QStringLiteral("  %1 %2+%3 %4").arg(s->Idx).arg(s->MatchStart).arg(s->MatchLen).arg(s->SnippetText);
        }
    }
    return rows;
}

// Snippets can be read in four ways: within the search, for a batch of hits, for the first hits
// under a gate, and one document at a time. The first is the yardstick for the other three.
TEST_F(Project, SnippetsReadAfterTheListEqualThoseOfTheSearchWithSnippets)
{
    ASSERT_TRUE(IndexAll());
    // "FileName:notes" can match by name only, so files without passages are compared too.
    const char* const queries[] = {"storm",           "rose",          "harb*",          "\"roses bloomed\"",
                                   "sailors boats",   "crème",         "gard",           "storm OR roses",
                                   "roses NOT storm", "Content:storm", "FileName:notes", "s*",
                                   "\"th* storm\"",   "notes"};
    for (const char* q : queries) {
        const QString query = QString::fromUtf8(q);
        TSearchResultList withSnippets;
        TSearchUtils::FtsSearchNew(Prj, Ctx, query, withSnippets, true, nullptr);
        // Without this a query that finds nothing would pass by comparing empty lists.
        ASSERT_GT(withSnippets.Count(), 0) << q;
        const QStringList expected = shownRows(withSnippets);

        // All at once, in one query over the listed hits.
        TSearchResultList batch;
        TSearchUtils::FtsSearchNew(Prj, Ctx, query, batch, false, nullptr);
        // The pointers refer to entries owned by batch, which the reader fills in place; batch
        // must live until they have been used.
        std::vector<TSearchResult*> hits;
        for (int i = 0; i < batch.Count(); ++i)
            hits.push_back(batch.Items(i));
        std::vector<int> told;
        TSearchUtils::ReadFilesMatchingSnippets(Prj, Ctx, query, hits, nullptr, [&](int i) {
            told.push_back(i);
            return true;
        });
        EXPECT_EQ(shownRows(batch), expected) << q;
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << q << ": hits are filled in the order shown";

        // The first hits' snippets in the search itself, as far as the gate lets it read them: the
        // gate is asked before each further row with the rows and snippets so far, and no more
        // once it said no.
        for (int openRows = 0; openRows <= withSnippets.Count(); ++openRows) {
            TSearchResultList first;
            std::vector<std::pair<int, int>> asked;
            const int read = TSearchUtils::FtsSearchWithFirstSnippets(
                Prj, Ctx, query, first,
                [&](int rows, int found) {
                    // Says yes while fewer than openRows rows are read. With openRows 1 it is
                    // asked at 0 rows (yes) and at 1 row (no), so two questions lead to one row
                    // read.
                    asked.emplace_back(rows, found);
                    return rows < openRows;
                },
                nullptr);
            EXPECT_EQ(read, openRows) << q;
            // The gate holds back snippets, never hits: the list has its full length even at
            // openRows 0.
            ASSERT_EQ(first.Count(), withSnippets.Count()) << q;
            // One question per row read plus the one refused. With all rows open there is still a
            // last question after the final hit.
            ASSERT_EQ(int(asked.size()), openRows + 1) << q;
            // The running number of snippets in the hits before i. It is compared before this
            // hit's own are added, since the gate is asked about row i before that row is read.
            int found = 0;
            for (int i = 0; i < first.Count(); ++i) {
                const TSearchResult* hit = first.Items(i);
                EXPECT_EQ(hit->FilePath, withSnippets.Items(i)->FilePath) << q;
                EXPECT_EQ(hit->GetChildMatchesCount(), i < openRows ? withSnippets.Items(i)->GetChildMatchesCount() : 0)
                    << q << " hit " << i;
                if (i <= openRows)
                    EXPECT_EQ(asked[size_t(i)], std::make_pair(i, found)) << q;
                found += hit->GetChildMatchesCount();
            }
            if (openRows == withSnippets.Count()) {
                EXPECT_EQ(shownRows(first), expected) << q;
            }
        }

        // One document at a time.
        TSearchResultList single;
        TSearchUtils::FtsSearchNew(Prj, Ctx, query, single, false, nullptr);
        for (int i = 0; i < single.Count(); ++i)
            TSearchUtils::ReadFileMatchingSnippets(Prj, Ctx, query, single.Items(i)->MetaId, *single.Items(i), nullptr);
        EXPECT_EQ(shownRows(single), expected) << q;
    }

    // The reader stops when told, and a query the engine cannot parse fills nothing.
    TSearchResultList list;
    TSearchUtils::FtsSearchNew(Prj, Ctx, QStringLiteral("s*"), list, false, nullptr);
    ASSERT_GE(list.Count(), 2);
    std::vector<TSearchResult*> hits{list.Items(0), list.Items(1)};
    // The callback runs after a hit has been filled, so refusing at the first call still leaves
    // one hit with snippets, and that one is counted in the result.
    EXPECT_EQ(TSearchUtils::ReadFilesMatchingSnippets(Prj, Ctx, QStringLiteral("s*"), hits, nullptr,
                                                      [](int) { return false; }),
              1);
    EXPECT_GT(list.Items(0)->GetChildMatchesCount(), 0);
    EXPECT_EQ(list.Items(1)->GetChildMatchesCount(), 0);
    EXPECT_EQ(TSearchUtils::ReadFilesMatchingSnippets(Prj, Ctx, QStringLiteral("\"s*"), hits, nullptr), 0);
}

// The text typed by the user reaches the full-text engine's own query syntax. Whatever it holds,
// it may at worst give an error text, and the tables must keep their rows.
TEST_F(Project, SearchTextsNeitherFailNorLeak)
{
    ASSERT_TRUE(IndexAll());
    const int rows = DocFtsRows();
    struct Case
    {
        const char* Text;
        // Whether the error text stays empty; it does not say that anything is found.
        bool Parses;
    };
    const Case cases[] = {
        {"\"", false},
        {"\"storm", false},
        {"storm\"", false},
        {"storm) OR (1=1", false},
        {"'); DROP TABLE DocFTS; --", false},
        {"\"); DELETE FROM FileFtsInfo; --", false},
        {"storm NEAR harbour", true},
        {"NEAR", false},
        {"stor*", true},
        {"*", true},
        {"Content:storm", true},
        {"FileName:notes", true},
        {"rowid:1", true},
        {"storm AND", false},
        {"SELECT * FROM DocFTS", true},
        {"100% _done_ \\", true},
        {"((", false},
    };
    for (const Case& c : cases) {
        QString error;
        // The hits themselves are not checked in this loop, only the error and the row counts
        // after it.
        const QStringList hits = Hits(QString::fromUtf8(c.Text), &error);
        EXPECT_EQ(error.isEmpty(), c.Parses) << c.Text << " " << error.toStdString();
        EXPECT_EQ(DocFtsRows(), rows) << c.Text;
        EXPECT_EQ(Db->QueryValue(QStringLiteral("SELECT COUNT(*) FROM FileFtsInfo")).toInt(), 3) << c.Text;
    }
    // LIKE wildcards in the text are taken as they are.
    EXPECT_TRUE(Hits(QStringLiteral("_arden")).isEmpty());
    // The double quotes are dropped, while the percent sign, the underscore and the backslash each
    // get a backslash in front, so LIKE compares them as ordinary characters.
    EXPECT_EQ(TSearchUtils::LikeText(QStringLiteral("\"50%_a\\\"")), QStringLiteral("50\\%\\_a\\\\"));
    EXPECT_TRUE(Hits(QString()).isEmpty());
    // Once the quotes are gone nothing but blanks is left, and an empty text is part of any file
    // name; such a search must not list the whole project.
    for (const char* empty : {"\"\"", " \"\" ", "\"   \""})
        EXPECT_TRUE(Hits(QString::fromUtf8(empty)).isEmpty()) << "an empty phrase finds nothing: " << empty;
}

TEST_F(Project, DocumentsGoneBehindTheIndexsBackAreNotOfferedFromAFolderOfManyHits)
{
    // Six documents of one folder match: one deleted, one replaced by a link that leads nowhere,
    // one by a link to a document that is there.
    const QString folder = W + QStringLiteral("/Many");
    // The files hold just "x"; the text that matches is put into the index directly, so the hits
    // come from the index and only the check for existence touches the disk.
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("scene%1.txt").arg(i);
        const QString p = folder + u'/' + names.last();
        Dir.write(QStringLiteral("Book/Writings/Many/") + names.last(), "x");
        auto row = Mgrs.Meta.GetCachedFileMetadata(Prj, p, true, true);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(TSearchUtils::SaveFileTextContent(Prj, Ctx, row->ID, p, QStringLiteral("A quiet lantern.")));
    }
    // QFile::link does not replace an existing file, so each document is removed before a link
    // takes its name. What counts is the link's target: scene2 points to nothing and drops out,
    // scene3 points to scene0 and stays.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/scene1.txt")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/scene2.txt")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere.txt"), folder + QStringLiteral("/scene2.txt")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/scene3.txt")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/scene0.txt"), folder + QStringLiteral("/scene3.txt")));
    EXPECT_EQ(Hits(QStringLiteral("lantern")),
              (QStringList{QStringLiteral("scene0.txt"), QStringLiteral("scene3.txt"), QStringLiteral("scene4.txt"),
                           QStringLiteral("scene5.txt")}));
}

// Follows one index through its life: the stamp written with a document, the decision whether to
// read it again, a changed text, and the two ways a row goes away.
TEST_F(Project, FreshnessChangesAndDeletion)
{
    ASSERT_TRUE(IndexAll());
    const QString notes = W + QStringLiteral("/notes.txt");
    TSQLFileFtsInfo info;
    ASSERT_TRUE(Db->Retrieve(IdOf(QStringLiteral("notes.txt")), info));
    // As an example, a file saved at 12:00:00.700 is stamped 12:00:01: the added second makes
    // 12:00:01.700 and the fraction is cut. Without it the stamp would be 12:00:00, earlier than
    // the file, which would look changed.
    const QDateTime fileTime = QzFileUtils::GetFileModificationTimeUtc(notes, true);
    // Stored to the second, which the added second covers.
    EXPECT_EQ(info.DocContentLastSaveTimeUtc.toSecsSinceEpoch(), fileTime.addMSecs(1000).toSecsSinceEpoch());
    EXPECT_EQ(info.LastSaveFileSize, QFileInfo(notes).size());
    EXPECT_EQ(info.FileName, QStringLiteral("notes.txt"));
    EXPECT_EQ(info.RelPath, QStringLiteral("Writings/notes.txt"));

    // Unchanged: nothing to read, unless it is the first time.
    EXPECT_TRUE(TSearchUtils::DetectWhichKindsFTSDataShouldBeIndexed(notes, fileTime, info, *Cache, false).IsEmpty());
    // The last argument marks a first run, where the text is due although time and size agree with
    // the stamp.
    EXPECT_EQ(TSearchUtils::DetectWhichKindsFTSDataShouldBeIndexed(notes, fileTime, info, *Cache, true),
              TIndexDataTypes{TIndexDataType::idtDocContent});
    // Pictures are never read.
    TSQLFileFtsInfo pic;
    // An empty stamp and a first run are the strongest grounds for reading, and a picture still
    // yields nothing to index.
    EXPECT_TRUE(
        TSearchUtils::DetectWhichKindsFTSDataShouldBeIndexed(W + QStringLiteral("/a.png"), fileTime, pic, *Cache, true)
            .IsEmpty());

    // A changed document is read again; only its row changes.
    Dir.write(QStringLiteral("Book/Writings/notes.txt"), "Lighthouse keeper");
    // The rewrite may fall within the second the stamp allows for, but the size also differs: 17
    // bytes now against 26 before.
    ASSERT_TRUE(IndexAll());
    EXPECT_EQ(Hits(QStringLiteral("lighthouse")), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(Hits(QStringLiteral("storm")), QStringList{QStringLiteral("storm.docx")});

    // SaveFileTextContent: unchanged text writes nothing.
    const qint64 stormId = IdOf(QStringLiteral("storm.docx"));
    TSQLDocFTS row;
    ASSERT_TRUE(Db->LoadFtsRecordById(stormId, row));
    // The very text held in the index is handed back, so there is nothing to write and the result
    // is false.
    EXPECT_FALSE(TSearchUtils::SaveFileTextContent(Prj, Ctx, stormId, W + QStringLiteral("/storm.docx"), row.Content));
    EXPECT_TRUE(TSearchUtils::SaveFileTextContent(Prj, Ctx, stormId, W + QStringLiteral("/storm.docx"),
                                                  QStringLiteral("Calm sea")));
    EXPECT_EQ(Hits(QStringLiteral("calm")), QStringList{QStringLiteral("storm.docx")});

    // A removed document leaves the index (and is never offered before that).
    QFile::remove(W + QStringLiteral("/garden.docx"));
    // The index has not been run since the file was removed and still holds its row; the search
    // itself leaves out files that are gone.
    EXPECT_TRUE(Hits(QStringLiteral("roses")).isEmpty());
    ASSERT_TRUE(IndexAll());
    EXPECT_EQ(DocFtsRows(), 2);
    // Removes the row by id although storm.docx is still on disk, unlike the run above, which
    // dropped garden.docx because its file was gone.
    EXPECT_TRUE(TSearchUtils::RemoveDocFromIndex(Prj, Ctx, stormId));
    EXPECT_EQ(DocFtsRows(), 1);
}

// A stamp on a failed read would make later runs take the document for up to date and pass it
// over, even after it was repaired.
TEST_F(Project, AnUnreadableDocumentIsNotStampedAsIndexed)
{
    const QString broken = Dir.write(QStringLiteral("Book/Writings/broken.docx"), "not a package");
    ASSERT_NE(Mgrs.Meta.GetCachedFileMetadata(Prj, broken, true, true), nullptr);
    // One unreadable document does not make the whole run fail.
    ASSERT_TRUE(IndexAll());
    TSQLFileFtsInfo info;
    EXPECT_FALSE(Db->Retrieve(IdOf(QStringLiteral("broken.docx")), info));
    // Once it can be read it is indexed.
    makeDoc(W + QStringLiteral("/fixed.docx"), QStringLiteral("Mended words"));
    QFile::remove(broken);
    // The good document is made under another name and moved into place, so the path that failed
    // before is the one read now. QFile::rename does not overwrite, hence the removal first.
    QFile::rename(W + QStringLiteral("/fixed.docx"), broken);
    ASSERT_TRUE(IndexAll());
    EXPECT_EQ(Hits(QStringLiteral("mended")), QStringList{QStringLiteral("broken.docx")});
}

TEST_F(Project, CancelledRunsWriteNothing)
{
    auto token = std::make_shared<TQzSignal>();
    token->Signal();
    // The token is already signalled at the start: the run reports false and leaves the index
    // empty.
    EXPECT_FALSE(TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(Prj, QString(), Ctx, *Cache, token));
    EXPECT_EQ(DocFtsRows(), 0);
    // Listed files only.
    EXPECT_TRUE(TSearchUtils::IndexSpecifiedFileOrFilesFromProjectFolder(Prj, W + QStringLiteral("/notes.txt\n"), Ctx,
                                                                         *Cache, nullptr));
    // The list ends in a line break. The empty piece after it must not be taken for the whole
    // project, which would give 3 rows.
    EXPECT_EQ(DocFtsRows(), 1);
}

// The index is not run again after the first time, so the new names and folders in the hits must
// come from the metadata rows, found by an id that stays the same.
TEST_F(Project, HitsFollowRenamedAndMovedDocuments)
{
    ASSERT_TRUE(IndexAll());
    const QString old = W + QStringLiteral("/storm.docx");
    const QString renamed = W + QStringLiteral("/tempest.docx");
    QFile::rename(old, renamed);
    // The file is renamed on disk first and its metadata row after it, and the move below keeps
    // the same order.
    ASSERT_NE(Mgrs.Meta.RenameFileMetadataInSameFolder(Prj, old, renamed, true, false), nullptr);
    EXPECT_EQ(Hits(QStringLiteral("harbour")), QStringList{QStringLiteral("tempest.docx")});

    QDir().mkpath(W + QStringLiteral("/Part"));
    const QString moved = W + QStringLiteral("/Part/tempest.docx");
    QFile::rename(renamed, moved);
    const auto row = Mgrs.Meta.MoveFileMetadataAcrossFolder(Prj, renamed, moved);
    ASSERT_NE(row, nullptr);
    // Compares pointers: the lookup by id must return the very row that the move returned, not a
    // second copy.
    EXPECT_EQ(Mgrs.Meta.GetCachedFileMetaById(Prj, row->ID), row);
    EXPECT_EQ(Hits(QStringLiteral("harbour")), QStringList{QStringLiteral("tempest.docx")});

    // A new document under the old name does not take the old id's place.
    makeDoc(old, QStringLiteral("A new storm document"));
    const auto fresh = Mgrs.Meta.GetCachedFileMetadata(Prj, old, true, true);
    ASSERT_NE(fresh, nullptr);
    // The id belongs to the moved document, so the newcomer at the old path gets its own and the
    // lookup by the old id still leads to the moved one.
    EXPECT_NE(fresh->ID, row->ID);
    EXPECT_EQ(Mgrs.Meta.GetCachedFileMetaById(Prj, row->ID), row);
}

TEST_F(Project, IndexingRunsOnAWorker)
{
    // -1 stands for not finished yet. Both values are atomic because the callback writes them on
    // another thread while this one polls.
    std::atomic<int> result{-1};
    std::atomic<bool> onWorker{false};
    const auto caller = std::this_thread::get_id();
    auto item = TSearchUtils::QueueIndexing(Mgrs.Pool, Prj, QString(), Ctx, *Cache, [&](bool ok) {
        // Set before result, which is what the wait below looks at; once result is there, onWorker
        // is sure to hold its final value.
        onWorker = std::this_thread::get_id() != caller;
        result = ok ? 1 : 0;
    });
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return result.load() >= 0; }, 60000));
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(onWorker.load());
    EXPECT_EQ(DocFtsRows(), 3);
}
