/*
 * Drives the metadata database manager against real folders and SQLite files in a temporary
 * project, then checks the result in the manager's cache and, through connections of its own, in
 * each folder's file.metad. A document's row lives in the database of the folder that holds it,
 * and a folder's row in that of its parent, so a path leads to a cache key, then to a folder's
 * database, then to a row object shared with the caller. The cases cover that key rule, unique ids
 * across folders, saves queued on a thread pool, renames and moves, reading many folders at once
 * and the limit on open databases. Where a pool is used it is declared before the manager, so that
 * the manager is destroyed first and can still finish its queued writes.
 */
#include "DataTestHost.h"
#include "DataTestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FolderMgr.h"
#include "foundation/QzAppHost.h"
#include "foundation/QzThreadPool.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace DataTest;

namespace {

// A project: Writings/{Default.docx, Ch1/{Default.docx, a.docx}, Ch10/x.docx}, Research/.
struct TProject
{
    // Declared ahead of the managers in the tests, the project is destroyed after them, so the
    // folder tree outlives the databases a manager has open in it.
    QuireTest::TempDir Dir;
    QString Prj;
    // Writings is the site root: its default document keeps a row of its own, while a default
    // document in a folder further down, or in Research, shares the row of its folder.
    QString W;
    TProject()
    {
        // The folder names are chosen with care. Ch10 begins with the text of Ch1, so code that
        // compares paths as bare text, without stopping at a delimiter, would take Ch10 for a part
        // of Ch1 and fail the subtree tests.
        Prj = Dir.path() + QStringLiteral("/Book");
        W = Prj + QStringLiteral("/Writings");
        Dir.write(QStringLiteral("Book/Writings/Default.docx"), "home");
        Dir.write(QStringLiteral("Book/Writings/Ch1/Default.docx"), "ch1");
        Dir.write(QStringLiteral("Book/Writings/Ch1/a.docx"), "a");
        Dir.write(QStringLiteral("Book/Writings/Ch10/x.docx"), "x");
        // Research holds no document, so it has to be made by itself; the tests use it as a folder
        // without a database.
        QDir().mkpath(Prj + QStringLiteral("/Research"));
    }
};

} // namespace

// The key is worked out from the text of the path alone: nothing under /p exists on disk. Case is
// ignored when a default document or the site root is recognised, whether or not the key is to be
// lowered.
TEST(TMetadataDbMgr, CacheKeyRule)
{
    const QString prj = QStringLiteral("/p/Book");
    struct Case
    {
        const char* path;
        bool lower;
        const char* key;
    };
    // The flag changes the spelling of the key, not which rule applies. DEFAULT.DOCX in Ch1 with
    // the flag off is still cut to its folder, and the key keeps the capitals of
    // /p/Book/Writings/Ch1. In the same way the lower-case writings/default.docx is still known as
    // the site's home page and stays whole.
    const Case cases[] = {
        {"/p/Book/Writings/Ch1", true, "/p/book/writings/ch1"},
        {"/p/Book/Writings/Ch1/", true, "/p/book/writings/ch1"},
        {"/p/Book/Writings/Ch1/Default.docx", true, "/p/book/writings/ch1"},
        {"/p/Book/Writings/Ch1/DEFAULT.DOCX", false, "/p/Book/Writings/Ch1"},
        {"/p/Book/Writings/Default.docx", true, "/p/book/writings/default.docx"},
        {"/p/Book/writings/default.docx", false, "/p/Book/writings/default.docx"},
        {"/p/Book/Writings/Ch1/a.docx", false, "/p/Book/Writings/Ch1/a.docx"},
        {"/p/Book/Research/Default.docx", true, "/p/book/research"},
        // A backslash is part of a name, not a delimiter.
        {"/p/Book/Research\\Default.docx", false, "/p/Book/Research\\Default.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMetadataDbMgr::CalcMetadataCacheKey(QString::fromUtf8(c.path), prj, c.lower),
                  QString::fromUtf8(c.key))
            << c.path;
    // Without a project folder every default document maps to its folder.
    EXPECT_EQ(TMetadataDbMgr::CalcMetadataCacheKey(QStringLiteral("/p/Book/Writings/Default.docx"), QString(), true),
              QStringLiteral("/p/book/writings"));
    // A project folder given with its delimiter, the root folder as the project, a document in the root.
    EXPECT_EQ(TMetadataDbMgr::CalcMetadataCacheKey(QStringLiteral("/p/Book/Writings/Default.docx"),
                                                   QStringLiteral("/p/Book/"), false),
              QStringLiteral("/p/Book/Writings/Default.docx"));
    // With the root folder as the project, the project path already ends in its delimiter. Adding
    // another one would look for //Writings, miss the site root and wrongly cut this key to
    // /Writings.
    EXPECT_EQ(
        TMetadataDbMgr::CalcMetadataCacheKey(QStringLiteral("/Writings/Default.docx"), QStringLiteral("/"), false),
        QStringLiteral("/Writings/Default.docx"));
    EXPECT_EQ(
        TMetadataDbMgr::CalcMetadataCacheKey(QStringLiteral("/Research/Default.docx"), QStringLiteral("/"), false),
        QStringLiteral("/Research"));
    // The document lies outside the project and is still mapped to its folder. Cutting the name
    // from a path in the root must leave the delimiter, as an empty key would name no folder.
    EXPECT_EQ(TMetadataDbMgr::CalcMetadataCacheKey(QStringLiteral("/Default.docx"), prj, false), QStringLiteral("/"));
}

// One object must come back for the folder, the folder with a trailing delimiter and its default
// document. Two objects for one stored row would let a save through one of them leave the other
// out of date.
TEST(TMetadataDbMgr, FolderAndItsDefaultDocumentShareOneRow)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    // The first flag lets a cache miss go on to the folder's database, and the second lets a row
    // that is not stored there be made. With the first off, a lookup shows what is in the cache
    // and nothing more, which many checks below depend on.
    auto ch1 = mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1"), true, true);
    ASSERT_NE(ch1, nullptr);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1/"), true), ch1);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1/Default.docx"), true), ch1);
    // Another spelling of the folder is another path: not the cached row of this one.
    EXPECT_NE(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/cH1"), true), ch1);
    EXPECT_EQ(ch1->FileName, QStringLiteral("Ch1"));
    EXPECT_EQ(ch1->RTFullPath, p.W + QStringLiteral("/Ch1"));
    // The row lives in the Writings folder's database, under the folder's name.
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/file.metad"), QStringLiteral("SELECT FileNameAsKey FROM FileMeta")),
              QVariantList{QStringLiteral("ch1")});
    // Asking for a folder's row opens the parent's database and must not leave an empty one in the
    // folder itself.
    EXPECT_FALSE(QFileInfo::exists(p.W + QStringLiteral("/Ch1/file.metad")));

    auto home = mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Default.docx"), true, true);
    ASSERT_NE(home, nullptr);
    EXPECT_NE(home, ch1);
    EXPECT_EQ(home->FileNameAsKey, QStringLiteral("default.docx"));

    // Permission to make a row has limits. Without a project folder nothing is returned although
    // a.docx exists, and for a folder that is not on disk neither the folder nor a database is
    // made.
    EXPECT_EQ(mgr.GetCachedFileMetadata(QString(), p.W + QStringLiteral("/Ch1/a.docx"), true, true), nullptr);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.Prj + QStringLiteral("/Nope/b.docx"), true, true), nullptr);
    EXPECT_FALSE(QFileInfo::exists(p.Prj + QStringLiteral("/Nope")));
    // A read that may not make a row must not make the database file either. The three calls after
    // it then have to cope with a missing row: the document counts as published, its time is
    // invalid, and closing a database that was never opened succeeds.
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.Prj + QStringLiteral("/Research/new.docx"), true, false), nullptr);
    EXPECT_FALSE(QFileInfo::exists(p.Prj + QStringLiteral("/Research/file.metad")));
    EXPECT_TRUE(mgr.IsFileIncludedInPublishing(p.Prj, p.Prj + QStringLiteral("/Research/new.docx")));
    EXPECT_FALSE(mgr.GetFileMetadataModTime_Utc(p.Prj, p.Prj + QStringLiteral("/Research/new.docx")).isValid());
    EXPECT_TRUE(mgr.CloseMetadataDb(p.Prj + QStringLiteral("/Research"), false));

    // An id counts as taken as soon as one cached row holds it; no second holder is needed for a
    // true answer.
    EXPECT_TRUE(mgr.MetadataRecordIdDuplicated(ch1->ID));
    EXPECT_EQ(mgr.GetCachedFileMetaById(p.Prj, home->ID), home);
    // The provider is bound to one project folder, so its lookups take just the path. Through it
    // the default document in yet another spelling still ends at the cached row of Ch1.
    TCachedMetaDataProvider provider(p.Prj, &mgr);
    EXPECT_EQ(provider.GetCachedFileMetadata(p.W + QStringLiteral("/Ch1/default.DOCX"), true, false, false), ch1);
}

