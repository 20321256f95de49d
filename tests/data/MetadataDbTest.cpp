#include "DataTestUtils.h"
#include "data/MetadataDb.h"
#include "data/QzRecordCodecs.h"
#include "data/ReadingWrites.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace DataTest;

namespace {
std::unique_ptr<TMetadataDb> OpenMetaDb(const QString& folder)
{
    auto db = std::make_unique<TMetadataDb>();
    db->Open(folder + QStringLiteral("/file.metad"));
    return db;
}
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
} // namespace

TEST(TMetadataDb, WritesTheTableAsTheFixtureHasIt)
{
    QuireTest::TempDir dir;
    {
        auto db = OpenMetaDb(dir.path());
        EXPECT_EQ(db->GetDefaultDbFileName(), QStringLiteral("file.metad"));
        EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA cache_size")).toInt(), 16);
    }
    const QString fixture = FixtureText(QStringLiteral("file-metad.sql"));
    const int from = fixture.indexOf(QStringLiteral("CREATE TABLE"));
    const QString ddl = fixture.mid(from, fixture.indexOf(QStringLiteral(");"), from) + 1 - from);
    EXPECT_EQ(QueryRaw(dir.file(QStringLiteral("file.metad")),
                       QStringLiteral("SELECT sql FROM sqlite_master WHERE name='FileMeta'"))
                  .value(0)
                  .toString(),
              ddl);
    EXPECT_EQ(TSQLFileMeta::RecordDef().Fields.size(), 44u);
    EXPECT_EQ(
        QueryRaw(
            dir.file(QStringLiteral("file.metad")),
            QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN ('IndexFileMetaRecordModTime','IndexFileMetaFileNameAsKey')"))
            .value(0)
            .toInt(),
        2);
}

TEST(TMetadataDb, ReadsAFixtureRowByItsExactNameTakingTheHighestId)
{
    QuireTest::TempDir dir;
    ExecRaw(dir.file(QStringLiteral("file.metad")), FixtureText(QStringLiteral("file-metad.sql")));
    auto db = OpenMetaDb(dir.path());
    TSQLFileMeta m;
    // Another letter case is another file's name: no row while that file is not there.
    EXPECT_FALSE(db->LoadFileMetadataByFileName(QStringLiteral("CHAPTER one.DOCX"), m));
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Chapter One.docx"), m));
    EXPECT_EQ(m.ID, 9);
    EXPECT_EQ(m.FileName, QStringLiteral("Chapter One.docx"));
    EXPECT_EQ(m.Notes, QStringLiteral("Ünïcode notes"));
    EXPECT_FALSE(m.IncludedInPublishing);
    EXPECT_EQ(m.DisplayOrder, 3);
    EXPECT_EQ(m.TagIdList, (QStringList{QStringLiteral("12"), QStringLiteral("40")}));
    EXPECT_EQ(m.TagNameList, (QStringList{QStringLiteral("Draft"), QStringLiteral("Blue")}));
    EXPECT_TRUE(m.IsStarred);
    EXPECT_EQ(m.DueDateUtc, Utc(2024, 12, 24));
    EXPECT_EQ(m.BreakTypeToInsertBefore, TDocBreakType::dbtSectioinBreakContinuous);
    EXPECT_EQ(m.TextPropsModTimeUtc, Utc(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(m.StatusId, 2);
    EXPECT_EQ(m.LabelId, 3);
    EXPECT_EQ(m.CardBkImgName, QStringLiteral("paper.png"));
    EXPECT_EQ(m.FileCreatedTimeUtc.time(), QTime(8, 30));
    EXPECT_FALSE(m.GenerateToc);
    EXPECT_EQ(m.TargetPageCount, 10);
    EXPECT_EQ(m.GetRecordModTime_Utc(), Utc(2023, 4, 5, 6, 7, 8));

    // Written back unchanged, the row's stored text is the same.
    const QString before =
        db->QueryValue(
              QStringLiteral("SELECT TagIdList||TagNameList||DueDateUtc||FileCreatedTimeUtc FROM FileMeta WHERE ID=9"))
            .toString();
    ASSERT_TRUE(db->UpdateSingleRecord(m));
    EXPECT_EQ(
        db->QueryValue(
              QStringLiteral("SELECT TagIdList||TagNameList||DueDateUtc||FileCreatedTimeUtc FROM FileMeta WHERE ID=9"))
            .toString(),
        before);

    // The fixture's older row of the name (id 5) was made one with the newest.
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta")).toInt(), 1);

    // Deleting by name removes the row of that exact name only.
    EXPECT_FALSE(db->DeleteFileMetadataByFileNameOnly(QStringLiteral("chapter ONE.docx")));
    EXPECT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Chapter One.docx"), m));
    EXPECT_TRUE(db->DeleteFileMetadataByFileNameOnly(QStringLiteral("Chapter One.docx")));
    EXPECT_FALSE(db->LoadFileMetadataByFileName(QStringLiteral("Chapter One.docx"), m));
    EXPECT_FALSE(db->DeleteFileMetadataByFileNameOnly(QStringLiteral("Chapter One.docx")));
}

TEST(TMetadataDb, NamesThatDifferOnlyInCaseAreTwoDocumentsWithTwoRows)
{
    QuireTest::TempDir dir;
    auto db = OpenMetaDb(dir.path());
    const QString upper = QStringLiteral("Storm Notes.docx"), lower = QStringLiteral("storm notes.docx");
    dir.write(upper, "x");
    TSQLFileMeta a, b;
    ASSERT_TRUE(db->LoadFileMetadataByFileName(upper, a, QString(), true));
    a.StatusId = 4;
    ASSERT_TRUE(db->UpdateSingleRecord(a, QStringLiteral("StatusId")));

    // The twin made outside the program gets a row of its own; the first keeps its.
    dir.write(lower, "y");
    ASSERT_TRUE(db->LoadFileMetadataByFileName(lower, b, QString(), true));
    EXPECT_NE(b.ID, a.ID);
    EXPECT_EQ(b.FileName, lower);
    EXPECT_EQ(b.FileNameAsKey, QStringLiteral("storm notes.docx")) << "the key keeps the file format";
    EXPECT_EQ(b.StatusId, 0);
    TSQLFileMeta again;
    ASSERT_TRUE(db->LoadFileMetadataByFileName(upper, again));
    EXPECT_EQ(again.ID, a.ID);
    EXPECT_EQ(again.StatusId, 4);
    auto all = db->LoadAllFileMetadataByName();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(upper)->ID, a.ID);
    EXPECT_EQ(all.at(lower)->ID, b.ID);

    // One twin deleted (in the shell, then its rows): the other keeps its row.
    ASSERT_TRUE(QFile::remove(dir.file(lower)));
    EXPECT_TRUE(db->DeleteFileMetadataByFileNameOnly(lower, true));
    db->WaitForQueuedWrites();
    ASSERT_TRUE(db->LoadFileMetadataByFileName(upper, again));
    EXPECT_EQ(again.StatusId, 4);
    EXPECT_FALSE(db->LoadFileMetadataByFileName(lower, again));

    // Renamed in case only while the program did not watch: the lone file takes the row, and the
    // row takes its exact name.
    ASSERT_TRUE(QFile::rename(dir.file(upper), dir.file(QStringLiteral("STORM NOTES.docx"))));
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("STORM NOTES.docx"), again));
    EXPECT_EQ(again.ID, a.ID);
    EXPECT_EQ(again.StatusId, 4);
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT FileName FROM FileMeta WHERE ID=?"), {a.ID}).toString(),
              QStringLiteral("STORM NOTES.docx"));
}