// Ids must be unique over the whole project, because a cached row can be looked up by id without
// naming its folder. Three folders get the same fixture, so each stores Chapter One.docx under id
// 9. The first one read keeps 9, the second is renumbered, and the third cannot be.
TEST(TMetadataDbMgr, DuplicatedIdIsRenumberedOnlyWhenWritten)
{
    TProject p;
    const QString fixture = FixtureText(QStringLiteral("file-metad.sql"));
    const QString a = p.W + QStringLiteral("/Ch1");
    const QString b = p.W + QStringLiteral("/Ch10");
    const QString c = p.Prj + QStringLiteral("/Research");
    ExecRaw(a + QStringLiteral("/file.metad"), fixture);
    ExecRaw(b + QStringLiteral("/file.metad"), fixture);
    ExecRaw(c + QStringLiteral("/file.metad"), fixture);
    // In Research the re-add cannot be written.
    ExecRaw(
        c + QStringLiteral("/file.metad"),
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON FileMeta BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

    TMetadataDbMgr mgr(nullptr);
    auto first = mgr.GetCachedFileMetadata(p.Prj, a + QStringLiteral("/Chapter One.docx"), true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID, 9);
    auto second = mgr.GetCachedFileMetadata(p.Prj, b + QStringLiteral("/Chapter One.docx"), true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->ID, 9);
    // The new id has to be in the file as well as in the object, or later saves would address a
    // row that is not stored. The highest id is taken, as that is the row a reader of the name
    // would get.
    EXPECT_EQ(
        QueryRaw(b + QStringLiteral("/file.metad"),
                 QStringLiteral("SELECT ID FROM FileMeta WHERE FileNameAsKey='chapter one.docx' ORDER BY ID DESC"))
            .value(0)
            .toLongLong(),
        second->ID);
    // Renumbering must carry the other columns along; the notes are the sample, with letters
    // beyond ASCII.
    EXPECT_EQ(QueryRaw(b + QStringLiteral("/file.metad"),
                       QStringLiteral("SELECT Notes FROM FileMeta WHERE ID=") + QString::number(second->ID))
                  .value(0)
                  .toString(),
              QStringLiteral("Ünïcode notes"));
    // Id 9 still leads to the row that was cached first, so the newcomer did not displace it in
    // the lookup by id.
    EXPECT_EQ(mgr.GetCachedFileMetaById(p.Prj, 9), first);

    auto third = mgr.GetCachedFileMetadata(p.Prj, c + QStringLiteral("/Chapter One.docx"), true);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->ID, 9); // the repair was rolled back: it keeps the id its stored row has
    // One row left under id 9 shows that the removal was undone together with the refused insert.
    // Had the two not shared a transaction, the row would be lost.
    EXPECT_EQ(QueryRaw(c + QStringLiteral("/file.metad"), QStringLiteral("SELECT count(*) FROM FileMeta WHERE ID=9"))
                  .value(0)
                  .toInt(),
              1);
    // The trigger refuses inserts and lets updates through, so this save succeeds exactly because
    // the object still carries the stored id 9. With a fresh id in memory the update would have
    // found no row.
    third->Notes = QStringLiteral("still saved");
    EXPECT_TRUE(mgr.UpdateMetadata(*third, c + QStringLiteral("/Chapter One.docx"), QStringLiteral("Notes"), false));
}

TEST(TMetadataDbMgr, AMoveTakesTheWritesQueuedForItsRowAlong)
{
    // A save still queued for the source folder's database when the row moves to another folder
    // lands before the move, not on a row that is gone.
    TProject p;
    // The list and the host that fills it are declared before the pool and the manager. A write
    // that fails late, while those two are being destroyed, then still has somewhere to report to.
    QStringList failures;
    const QzAppHost::TScopedHost host(std::make_shared<TWriteFailureHost>(
        [&](const QzDataHooks::TAsyncWriteFailure& f) { failures << f.DbFilePath + u' ' + f.Message; }));
    // A single thread makes the order certain: one blocking job is enough to hold back whatever is
    // queued behind it.
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.SetMinRunningThreadCount(1);
    TMetadataDbMgr mgr(&pool);
    const QString a = p.W + QStringLiteral("/Ch1/a.docx");
    auto row = mgr.GetCachedFileMetadata(p.Prj, a, true, true);
    ASSERT_NE(row, nullptr);
    // The write that made the row is finished first, so that the save below is the one still
    // waiting when the move starts.
    mgr.WaitForQueuedWrites();
    // The writer is busy: the save stays queued until after the move has begun.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The job takes a copy of the shared future and sits on the pool's only thread until the
    // promise is set, which happens after the move.
    pool.QueueAnonymousMethod([released] { released.wait(); });
    row->Notes = QStringLiteral("queued");
    // With the last flag on, success means that the save was accepted into the queue, not that it
    // has reached the file.
    ASSERT_TRUE(mgr.UpdateMetadata(*row, a, QStringLiteral("Notes"), true));
    const QString moved = p.W + QStringLiteral("/Ch10/a.docx");
    // The move has to return while the worker is still blocked. It must therefore bring the
    // waiting save in by itself; waiting here for the pool thread would hang the test, since the
    // release comes on the next line.
    ASSERT_EQ(mgr.MoveFileMetadataAcrossFolder(p.Prj, a, moved), row);
    release.set_value();
    mgr.WaitForQueuedWrites();
    pool.WaitUntilIdle(5000);
    // If the save ran after the move, its row would be gone from Ch1 and the failure would show up
    // here. The two queries then confirm that the note arrived in Ch10 and that no row stayed
    // behind in Ch1.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch10/file.metad"),
                       QStringLiteral("SELECT Notes FROM FileMeta WHERE FileNameAsKey='a.docx'")),
              QVariantList{QStringLiteral("queued")});
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch1/file.metad"), QStringLiteral("SELECT count(*) FROM FileMeta"))
                  .value(0)
                  .toInt(),
              0);
}

// One row object is followed through its whole life. Rename and move return the same object under
// a new key, a copy is a new object with a new id, and after a deletion neither the cache nor the
// file knows the path.
TEST(TMetadataDbMgr, RenameMoveCopyAndDelete)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    const QString a = p.W + QStringLiteral("/Ch1/a.docx");
    auto row = mgr.GetCachedFileMetadata(p.Prj, a, true, true);
    ASSERT_NE(row, nullptr);
    // Adding a tag touches two lists, the ids and the names, so the save below has to name both
    // fields besides the notes.
    row->TryAddTag(12, QStringLiteral("Draft"));
    row->Notes = QStringLiteral("n");
    ASSERT_TRUE(mgr.UpdateMetadata(*row, a, QStringLiteral("Notes,TagIdList,TagNameList"), false));

    // Rename and move split the work strictly. A target in another folder is refused here, and the
    // move further down refuses a target in the same folder. A caller has to choose by comparing
    // the two folders first.
    EXPECT_EQ(mgr.RenameFileMetadataInSameFolder(p.Prj, a, p.W + QStringLiteral("/Ch10/b.docx"), true, false), nullptr);
    const QString b = p.W + QStringLiteral("/Ch1/B.docx");
    EXPECT_EQ(mgr.RenameFileMetadataInSameFolder(p.Prj, a, b, true, false), row);
    EXPECT_EQ(row->FileNameAsKey, QStringLiteral("b.docx"));
    // The object is found under the new name and no longer under the old one. The entry was moved
    // to its new key, not added a second time.
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, b, false), row);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, a, false), nullptr);
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch1/file.metad"), QStringLiteral("SELECT FileName FROM FileMeta")),
              QVariantList{QStringLiteral("B.docx")});

    EXPECT_EQ(mgr.MoveFileMetadataAcrossFolder(p.Prj, b, p.W + QStringLiteral("/Ch1/c.docx")), nullptr);
    const QString moved = p.W + QStringLiteral("/Ch10/moved.docx");
    EXPECT_EQ(mgr.MoveFileMetadataAcrossFolder(p.Prj, b, moved), row);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, moved, false), row);
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch1/file.metad"), QStringLiteral("SELECT count(*) FROM FileMeta"))
                  .value(0)
                  .toInt(),
              0);
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch10/file.metad"),
                       QStringLiteral("SELECT Notes FROM FileMeta WHERE FileNameAsKey='moved.docx'")),
              QVariantList{QStringLiteral("n")});

    // Tag names go along with a copy and tag ids do not: the source has tag 12, Draft, and the
    // copy has an empty id list beside the name Draft.
    auto copy = mgr.CopyFileMetadata(p.Prj, moved, p.W + QStringLiteral("/Ch1/Copy.docx"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->ID, row->ID);
    EXPECT_TRUE(copy->TagIdList.isEmpty());
    EXPECT_EQ(copy->TagNameList, QStringList{QStringLiteral("Draft")});
    EXPECT_EQ(copy->FileName, QStringLiteral("Copy.docx"));
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1/Copy.docx"), false), copy);

    EXPECT_TRUE(mgr.DeleteFileMetadataFromDb(p.Prj, moved, false, true));
    // Asked twice on purpose: the first lookup stays in the cache, the second may read the
    // database and would bring back a row that had been dropped from the cache alone.
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, moved, false), nullptr);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, moved, true), nullptr);
}