TEST(TMetadataDb, RowsOfOneNameLeftByCaselessLookupsAreMadeOne)
{
    QuireTest::TempDir dir;
    dir.write(QStringLiteral("Plan.docx"), "x");
    dir.write(QStringLiteral("Other.docx"), "y");
    qint64 newest = 0;
    {
        auto db = OpenMetaDb(dir.path());
        // Three rows of one name, as each open of the project added one: what the writer set went
        // into whichever row was read then.
        const auto add = [&](const std::function<void(TSQLFileMeta&)>& set) {
            TSQLFileMeta r;
            r.FileName = QStringLiteral("Plan.docx");
            r.FileNameAsKey = QStringLiteral("plan.docx");
            set(r);
            return db->AddSingleRecordToDb(r);
        };
        add([](TSQLFileMeta& r) {
            r.StatusId = 3;
            r.Notes = QStringLiteral("oldest notes");
        });
        add([](TSQLFileMeta& r) {
            r.PageDescription = QStringLiteral("typed synopsis");
            r.IncludedInPublishing = false;
            r.Notes = QStringLiteral("newer notes");
        });
        newest = add([](TSQLFileMeta& r) { r.LabelId = 7; });
        TSQLFileMeta other;
        ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Other.docx"), other, QString(), true));
    }
    for (bool bulk : {true, false}) {
        QuireTest::TempDir copy;
        ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("file.metad")), copy.file(QStringLiteral("file.metad"))));
        copy.write(QStringLiteral("Plan.docx"), "x");
        auto db = OpenMetaDb(copy.path());
        TSQLFileMeta m;
        if (bulk) {
            auto all = db->LoadAllFileMetadataByName();
            ASSERT_EQ(all.size(), 2u);
            m.AssignPublishedPropsFrom(*all.at(QStringLiteral("Plan.docx")));
            m.ID = all.at(QStringLiteral("Plan.docx"))->ID;
        } else {
            ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Plan.docx"), m));
        }
        EXPECT_EQ(m.ID, newest) << bulk;
        EXPECT_EQ(m.LabelId, 7) << bulk;
        EXPECT_EQ(m.StatusId, 3) << bulk;
        EXPECT_EQ(m.PageDescription, QStringLiteral("typed synopsis")) << bulk;
        EXPECT_FALSE(m.IncludedInPublishing) << bulk;
        EXPECT_EQ(m.Notes, QStringLiteral("newer notes")) << "the newer of the older rows wins" << bulk;
        EXPECT_EQ(
            db->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta WHERE FileNameAsKey='plan.docx'")).toInt(), 1)
            << bulk;
        TSQLFileMeta stored;
        ASSERT_TRUE(db->Retrieve(newest, stored));
        EXPECT_EQ(stored.StatusId, 3) << "written, not only read" << bulk;
    }
}