TEST(TMetadataDbMgr, SubtreeReKeyLeavesTheSiblingWithALongerName)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    auto ch1 = mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1"), true, true);
    auto a = mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1/a.docx"), true, true);
    auto x = mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch10/x.docx"), true, true);
    ASSERT_TRUE(ch1 && a && x);
    // No folder is renamed on disk; this changes cached paths and nothing else. For that reason
    // the lookups that follow keep the database flag off, as there is no Part1 folder to read
    // from.
    mgr.ChangeParentFolderForCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1"), p.W + QStringLiteral("/Part1"));
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Part1"), false), ch1);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Part1/a.docx"), false), a);
    EXPECT_EQ(a->RTFullPath, p.W + QStringLiteral("/Part1/a.docx"));
    // Ch10 has to keep its key. Replacing the text Ch1 wherever a path starts with it would have
    // turned this one into Part10/x.docx.
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch10/x.docx"), false), x);
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1/a.docx"), false), nullptr);
    // The lookup by id must survive the change of path, since the id itself stays the same.
    EXPECT_EQ(mgr.GetCachedFileMetaById(p.Prj, a->ID), a);
}

// The inner block ends the manager while saves may still be queued, and the file is read after
// that. Its destructor has to wait for the queue, or the last counts would be lost.
TEST(TMetadataDbMgr, QueuedSavesLandBeforeTheManagerCloses)
{
    TProject p;
    const QString doc = p.W + QStringLiteral("/Ch1/a.docx");
    {
        TQzThreadPool pool;
        pool.SetMaxThreadCount(1);
        pool.SetMinRunningThreadCount(1);
        TMetadataDbMgr mgr(&pool);
        auto row = mgr.GetCachedFileMetadata(p.Prj, doc, true, true, true);
        ASSERT_NE(row, nullptr);
        EXPECT_GT(row->ID, 0);
        // Twenty saves of one row are queued in turn, and the value that counts is the last, 20.
        // Writes that ran out of order or were dropped would leave a smaller number.
        for (int i = 1; i <= 20; ++i) {
            row->WordCount = i;
            EXPECT_TRUE(mgr.UpdateMetadata(*row, doc, QStringLiteral("WordCount"), true));
        }
        TQzDbList all;
        // Without the last flag the walk lists folders that already have a database file. With it,
        // as done below by the second manager, the missing files are made too, and the count goes
        // from 1 to 5.
        EXPECT_EQ(mgr.LoadAllMetadataDb(p.Prj, all), 1); // only Ch1 has a file so far
    }
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch1/file.metad"), QStringLiteral("SELECT WordCount FROM FileMeta")),
              QVariantList{qint64(20)});

    TMetadataDbMgr again(nullptr);
    TQzDbList list;
    EXPECT_EQ(again.LoadAllMetadataDb(p.Prj, list, {}, true), 5); // Book, Research, Writings, Ch1, Ch10
    int rows = 0;
    // The condition runs against each of the project's databases with 0 bound to its placeholder.
    // Four of the five have no rows, and a.docx with its 20 words is the one match, so the sum is
    // 1.
    again.QueryAllMetadataDbForProject(p.Prj, TSQLFileMeta::RecordDef(),
                                       [&](TQzBaseRecord& r, TQzSQLRestServerDB&, const QString&) {
                                           rows += r.GetRowCount();
                                           return true;
                                       },
                                       QStringLiteral("WordCount > ?"), QString(), {}, {0});
    EXPECT_EQ(rows, 1);
}

TEST(TMetadataDbMgr, ReKeyReplacesOnlyTheLeadingFolder)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    // A folder with the name of its parent exposes a replacement that goes too far.
    // Writings/Ch1/Ch1/Deep.docx must become Writings/Part/Ch1/Deep.docx; changing both parts
    // would give Part/Part. The folder is made on disk first because a lookup does not make one.
    const QString inner = p.W + QStringLiteral("/Ch1/Ch1");
    QDir().mkpath(inner);
    auto deep = mgr.GetCachedFileMetadata(p.Prj, inner + QStringLiteral("/Deep.docx"), true, true);
    ASSERT_NE(deep, nullptr);
    mgr.ChangeParentFolderForCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Ch1"), p.W + QStringLiteral("/Part"));
    // Below the replaced folder the names keep their case.
    EXPECT_EQ(deep->RTFullPath, p.W + QStringLiteral("/Part/Ch1/Deep.docx"));
    EXPECT_EQ(deep->FileName, QStringLiteral("Deep.docx"));
    EXPECT_EQ(mgr.GetCachedFileMetadata(p.Prj, p.W + QStringLiteral("/Part/Ch1/Deep.docx"), false), deep);
}

TEST(TSQLFileMeta, PooledRowsComeBackReset)
{
    auto row = TSQLFileMeta::AllocFromPool();
    row->StatusId = 4;
    row->TryAddTag(1, QStringLiteral("x"));
    // Kept to compare addresses and never followed: the object belongs to the pool once it is
    // returned. Equal addresses prove reuse, and without that the checks for reset fields would
    // pass on any new object.
    TSQLFileMeta* raw = row.get();
    TSQLFileMeta::ReturnToPool(std::move(row));
    auto again = TSQLFileMeta::AllocFromPool();
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->StatusId, 0);
    EXPECT_TRUE(again->TagNameList.isEmpty());
}