TEST(TMetadataDb, MissingRowsResetOrAreCreatedWithFileTimes)
{
    QuireTest::TempDir dir;
    const QString file = dir.write(QStringLiteral("Notes.txt"), "x");
    auto db = OpenMetaDb(dir.path());
    TSQLFileMeta m;
    m.StatusId = 5;
    m.TagNameList = QStringList{QStringLiteral("stale")};
    m.DisplayOrder = 4;
    EXPECT_FALSE(db->LoadFileMetadataByFileName(QStringLiteral("none.docx"), m));
    EXPECT_EQ(m.ID, 0);
    EXPECT_TRUE(m.IncludedInPublishing);
    EXPECT_EQ(m.DisplayOrder, -1);
    EXPECT_EQ(m.StatusId, 0); // every column is reset
    EXPECT_TRUE(m.TagNameList.isEmpty());

    ASSERT_TRUE(db->LoadFileMetadataByFullPath(file, m, QString(), true));
    EXPECT_GT(m.ID, 0);
    EXPECT_EQ(m.FileName, QStringLiteral("Notes.txt"));
    EXPECT_EQ(m.FileNameAsKey, QStringLiteral("notes.txt"));
    EXPECT_TRUE(m.GenerateToc);
    EXPECT_TRUE(m.FileModTimeUtc.isValid());
    EXPECT_LE(m.FileModTimeUtc, QDateTime::currentDateTimeUtc());
    TSQLFileMeta back;
    EXPECT_FALSE(db->LoadFileMetadataByFileName(QStringLiteral("notes.TXT"), back)) << "another file's name";
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Notes.txt"), back));
    EXPECT_EQ(back.ID, m.ID);
    EXPECT_EQ(back.FileModTimeUtc, m.FileModTimeUtc);

    TSQLFileMeta ghost;
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Not There.docx"), ghost, QString(), true));
    EXPECT_FALSE(ghost.FileModTimeUtc.isValid());
}

// A reading of a document stores its counts always, and the synopsis it took from the document's
// text only over none (blanks and control characters count as none) or another automatic one: the
// row it read from may be older than the one stored.
TEST(TMetadataDb, AReadingsSynopsisGoesOnlyWhereTheStoredRowHasNoneOrAnAutomaticOne)
{
    struct TCase
    {
        const char* Stored;
        bool StoredAuto;
        bool Replaced;
    } cases[] = {
        {"Typed by the writer", false, false},
        {"Older opening words", true, true},
        {"", false, true},
        {" \t\r\n", false, true},
    };
    QuireTest::TempDir dir;
    auto db = OpenMetaDb(dir.path());
    TReadingWrites writes;
    std::vector<std::pair<qint64, int>> rows; // id, the synopsis' number in the writes
    for (const TCase& c : cases) {
        TSQLFileMeta m;
        const QString name = QStringLiteral("%1.docx").arg(rows.size());
        ASSERT_TRUE(db->LoadFileMetadataByFileName(name, m, QString(), true));
        m.PageDescription = QString::fromLatin1(c.Stored);
        m.SynopsisWasAutoExtracted = c.StoredAuto;
        ASSERT_TRUE(db->UpdateSingleRecord(m, QStringLiteral("PageDescription,SynopsisWasAutoExtracted")));
        // The reading's copy: the row as it was before the stored synopsis.
        m.PageDescription = QStringLiteral("The opening words");
        m.SynopsisWasAutoExtracted = true;
        m.WordCount = 7;
        rows.emplace_back(m.ID, writes.Add(m, QStringLiteral("WordCount,PageDescription,SynopsisWasAutoExtracted")));
    }
    ASSERT_TRUE(writes.Send(*db));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TCase& c = cases[i];
        TSQLFileMeta back;
        ASSERT_TRUE(db->Retrieve(rows[i].first, back));
        EXPECT_EQ(back.WordCount, 7) << c.Stored;
        EXPECT_EQ(writes.SynopsisStored(rows[i].second), c.Replaced) << c.Stored;
        EXPECT_EQ(back.PageDescription,
                  c.Replaced ? QStringLiteral("The opening words") : QString::fromLatin1(c.Stored));
        EXPECT_EQ(back.SynopsisWasAutoExtracted, c.Replaced || c.StoredAuto) << c.Stored;
    }
    // One row alone, as the office's save has it read.
    TSQLFileMeta typed;
    ASSERT_TRUE(db->Retrieve(rows[0].first, typed));
    typed.PageDescription = QStringLiteral("Other opening words");
    typed.SynopsisWasAutoExtracted = true;
    typed.WordCount = 9;
    ASSERT_TRUE(TReadingWrites::Save(*db, typed, QStringLiteral("WordCount, PageDescription, SynopsisWasAutoExtracted"),
                                     false));
    TSQLFileMeta back;
    ASSERT_TRUE(db->Retrieve(rows[0].first, back));
    EXPECT_EQ(back.WordCount, 9);
    EXPECT_EQ(back.PageDescription, QStringLiteral("Typed by the writer"));
    EXPECT_FALSE(back.SynopsisWasAutoExtracted);
}

TEST(TMetadataDb, DeeplyNestedJsonInARowLoadsWithoutThatColumn)
{
    // A file.metad that came with a project from elsewhere: its tag columns are nested 100,000 deep.
    QuireTest::TempDir dir;
    const QString file = dir.file(QStringLiteral("file.metad"));
    ExecRaw(file, FixtureText(QStringLiteral("file-metad.sql")));
    const QString deep = QStringLiteral("[") + QString(100000, u'[') + QString(100000, u']') + QStringLiteral("]");
    ExecRaw(file, QStringLiteral("UPDATE FileMeta SET TagIdList='%1', TagNameList='%1' WHERE ID=9").arg(deep));
    auto db = OpenMetaDb(dir.path());
    TSQLFileMeta m;
    ASSERT_TRUE(db->LoadFileMetadataByFileName(QStringLiteral("Chapter One.docx"), m));
    EXPECT_TRUE(m.TagIdList.isEmpty());
    EXPECT_TRUE(m.TagNameList.isEmpty());
    EXPECT_EQ(m.Notes, QStringLiteral("Ünïcode notes"));
    EXPECT_EQ(m.StatusId, 2);
}