TEST(TMetadataDbMgr, BackslashInANameIsNoFolder)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    // A backslash is an ordinary character in a Unix file name. Treated as a delimiter, it would
    // send the row to a folder Ch1/notes that does not exist, under the name draft.docx.
    const QString odd = p.W + QStringLiteral("/Ch1/notes\\draft.docx");
    auto row = mgr.GetCachedFileMetadata(p.Prj, odd, true, true);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FileName, QStringLiteral("notes\\draft.docx"));
    EXPECT_EQ(QueryRaw(p.W + QStringLiteral("/Ch1/file.metad"), QStringLiteral("SELECT FileNameAsKey FROM FileMeta")),
              QVariantList{QStringLiteral("notes\\draft.docx")});
}

// The cache and its callers share ownership. Dropping an entry or closing a database takes it from
// the manager, while objects already handed out stay valid memory until their last holder lets go.
TEST(TMetadataDbMgr, HandedOutRowsOutliveTheirCacheEntries)
{
    TProject p;
    TMetadataDbMgr mgr(nullptr);
    const QString doc = p.W + QStringLiteral("/Ch1/held.docx");
    const auto row = mgr.GetCachedFileMetadata(p.Prj, doc, true, true);
    ASSERT_NE(row, nullptr);
    std::shared_ptr<TMetadataDb> db;
    ASSERT_TRUE(mgr.GetMetadataDbForFile(doc, db, false, false));
    EXPECT_TRUE(mgr.DeleteFileMetadataFromCache(p.Prj, doc));
    mgr.CloseMetadataDb(p.W + QStringLiteral("/Ch1"), false);
    row->WordCount = 7; // still the caller's object
    EXPECT_EQ(row->WordCount, 7);
    // A closed connection must answer with an exception that the holder can catch, not by touching
    // a database handle that has been released.
    EXPECT_THROW(db->QueryValue(QStringLiteral("SELECT 1")), EQzDbError); // closed, not freed
}

namespace {
/// `count` folders below the project, each with a database of its own holding one row, "Doc.docx",
/// whose id is 100 plus the folder's number.
QStringList FoldersWithOneRowEach(const TProject& p, int count)
{
    QStringList folders;
    for (int i = 0; i < count; ++i) {
        const QString f = p.Prj + QStringLiteral("/Many/F%1").arg(i);
        QDir().mkpath(f);
        // The table is made with just three columns, fewer than the record has, so opening such a
        // file through the manager also has to add the missing ones. The fixed ids let a test tell
        // which folder a row came from: folder 7 holds id 107.
        ExecRaw(f + QStringLiteral("/file.metad"),
                QStringLiteral("CREATE TABLE FileMeta(ID INTEGER PRIMARY KEY, FileName TEXT, FileNameAsKey TEXT);"
                               "INSERT INTO FileMeta VALUES (%1, 'Doc.docx', 'doc.docx');")
                    .arg(100 + i));
        folders << f;
    }
    return folders;
}
} // namespace

TEST(TMetadataDbMgr, OpenAndReadFoldersOpensEachOnceAndKeepsGoingPastABadFile)
{
    TProject p;
    // Enough folders for several threads: each gets a database of its own with one row.
    QStringList folders = FoldersWithOneRowEach(p, 40);
    TMetadataDbMgr mgr(nullptr);
    std::shared_ptr<TMetadataDb> open;
    // Folder 3 is opened beforehand to show that the reading takes over a connection the manager
    // already has. A second one would leave two connections to the same file.
    ASSERT_TRUE(mgr.GetMetadataDbInFolder(folders.at(3), open, true));
    const QString bad = p.Prj + QStringLiteral("/Research");
    QFile garbage(bad + QStringLiteral("/file.metad"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x')); // not a database
    garbage.close();
    const QString missing = p.Prj + QStringLiteral("/Nope");
    // These three come after the 40 good folders, so in the results 40 is the file that is no
    // database, 41 the folder that does not exist and 42 the repeat of folder 5.
    folders << bad << missing << folders.at(5); // a folder named twice gets one database

    const auto reads = mgr.OpenAndReadFolders(folders, 4);
    // There is one result for each entry asked for, in the order asked, repeats and failures
    // included, so callers may match them by index.
    ASSERT_EQ(reads.size(), size_t(folders.size()));
    for (int i = 0; i < 40; ++i) {
        const auto& r = reads[size_t(i)];
        ASSERT_NE(r.Db, nullptr) << i;
        EXPECT_FALSE(r.Error) << i;
        ASSERT_TRUE(r.RowsRead) << i;
        ASSERT_EQ(r.Rows.size(), 1u) << i;
        EXPECT_EQ(r.Rows.at(QStringLiteral("Doc.docx"))->ID, 100 + i);
        // Registered: the folder's later lookups get the same connection.
        std::shared_ptr<TMetadataDb> again;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(folders.at(i), again, false));
        EXPECT_EQ(again, r.Db) << i;
    }
    EXPECT_EQ(reads[3].Db, open);
    EXPECT_EQ(reads[42].Db, reads[5].Db);
    // A file that is no database is the folder's own fault: marked unusable, not an error that
    // would stop the whole project.
    EXPECT_FALSE(reads[40].Error);
    EXPECT_TRUE(reads[40].Unusable);
    // No database can mean two things here. The damaged file is marked unusable and remembered by
    // the manager, while the missing folder is neither unusable nor an error and is not made.
    EXPECT_EQ(reads[40].Db, nullptr);
    EXPECT_EQ(mgr.UnusableDbs().size(), 1u);
    EXPECT_EQ(reads[41].Db, nullptr);
    EXPECT_FALSE(reads[41].Error);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(TMetadataDbMgr, AReadingHandsItsFoldersToTheManagerAsTheyAreTakenAndNoneIsLost)
{
    TProject p;
    const QStringList folders = FoldersWithOneRowEach(p, 40);
    TMetadataDbMgr mgr(nullptr);
    {
        // The reading lives in an inner block, so it is destroyed with some folders not yet taken,
        // before the open databases are counted.
        const auto reading = mgr.StartReadingFolders(folders, 4);
        ASSERT_EQ(reading->Count(), 40);
        // A folder taken: it and every folder before it are read and the manager's; none after it
        // is the manager's before it is taken.
        TMetadataDbMgr::TFolderRead& tenth = reading->Take(9);
        ASSERT_TRUE(tenth.RowsRead);
        EXPECT_EQ(tenth.Rows.at(QStringLiteral("Doc.docx"))->ID, 109);
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(mgr.IsDbOpen(folders.at(i))) << i;
        // A reading thread may have got ahead to this folder already. Even so the manager does not
        // count it as open before it is taken, which leaves room for another caller to open it
        // first, as happens next.
        EXPECT_FALSE(mgr.IsDbOpen(folders.at(30)));
        // A folder opened by another caller meanwhile keeps that caller's database; the reading's
        // own is closed and its rows kept.
        std::shared_ptr<TMetadataDb> mine;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(folders.at(30), mine, false));
        TMetadataDbMgr::TFolderRead& thirtyFirst = reading->Take(30);
        EXPECT_EQ(thirtyFirst.Db, mine);
        ASSERT_TRUE(thirtyFirst.RowsRead);
        EXPECT_EQ(thirtyFirst.Rows.at(QStringLiteral("Doc.docx"))->ID, 130);
        for (int i = 10; i < 31; ++i)
            EXPECT_TRUE(mgr.IsDbOpen(folders.at(i))) << i;
    } // dropped with folders never taken: what it opened is the manager's or closed, nothing leaks
    // Folders 0 to 30 were taken, so at least 31 databases are open. How far the threads had got
    // with the last nine depends on timing, hence a range and not an exact number.
    const int open = mgr.OpenDbCount();
    EXPECT_GE(open, 31);
    EXPECT_LE(open, 40);
    // Read again, every folder is there with its row, on the databases the manager holds.
    const auto reads = mgr.OpenAndReadFolders(folders, 4);
    ASSERT_EQ(reads.size(), size_t(folders.size()));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(reads[size_t(i)].RowsRead) << i;
        EXPECT_EQ(reads[size_t(i)].Rows.at(QStringLiteral("Doc.docx"))->ID, 100 + i);
        std::shared_ptr<TMetadataDb> again;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(folders.at(i), again, false));
        EXPECT_EQ(again, reads[size_t(i)].Db) << i;
    }
    // Exactly 40 after reading all folders again: neither the race over folder 30 nor the
    // abandoned reading left a second entry for a folder.
    EXPECT_EQ(mgr.OpenDbCount(), 40);
}