TEST(TSQLFileMeta, TagListsStayInStep)
{
    TSQLFileMeta m;
    EXPECT_TRUE(m.TryAddTag(12, QStringLiteral("Draft")));
    EXPECT_TRUE(m.TryAddTag(40, QStringLiteral("Blue")));
    EXPECT_TRUE(m.TryAddTag(7, QStringLiteral("Red")));
    EXPECT_FALSE(m.TryAddTag(40, QStringLiteral("Other")));
    EXPECT_TRUE(m.ContainsTagId(7));
    EXPECT_TRUE(m.TryRemoveTag(40));
    EXPECT_FALSE(m.TryRemoveTag(40));
    EXPECT_EQ(m.TagIdList, (QStringList{QStringLiteral("12"), QStringLiteral("7")}));
    EXPECT_EQ(m.TagNameList, (QStringList{QStringLiteral("Draft"), QStringLiteral("Red")}));
    EXPECT_EQ(ToJsonText(m.TagIdList), QStringLiteral("[\"12\",\"7\"]"));
    m.StatusId = 3;
    EXPECT_TRUE(m.HasStatus());
    EXPECT_FALSE(m.HasLabel());
}

TEST(TFileMetadataMap, AddRefusesAKeyAlreadyThere)
{
    TFileMetadataMap map;
    auto row = std::make_shared<TSQLFileMeta>();
    map.Add(QStringLiteral("/p/a.docx"), row);
    TSQLFileMeta* found = nullptr;
    EXPECT_TRUE(map.TryGetValue(QStringLiteral("/p/a.docx"), found));
    EXPECT_EQ(found, row.get());
    EXPECT_THROW(map.Add(QStringLiteral("/p/a.docx"), std::make_shared<TSQLFileMeta>()), EQzRecordError);
    EXPECT_EQ(map.value(QStringLiteral("/p/a.docx")), row); // the first row stays
    EXPECT_FALSE(map.TryGetValue(QStringLiteral("/p/b.docx"), found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(map.ContainsKey(QStringLiteral("/P/A.DOCX"))); // keys compare exactly
}

TEST(TMetadataDb, QueuedWritesGiveTheirPageCacheBack)
{
    // A folder's file keeps a small page cache (a project holds thousands open): a burst of queued
    // writes may enlarge it while it runs, and it is as small as before once they are stored.
    QuireTest::TempDir dir;
    auto db = OpenMetaDb(dir.path());
    std::vector<std::function<void()>> wakeUps; // a worker that has not come round yet
    db->SetWorkPoster([&](std::function<void()> fn) { wakeUps.push_back(std::move(fn)); });
    for (int i = 0; i < 300; ++i) {
        TSQLFileMeta row;
        row.FileName = QStringLiteral("doc %1.docx").arg(i);
        row.FileNameAsKey = row.FileName;
        row.Notes = QString(200, QLatin1Char('n'));
        db->AddSingleRecordToDb(row, true);
    }
    db->WaitForQueuedWrites();
    EXPECT_EQ(db->QueryValue(QStringLiteral("SELECT count(*) FROM FileMeta")).toInt(), 300);
    EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA cache_size")).toInt(), 16);
    for (auto& fn : wakeUps)
        fn(); // nothing left for them
    EXPECT_EQ(db->QueryValue(QStringLiteral("PRAGMA cache_size")).toInt(), 16);
}

namespace {
/// The rows of two reads of the same file, field by field.
void ExpectSameRows(const std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>>& a,
                    const std::unordered_map<QString, std::unique_ptr<TSQLFileMeta>>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, row] : a) {
        SCOPED_TRACE(name.toStdString());
        const auto other = b.find(name);
        ASSERT_NE(other, b.end());
        EXPECT_EQ(row->ID, other->second->ID);
        for (const TFieldDef& f : TSQLFileMeta::RecordDef().Fields)
            EXPECT_EQ(f.Get(*row), f.Get(*other->second)) << f.Name.toStdString();
    }
}
} // namespace