TEST(TMetadataDbMgr, SendBatchMakingDbMakesTheFileWithItsRowsOrSendsToTheFileThere)
{
    // A folder without a file: made with its rows in one commit (the header's change counter) and
    // kept open; a folder whose file is there (closed): its rows added to it; a damaged file: no
    // rows, nothing written, remembered as unusable; a folder that is not there: nothing made.
    TProject p;
    const QString made = p.W + QStringLiteral("/Ch1");
    const QString there = p.W + QStringLiteral("/Ch10");
    const QString damaged = p.Prj + QStringLiteral("/Research");
    TMetadataDbMgr mgr(nullptr);
    {
        // Opened once to make the file, then closed, so that the batch later meets a file that
        // exists but has no open connection.
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(there, db, true));
        ASSERT_TRUE(mgr.CloseMetadataDb(there, false));
    }
    QFile garbage(damaged + QStringLiteral("/file.metad"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    // SQLite keeps its change counter at bytes 24 to 27 of the header, highest byte first. The
    // lower three are joined here, which is plenty for a few commits: 0, 0, 2 gives 2. A missing
    // or shorter file gives -1, which cannot be mistaken for a count.
    const auto counter = [](const QString& folder) {
        QFile f(folder + QStringLiteral("/file.metad"));
        const QByteArray h = f.open(QIODevice::ReadOnly) ? f.read(28) : QByteArray();
        return h.size() < 28 ? -1 : int(quint8(h[27])) | int(quint8(h[26])) << 8 | int(quint8(h[25])) << 16;
    };
    const int thereBefore = counter(there);
    // The row is made outside the manager, so the helper fills in what a stored row needs: the
    // lower-cased key used for lookups and an id generated in advance.
    const auto add = [](TQzBatch& b, const QString& name) {
        TSQLFileMeta row;
        row.FileName = name;
        row.FileNameAsKey = name.toLower();
        row.ID = row.GenerateID();
        b.Add(row, true);
    };
    TQzBatch first;
    add(first, QStringLiteral("a.docx"));
    EXPECT_TRUE(mgr.SendBatchMakingDb(made, first));
    // A count of 1 means that the tables and the row went in with a single commit. Making the file
    // first and sending the rows afterwards would give 2 or more.
    EXPECT_EQ(counter(made), 1);
    EXPECT_TRUE(mgr.IsDbOpen(made));
    EXPECT_EQ(QueryRaw(made + QStringLiteral("/file.metad"), QStringLiteral("SELECT FileNameAsKey FROM FileMeta")),
              QVariantList{"a.docx"});
    TQzBatch second;
    add(second, QStringLiteral("x.docx"));
    EXPECT_TRUE(mgr.SendBatchMakingDb(there, second));
    // The counter is compared with its value before the batch, since making this file has already
    // cost commits of its own. One more shows that the rows went in together.
    EXPECT_EQ(counter(there), thereBefore + 1);
    EXPECT_EQ(QueryRaw(there + QStringLiteral("/file.metad"), QStringLiteral("SELECT FileNameAsKey FROM FileMeta")),
              QVariantList{"x.docx"});
    TQzBatch third;
    add(third, QStringLiteral("b.docx"));
    EXPECT_TRUE(mgr.SendBatchMakingDb(made, third)); // through the connection kept open
    EXPECT_EQ(counter(made), 2);
    TQzBatch refused;
    add(refused, QStringLiteral("n.docx"));
    EXPECT_FALSE(mgr.SendBatchMakingDb(damaged, refused));
    EXPECT_EQ(mgr.UnusableDbs().size(), 1u);
    QFile after(damaged + QStringLiteral("/file.metad"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The bytes are compared whole: a damaged file must be left as it was found, neither repaired
    // nor replaced by a new database.
    EXPECT_EQ(after.readAll(), QByteArray(8192, 'x'));
    TQzBatch gone;
    add(gone, QStringLiteral("g.docx"));
    EXPECT_FALSE(mgr.SendBatchMakingDb(p.Prj + QStringLiteral("/Nope"), gone));
    EXPECT_FALSE(QFileInfo::exists(p.Prj + QStringLiteral("/Nope")));
}

TEST(TMetadataDbMgr, QueuedSavesReachTheirOwnFoldersDatabase)
{
    // Saves queued one after another into folders whose paths share a beginning each land in
    // their own folder's file, whatever folder the save before went to.
    TProject p;
    QDir().mkpath(p.W + QStringLiteral("/Ch1/Ch1"));
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.SetMinRunningThreadCount(1);
    TMetadataDbMgr mgr(&pool);
    // Neighbours in this list change folder at nearly every step, and the paths share their
    // beginnings. Ch1.docx is the sharpest case: its text starts like the folder Ch1, yet it
    // belongs to the Writings database. The first and last entries are the same document and so
    // the same row.
    const QStringList docs = {
        p.W + QStringLiteral("/Ch1/a.docx"), p.W + QStringLiteral("/Ch10/x.docx"),
        p.W + QStringLiteral("/Ch1/b.docx"), p.W + QStringLiteral("/Ch1/Ch1/d.docx"),
        p.W + QStringLiteral("/Ch1/c.docx"), p.W + QStringLiteral("/Ch1.docx"),
        p.W + QStringLiteral("/Ch1/a.docx"),
    };
    std::vector<std::shared_ptr<TSQLFileMeta>> rows;
    for (const QString& doc : docs) {
        rows.push_back(mgr.GetCachedFileMetadata(p.Prj, doc, true, true, true));
        ASSERT_NE(rows.back(), nullptr) << doc.toStdString();
    }
    for (int round = 1; round <= 2; ++round) {
        for (size_t i = 0; i < size_t(docs.size()); ++i) {
            // The value tells the round and the position. In round 2 a.docx gets 200 at position 0
            // and 206 at position 6, so 206 must remain, while b.docx at position 2 ends with 202.
            rows[i]->WordCount = round * 100 + int(i);
            EXPECT_TRUE(mgr.UpdateMetadata(*rows[i], docs.at(qsizetype(i)), QStringLiteral("WordCount"), true))
                << docs.at(qsizetype(i)).toStdString();
        }
    }
    mgr.WaitForQueuedWrites();
    const auto counts = [&](const QString& folder) {
        QStringList out;
        for (const QVariant& v : QueryRaw(p.W + folder + QStringLiteral("/file.metad"),
                                          QStringLiteral("SELECT FileName || ' ' || WordCount FROM FileMeta")))
            out << v.toString();
        // The query sets no order, so the lines are sorted before they are compared.
        out.sort();
        return out.join(u',');
    };
    // The same row saved twice keeps the last save (a.docx is the first and the last document).
    EXPECT_EQ(counts(QStringLiteral("/Ch1")), QStringLiteral("a.docx 206,b.docx 202,c.docx 204"));
    EXPECT_EQ(counts(QStringLiteral("/Ch10")), QStringLiteral("x.docx 201"));
    EXPECT_EQ(counts(QStringLiteral("/Ch1/Ch1")), QStringLiteral("d.docx 203"));
    EXPECT_EQ(counts(QString()), QStringLiteral("Ch1.docx 205"));
}

TEST(TMetadataDbMgr, AQueuedSaveIntoAFolderThatWentIsRefused)
{
    TProject p;
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.SetMinRunningThreadCount(1);
    TMetadataDbMgr mgr(&pool);
    const QString ch1 = p.W + QStringLiteral("/Ch1");
    const QString ch10 = p.W + QStringLiteral("/Ch10");
    const QString a = ch1 + QStringLiteral("/a.docx");
    const QString x = ch10 + QStringLiteral("/x.docx");
    auto aRow = mgr.GetCachedFileMetadata(p.Prj, a, true, true, true);
    auto xRow = mgr.GetCachedFileMetadata(p.Prj, x, true, true, true);
    ASSERT_TRUE(aRow && xRow);
    // This save is accepted while the folder is still there. It is what makes the later refusal
    // meaningful: the same call fails once the folder has gone.
    ASSERT_TRUE(mgr.UpdateMetadata(*aRow, a, QStringLiteral("WordCount"), true));
    // Moved, and its database closed, right after a save into it.
    ASSERT_TRUE(QDir().rename(ch1, p.W + QStringLiteral("/Ch1-moved")));
    mgr.CloseMetadataDbsAtOrBelow(ch1);
    // With the database closed, a save would have to open it again in a folder that no longer
    // exists. It is refused at once, and the caller learns so from the result instead of from a
    // lost write.
    EXPECT_FALSE(mgr.UpdateMetadata(*aRow, a, QStringLiteral("WordCount"), true));
    EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(ch1)) << TMetadataDbMgr::LastRefusal().toStdString();
    // Moved behind the program's back, its database still open: refused once the folder is
    // looked for again, a moment later.
    ASSERT_TRUE(mgr.UpdateMetadata(*xRow, x, QStringLiteral("WordCount"), true));
    ASSERT_TRUE(QDir().rename(ch10, p.W + QStringLiteral("/Ch10-moved")));
    // While the database is open, the folder is not looked for at each save. The pause must be
    // longer than the time for which the last look still counts, or this save could be accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(mgr.UpdateMetadata(*xRow, x, QStringLiteral("WordCount"), true));
    EXPECT_TRUE(TMetadataDbMgr::LastRefusal().contains(ch10)) << TMetadataDbMgr::LastRefusal().toStdString();
    mgr.WaitForQueuedWrites();
}

TEST(TMetadataDbMgr, ARecursiveCloseClosesEveryOpenDatabaseBelowWhateverTheDiskShowsNow)
{
    // Closing a project closes the databases it opened, also below a folder moved away behind the
    // program's back, and reads no folder from the disk to find them; a sibling with a longer name
    // stays open.
    TProject p;
    QuireTest::TempDir other;
    // Book2 lies beside the project and starts with the same text as Book. It shows that the close
    // stops at a folder boundary.
    const QString sibling = p.Dir.path() + QStringLiteral("/Book2");
    QDir().mkpath(sibling);
    const QString ch1 = p.W + QStringLiteral("/Ch1");
    const QString ch10 = p.W + QStringLiteral("/Ch10");
    TMetadataDbMgr mgr(nullptr);
    for (const QString& folder : {p.W, ch1, ch10, sibling}) {
        std::shared_ptr<TMetadataDb> db;
        ASSERT_TRUE(mgr.GetMetadataDbInFolder(folder, db, true)) << folder.toStdString();
    }
    // The folder goes to a different temporary tree, so a walk over the project on disk could not
    // find it. The close has to work from the manager's own list of open databases.
    ASSERT_TRUE(QDir().rename(ch10, other.path() + QStringLiteral("/Ch10-away")));
    // The project folder itself has no open database here. The recursive close must still reach
    // those below it and report success.
    EXPECT_TRUE(mgr.CloseMetadataDb(p.Prj, true));
    EXPECT_FALSE(mgr.IsDbOpen(p.W));
    EXPECT_FALSE(mgr.IsDbOpen(ch1));
    EXPECT_FALSE(mgr.IsDbOpen(ch10));
    EXPECT_TRUE(mgr.IsDbOpen(sibling));
    EXPECT_EQ(mgr.OpenDbCount(), 1);
}

TEST(TMetadataDbMgr, FoldersHandedInOneByOneAreReadAsTheyComeAndHalfTheBudgetStaysOpen)
{
    TProject p;
    const QStringList folders = FoldersWithOneRowEach(p, 40);
    TMetadataDbMgr mgr(nullptr);
    // Half of 16 is 8, so with 40 folders both kinds occur: folders 0 to 7 keep their connection
    // and the other 32 are closed after reading.
    mgr.SetMaxOpenDbs(16);
    {
        const auto reading = mgr.StartReadingFoldersAsListed(4, false);
        // Taken while more come: each folder is read once it is handed in.
        for (int i = 0; i < 40; ++i) {
            reading->Add(folders.at(i));
            // After each tenth folder an earlier one is taken while more are still to come: at i =
            // 9 it is folder 4, whose row has id 104. The index taken must be one that has already
            // been handed in.
            if (i % 10 == 9) {
                TMetadataDbMgr::TFolderRead& r = reading->Take(i - 5);
                ASSERT_TRUE(r.RowsRead) << i;
                EXPECT_EQ(r.Rows.at(QStringLiteral("Doc.docx"))->ID, 100 + i - 5);
            }
        }
        // Marks the list as complete, after which no more folders are added and the count is
        // final.
        reading->EndOfFolders();
        ASSERT_EQ(reading->Count(), 40);
        // Folders 4, 14, 24 and 34 are taken here for the second time. Taking one must not use up
        // its rows, and neither must the closing of its database.
        for (int i = 0; i < 40; ++i) {
            TMetadataDbMgr::TFolderRead& r = reading->Take(i);
            ASSERT_TRUE(r.RowsRead) << i;
            EXPECT_FALSE(r.Error) << i;
            EXPECT_EQ(r.Rows.at(QStringLiteral("Doc.docx"))->ID, 100 + i);
        }
    }
    // The first ones handed in, half the budget, stay open; the others were closed once read,
    // their tables given the columns they lacked first.
    for (int i = 0; i < 40; ++i) {
        // Which databases stay open goes by the order of handing in, not by which thread finished
        // first, so the limit at 8 is exact.
        EXPECT_EQ(mgr.IsDbOpen(folders.at(i)), i < 8) << i;
        EXPECT_EQ(QueryRaw(folders.at(i) + QStringLiteral("/file.metad"),
                           QStringLiteral("SELECT count(*) FROM pragma_table_info('FileMeta')"))
                      .value(0)
                      .toInt(),
                  int(TSQLFileMeta::RecordDef().Fields.size()) + 1)
            << i;
    }
}

TEST(TMetadataDbMgr, AProjectOfMoreFoldersThanHalfTheBudgetIsPreloadedWhole)
{
    // Past half the budget each folder's file is read once and closed again: every row is cached,
    // as from the files kept open.
    TProject p;
    const QStringList folders = FoldersWithOneRowEach(p, 20);
    // The preload goes by the files it finds on disk, so each stored row needs its document there
    // to be matched with.
    for (int i = 0; i < 20; ++i)
        p.Dir.write(QStringLiteral("Book/Many/F%1/Doc.docx").arg(i), "doc");
    {
        // Opening each file once adds the columns the helper's table lacks. The block then ends
        // this manager and closes the files, so the preload below starts with complete tables and
        // nothing open.
        TMetadataDbMgr upgrade(nullptr); // the files as this build keeps them
        for (const QString& f : folders) {
            std::shared_ptr<TMetadataDb> db;
            ASSERT_TRUE(upgrade.GetMetadataDbInFolder(f, db, false));
        }
    }
    TMetadataDbMgr mgr(nullptr);
    // A budget of 8 makes half of it 4, far below the 20 folders, so most files have to be read
    // and closed again.
    mgr.SetMaxOpenDbs(8);
    ASSERT_TRUE(TFolderMgr::LoadMetadataIntoCacheForProject(p.Prj, p.Prj, &mgr, QString(), {}, true, {}));
    for (int i = 0; i < 20; ++i) {
        // The database flag is off, so a row found here can have come from nowhere but the
        // preload, also for folders whose file is closed by now. The id proves that it is the
        // stored row and not a new one.
        const auto row = mgr.GetCachedFileMetadata(p.Prj, folders.at(i) + QStringLiteral("/Doc.docx"), false);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->ID, 100 + i);
    }
    EXPECT_LE(mgr.OpenDbCount(), 8);
}