TEST(TMetadataDb, AFileReadOnceGivesTheRowsOpenGivesAndIsWrittenAsAnyOther)
{
    // The kinds of file a project's folders hold: one of this build, one of another build (its
    // caseless indexes rebuilt, two rows of one name made one), one in write-ahead log mode, one whose
    // table lacks columns. Read once, each gives the rows Open gives, and a write after the read is
    // stored with the file's own settings (synced EXTRA, a rollback journal) and leaves no journal.
    struct TCase
    {
        const char* Name;
        std::function<void(const QString& file)> Make;
    };
    const auto ofThisBuild = [](const QString& file) {
        TMetadataDb db;
        db.Open(file);
        for (const char* name : {"a.docx", "b.docx"}) {
            TSQLFileMeta row;
            row.FileName = QString::fromLatin1(name);
            row.FileNameAsKey = row.FileName;
            row.Notes = QStringLiteral("notes of ") + row.FileName;
            row.DisplayOrder = 3;
            ASSERT_GT(db.AddSingleRecordToDb(row), 0);
        }
    };
    const TCase cases[] = {
        {"this build", ofThisBuild},
        {"another build", [](const QString& file) { ExecRaw(file, FixtureText(QStringLiteral("file-metad.sql"))); }},
        {"write-ahead log",
         [&](const QString& file) {
             ofThisBuild(file);
             ExecRaw(file, QStringLiteral("PRAGMA journal_mode=WAL;"));
         }},
        {"older table",
         [](const QString& file) {
             ExecRaw(file,
                     QStringLiteral("CREATE TABLE FileMeta(ID INTEGER PRIMARY KEY, FileName TEXT, FileNameAsKey TEXT);"
                                    "INSERT INTO FileMeta VALUES (7, 'Doc.docx', 'doc.docx');"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QuireTest::TempDir dir;
        const QString opened = dir.file(QStringLiteral("opened/file.metad"));
        const QString readOnce = dir.file(QStringLiteral("once/file.metad"));
        QDir().mkpath(dir.file(QStringLiteral("opened")));
        QDir().mkpath(dir.file(QStringLiteral("once")));
        c.Make(opened);
        ASSERT_TRUE(QFile::copy(opened, readOnce));
        TMetadataDb plain;
        plain.Open(opened);
        const auto expected = plain.LoadAllFileMetadataByName();
        plain.Shutdown();
        ASSERT_FALSE(expected.empty());

        TMetadataDb db;
        db.OpenToReadOnce(readOnce);
        ExpectSameRows(db.LoadAllFileMetadataByName(), expected);
        TSQLFileMeta added;
        added.FileName = QStringLiteral("new.docx");
        added.FileNameAsKey = added.FileName;
        EXPECT_GT(db.AddSingleRecordToDb(added), 0);
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA synchronous")).toInt(), 3); // EXTRA
        EXPECT_EQ(db.QueryValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        db.Shutdown();
        EXPECT_EQ(QueryRaw(readOnce, QStringLiteral("SELECT count(*) FROM FileMeta")).value(0).toInt(),
                  int(expected.size()) + 1);
        EXPECT_EQ(QueryRaw(readOnce, QStringLiteral("PRAGMA application_id")).value(0).toInt(),
                  QzRecordCodecs::CollationBuildTag);
        EXPECT_FALSE(QFileInfo::exists(readOnce + QStringLiteral("-journal")));
        EXPECT_FALSE(QFileInfo::exists(readOnce + QStringLiteral("-wal")));
    }
}

TEST(TMetadataDb, AColumnStoredAsAnotherTypeIsReadAsTheRowsValuesAreRead)
{
    // A table made by another program, its columns without declared types, so that each value keeps
    // the type it was written with: a name as a number, counts as text and as a real, a flag as bytes,
    // a date as a number, NULLs. Read with the whole folder, the row is what its values read one by
    // one make of it.
    QuireTest::TempDir dir;
    ExecRaw(dir.file(QStringLiteral("file.metad")),
            QStringLiteral("CREATE TABLE FileMeta(ID INTEGER PRIMARY KEY, FileName, FileNameAsKey, DisplayOrder, "
                           "WordCount, IsStarred, DueDateUtc, Notes, TagIdList, StatusId);"
                           "INSERT INTO FileMeta VALUES (7, 123, '123', '5', 2.5, X'31', 42, NULL, NULL, 'x');"));
    auto db = OpenMetaDb(dir.path());
    const auto all = db->LoadAllFileMetadataByName();
    ASSERT_EQ(all.count(QStringLiteral("123")), 1u);
    const TSQLFileMeta& whole = *all.at(QStringLiteral("123"));
    TSQLFileMeta one;
    ASSERT_TRUE(db->Retrieve(7, one));
    EXPECT_EQ(whole.ID, 7);
    EXPECT_EQ(whole.DisplayOrder, 5);
    for (const TFieldDef& f : TSQLFileMeta::RecordDef().Fields)
        EXPECT_EQ(f.Get(whole), f.Get(one)) << f.Name.toStdString();
}
