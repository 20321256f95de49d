// Changes made to an open project's folder by other programs, driven by real file operations and
// read by the project's real inotify watcher: the tree, the metadata rows and the file records
// follow, and a removed entry keeps its row through the grace period.
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzFileUtils.h"

#include "AppProjectFixture.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Short enough to wait out in a test: Settle(kGraceMs + 200) lasts 600 ms, well past the 400 ms
// after which a pending removal is carried out.
constexpr int kGraceMs = 400;

// Holds a real project on disk. Files written before Open belong to the first load; what changes
// after it must come in through the watcher, so each test calls Open itself once its starting
// files are there.
class FolderWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Part A has two documents and Part B one, so a folder can be removed or renamed with
        // content while the other stays for comparison. Bulk starts empty.
        for (const char* rel : {"W/a.docx", "W/Part A/one.docx", "W/Part A/two.docx", "W/Part B/three.docx"})
            Write(QString::fromLatin1(rel));
        p.Folder(QStringLiteral("Bulk"));
    }
    void Open(const QStringList& excluded = {})
    {
        // The order matters: the exclusions are set before the tree is loaded from disk, and the
        // records are written and the grace period set before the watcher starts. The first
        // outside change then meets a complete project.
        TProjectDbMgr& mgr = *p.ctx->ProjectDbMgr;
        mgr.GetCachedProjectData(p.prj, true)->SetExcludedDirList(excluded);
        mgr.LoadRootFSOForProject(p.prj, true, true, {}, true);
        root = mgr.GetProjectRootFSO(p.prj, true);
        // The records of every node, as the indexing pass leaves them.
        WriteRecords(root.get());
        // A raw pointer kept by both watcher callbacks; the context owns the handler and has to
        // keep it for as long as the watcher can call.
        TProjectFolderWatchHandler* h = p.ctx->FolderWatchHandler.get();
        h->SetGracePeriodMs(kGraceMs);
        ASSERT_TRUE(mgr.StartProjectFolderWatcher(
            p.prj,
            [h](TDirectoryWatch* w, TWatchAction a, const QString& n) {
                h->ProjectFolderWatcher_OnChangeNotify(w, a, n);
            },
            [h](TDirectoryWatch* w) { h->ProjectFolderWatcher_OnOverflow(w); }));
        token =
            p.ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(this, [this](TEventOutlineStructChanged& e) {
                if (e.ProjectFolder == p.prj)
                    ++outlineEvents;
            });
    }
    // Saves a record for everything below the node, parents before their children, but none for
    // the node passed in, so the project root gets no record. HasChildren is asked first, before
    // the child list is touched.
    void WriteRecords(TFileSysObjEx* node)
    {
        for (int i = 0; node->HasChildren() && i < node->ChildrenEx()->Count(); ++i) {
            TAppUtils::SaveGeneralFileInfoToProjectDb(*p.ctx, p.prj, node->ChildrenEx()->Items(i));
            WriteRecords(node->ChildrenEx()->Items(i));
        }
    }
    // Makes missing parent folders and replaces the content of an existing file. The file is
    // closed when f goes out of scope, so the bytes are written out by the time this returns.
    void Write(const QString& rel, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QzFileUtils::GetParentFolder(p.P(rel)));
        QFile f(p.P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(rel);
        f.write(bytes);
    }
    // Takes a path relative to the project and gives null when the tree has no such node. The tree
    // owns the node and may free it while events are handled, so look it up again after each wait
    // instead of keeping the pointer.
    TFileSysObjEx* Node(const QString& rel) { return root->FindByPath(p.P(rel), true); }
    // Marks a row with a status a fresh row would not have (new rows have 0) and returns its ID.
    // Together they let a test tell a carried row from a newly made one.
    qint64 SetStatus(const QString& rel, qint64 status)
    {
        auto row = p.Row(p.P(rel));
        row->StatusId = status;
        p.Save(row, p.P(rel));
        return row->ID;
    }
    // Reads the file records straight from the project database, as relative paths; sorted,
    // because the query asks for no order.
    QStringList Records()
    {
        QStringList out;
        p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true)
            ->Query(QStringLiteral("SELECT RelPath FROM FileFtsInfo"), {}, [&](const QVariantList& r) {
                out << r.value(0).toString();
                return true;
            });
        out.sort();
        return out;
    }
    /// Lets the event loop run for a while (for things that must not happen).
    static void Settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        // processEvents returns at once when nothing is queued, so the loop does the waiting; the
        // 20 ms limits one pass, so that a steady stream of events cannot hold it much past the
        // end.
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Waits for the list to empty and gives false on a timeout. It is also true when no removal
    // has been noted yet, so call it only after the node has been seen to leave the tree.
    bool NoPendingRemovals()
    {
        return QuireTest::waitUntil([&] { return p.ctx->FolderWatchHandler->PendingRemovals().isEmpty(); });
    }

    // Declared first and so destroyed last: the subscription token and the tree are let go while
    // the project and its context still exist.
    QuireAppTest::Project p;
    std::shared_ptr<TFileSysObjEx> root;
    TQzSubscriptionToken token;
    int outlineEvents = 0;
};

} // namespace

TEST_F(FolderWatchTest, CreatedAndDeletedOutsideTheProgram)
{
    Open();
    const qint64 id = SetStatus(QStringLiteral("W/a.docx"), 4);

    Write(QStringLiteral("W/new.docx"));
    // Waits for the node and the event, as one may come before the other; the count taken next is
    // the baseline for the files that must be ignored.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(QStringLiteral("W/new.docx")) && outlineEvents > 0; }));

    // An office owner file and a folder's default document are no nodes.
    const int events = outlineEvents;
    Write(QStringLiteral("W/~$new.docx"));
    Write(QStringLiteral("W/Part B/Default.docx"));
    // Something that must not happen can't be waited for, only given time to show up.
    Settle(300);
    EXPECT_FALSE(Node(QStringLiteral("W/~$new.docx")));
    EXPECT_FALSE(Node(QStringLiteral("W/Part B/Default.docx")));
    EXPECT_EQ(outlineEvents, events);
    // The removal of an ignored file has to be as silent as its creation.
    ASSERT_TRUE(QFile::remove(p.P(QStringLiteral("W/~$new.docx"))));
    Settle(100);
    EXPECT_EQ(outlineEvents, events);

    // A deleted document leaves the tree at once; its row waits for the grace period.
    ASSERT_TRUE(QFile::remove(p.P(QStringLiteral("W/a.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Node(QStringLiteral("W/a.docx")); }));
    TSQLFileMeta stored;
    // Must run inside the 400 ms after the removal was noted, so nothing slow belongs between the
    // wait above and these two checks.
    EXPECT_TRUE(p.Stored(p.P(QStringLiteral("W/a.docx")), stored));
    EXPECT_TRUE(Records().contains(QStringLiteral("W/a.docx")));
    ASSERT_TRUE(NoPendingRemovals());
    // After the grace period the row has to be gone from all three places: the stored metadata,
    // the file records and the cache by ID.
    EXPECT_FALSE(p.Stored(p.P(QStringLiteral("W/a.docx")), stored));
    EXPECT_FALSE(Records().contains(QStringLiteral("W/a.docx")));
    EXPECT_FALSE(p.ctx->MetadataDbMgr->GetCachedFileMetaById(p.prj, id));
}

TEST_F(FolderWatchTest, DeleteThenCreateWithinTheGracePeriodKeepsTheMetadata)
{
    Open();
    const qint64 id = SetStatus(QStringLiteral("W/a.docx"), 4);
    ASSERT_TRUE(QFile::remove(p.P(QStringLiteral("W/a.docx"))));
    // Makes sure the deletion has been handled on its own before the file returns; otherwise both
    // could be read together and the pending removal would not be tested.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Node(QStringLiteral("W/a.docx")); }));
    Write(QStringLiteral("W/a.docx"), "saved again");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(QStringLiteral("W/a.docx")) != nullptr; }));
    // Outlasts the grace period, so a removal that was not called off would have taken the row by
    // now.
    Settle(kGraceMs + 200);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/a.docx")), stored));
    // The same ID shows that the old row was kept, not that a new one was given the old values.
    EXPECT_EQ(stored.ID, id);
    EXPECT_EQ(stored.StatusId, 4);
    EXPECT_EQ(Node(QStringLiteral("W/a.docx"))->MetaData()->StatusId, 4);
    EXPECT_TRUE(Records().contains(QStringLiteral("W/a.docx")));
}

TEST_F(FolderWatchTest, RenamesAndMovesCarryTheRows)
{
    Open();
    const qint64 aId = SetStatus(QStringLiteral("W/a.docx"), 4);
    const qint64 oneId = SetStatus(QStringLiteral("W/Part A/one.docx"), 6);

    // Inotify reports a rename as a moved-from and a moved-to event, which have to be paired for
    // the row to follow. In the second rename the two halves come from different folders.
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/a.docx")), p.P(QStringLiteral("W/b.docx"))));
    // Between two watched folders.
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/Part A/one.docx")), p.P(QStringLiteral("W/Part B/one.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return Node(QStringLiteral("W/b.docx")) && Node(QStringLiteral("W/Part B/one.docx")); }));
    // Checked without another wait: once the new name is in the tree, the old one must already be
    // gone.
    EXPECT_FALSE(Node(QStringLiteral("W/a.docx")));
    EXPECT_FALSE(Node(QStringLiteral("W/Part A/one.docx")));
    EXPECT_EQ(Node(QStringLiteral("W/Part B/one.docx"))->ParentEx(), Node(QStringLiteral("W/Part B")));

    // A folder renamed: what is below it follows.
    ASSERT_TRUE(QDir().rename(p.P(QStringLiteral("W/Part B")), p.P(QStringLiteral("W/Part C"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(QStringLiteral("W/Part C/one.docx")) != nullptr; }));
    Settle(kGraceMs + 200); // no removal may be pending for any of them

    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/b.docx")), stored));
    EXPECT_EQ(stored.ID, aId);
    EXPECT_EQ(stored.StatusId, 4);
    EXPECT_EQ(p.Row(p.P(QStringLiteral("W/Part C/one.docx")))->StatusId, 6);
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/Part C/one.docx")), stored));
    EXPECT_EQ(stored.StatusId, 6);
    Q_UNUSED(oneId);
    const QStringList recs = Records();
    // The folder is in the list too, since WriteRecords saves a record for folders as well as for
    // documents.
    for (const char* rel : {"W/b.docx", "W/Part C", "W/Part C/one.docx", "W/Part C/three.docx"})
        EXPECT_TRUE(recs.contains(QString::fromLatin1(rel))) << rel << " in " << qPrintable(recs.join(u' '));
    for (const char* rel : {"W/a.docx", "W/Part B", "W/Part B/three.docx", "W/Part A/one.docx"})
        EXPECT_FALSE(recs.contains(QString::fromLatin1(rel))) << rel;

    // Another extension is another kind of file: the old one went, the new one came.
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/b.docx")), p.P(QStringLiteral("W/b.txt"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(QStringLiteral("W/b.txt")) != nullptr; }));
    EXPECT_FALSE(Node(QStringLiteral("W/b.docx")));
}

TEST_F(FolderWatchTest, AnExtensionChangedOutsideIsANewDocumentUnlessOnlyItsCaseChanged)
{
    Write(QStringLiteral("W/tables.docx"));
    Write(QStringLiteral("W/ideas.txt"));
    Open();
    // tables.docx to tables.DOCX: the same document under a new name, its row carried.
    const qint64 tables = SetStatus(QStringLiteral("W/tables.docx"), 4);
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/tables.docx")), p.P(QStringLiteral("W/tables.DOCX"))));
    // Both halves count: if the lookup ignored case, the old spelling would find the renamed node
    // and this wait would time out.
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return Node(QStringLiteral("W/tables.DOCX")) && !Node(QStringLiteral("W/tables.docx")); }, 60000));
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(QStringLiteral("W/tables.DOCX")), stored));
    EXPECT_EQ(stored.ID, tables);
    EXPECT_EQ(stored.StatusId, 4);
    EXPECT_EQ(stored.FileName, QStringLiteral("tables.DOCX"));
    EXPECT_EQ(Node(QStringLiteral("W/tables.DOCX"))->MetaData()->StatusId, 4);

    // ideas.txt to ideas.md: another kind of file; the old node and, after the grace, its row and
    // record go, and the new file is a new document.
    const qint64 ideas = SetStatus(QStringLiteral("W/ideas.txt"), 5);
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/ideas.txt")), p.P(QStringLiteral("W/ideas.md"))));
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return Node(QStringLiteral("W/ideas.md")) && !Node(QStringLiteral("W/ideas.txt")); }, 60000));
    ASSERT_TRUE(NoPendingRemovals());
    EXPECT_FALSE(p.Stored(p.P(QStringLiteral("W/ideas.txt")), stored)) << "the old row stayed behind";
    EXPECT_FALSE(Records().contains(QStringLiteral("W/ideas.txt")));
    const auto fresh = Node(QStringLiteral("W/ideas.md"))->MetaData();
    ASSERT_TRUE(fresh);
    // A new ID and status 0 show that nothing of the status 5 set on ideas.txt was carried over.
    EXPECT_NE(fresh->ID, ideas);
    EXPECT_EQ(fresh->StatusId, 0);
}

TEST_F(FolderWatchTest, ATwinWhoseNameDiffersOnlyInCaseIsADocumentOfItsOwn)
{
    Open();
    const QString first = QStringLiteral("W/Part A/one.docx"), twin = QStringLiteral("W/Part A/ONE.docx");
    const qint64 id = SetStatus(first, 6);
    // Needs a file system that tells case apart; elsewhere this would overwrite one.docx instead
    // of making a second file.
    Write(twin);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(twin) != nullptr; }, 60000));
    ASSERT_TRUE(Node(first));
    EXPECT_NE(Node(twin), Node(first));
    const auto twinRow = Node(twin)->MetaData();
    ASSERT_TRUE(twinRow);
    EXPECT_NE(twinRow->ID, id);
    EXPECT_EQ(twinRow->StatusId, 0);
    // Saving by path must hit the twin's row alone: afterwards one.docx still has 6 and ONE.docx
    // has 2.
    SetStatus(twin, 2);
    TSQLFileMeta stored;
    ASSERT_TRUE(p.Stored(p.P(first), stored));
    EXPECT_EQ(stored.StatusId, 6);
    ASSERT_TRUE(p.Stored(p.P(twin), stored));
    EXPECT_EQ(stored.StatusId, 2);

    // The twin deleted outside: its row goes, the other keeps its own.
    ASSERT_TRUE(QFile::remove(p.P(twin)));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(twin) == nullptr; }, 60000));
    ASSERT_TRUE(NoPendingRemovals());
    EXPECT_FALSE(p.Stored(p.P(twin), stored));
    ASSERT_TRUE(p.Stored(p.P(first), stored));
    EXPECT_EQ(stored.ID, id);
    EXPECT_EQ(stored.StatusId, 6);
    EXPECT_EQ(p.Row(p.P(first))->StatusId, 6);
}

TEST_F(FolderWatchTest, AFolderDeletedOutsideGoesWithItsRecordsInOneEvent)
{
    Open();
    // Lets events left over from opening arrive before the count is taken, as the test expects
    // exactly one more.
    Settle(100);
    const int before = outlineEvents;
    // Deletes two documents and then the folder, so several file system events have to end in a
    // single outline event.
    ASSERT_TRUE(QDir(p.P(QStringLiteral("W/Part A"))).removeRecursively());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Node(QStringLiteral("W/Part A")); }));
    ASSERT_TRUE(NoPendingRemovals());
    // Compared after the grace period has ended, so the late removal of rows must not announce a
    // second change.
    EXPECT_EQ(outlineEvents, before + 1);
    const QStringList recs = Records();
    // The prefix covers the folder's own record as well as those of its two documents.
    for (const QString& r : recs)
        EXPECT_FALSE(r.startsWith(QStringLiteral("W/Part A"))) << qPrintable(r);
    EXPECT_TRUE(recs.contains(QStringLiteral("W/Part B/three.docx")));
    TSQLFileMeta stored;
    EXPECT_FALSE(p.Stored(p.P(QStringLiteral("W/Part A")), stored));
}

TEST_F(FolderWatchTest, AnOverflowedQueueReloadsTheTree)
{
    // Bulk is excluded so that the thousands of files made below add no nodes to the tree.
    Open({QStringLiteral("Bulk")});
    // More events than the kernel queues (16384 by default) while nothing reads them: the late
    // document's own event is lost, only a reload can show it.
    const int maxQueued = [] {
        QFile f(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 16384;
    }();
    if (maxQueued <= 0 || maxQueued > 100000)
        GTEST_SKIP() << "inotify queue too large to overflow in a test: " << maxQueued;
    // With a limit of 16384 this makes 8192 + 16 = 8208 files; at two events a file that is 16416,
    // just over the limit. The event loop must not run in between, or the queue could be emptied
    // as it fills.
    for (int i = 0; i < maxQueued / 2 + 16; ++i) {
        QFile f(p.P(QStringLiteral("Bulk/f%1").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Write(QStringLiteral("W/late.docx"));
    // Node searches from the root taken in Open, so the reload has to refill that same root object
    // for the late document to be found.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return Node(QStringLiteral("W/late.docx")) != nullptr; }, 60000));
    EXPECT_TRUE(Node(QStringLiteral("W/Part A/one.docx")));
    // The reload has to apply the exclusions again, not just read the whole folder.
    EXPECT_FALSE(Node(QStringLiteral("Bulk")));
}

TEST_F(FolderWatchTest, ViewsLetGoOfNodesBeforeAnyIsFreedAndFindThemAgainAfterTheBurst)
{
    Open();
    Settle(100);
    QStringList order;
    bool aliveAtBefore = false;
    quint32 stampAtChanged = 0;
    const auto before = p.ctx->GlobalEventBus->Subscribe<TEventBeforeOutlineStructChange>(
        this, [&](TEventBeforeOutlineStructChange& e) {
            if (e.ProjectFolder != p.prj)
                return;
            order << QStringLiteral("before");
            // Looked up inside the handler, because only there can it be seen that the documents
            // are still in the tree when the announcement arrives.
            aliveAtBefore = Node(QStringLiteral("W/Part A/one.docx")) && Node(QStringLiteral("W/Part A/two.docx"));
        });
    // Nothing made outside the program is a reload of the project: a board would close on it.
    const auto reload = p.ctx->GlobalEventBus->Subscribe<TEventBeforeReloadProject>(
        this, [&](TEventBeforeReloadProject&) { order << QStringLiteral("reload"); });
    const auto reloaded = p.ctx->GlobalEventBus->Subscribe<TEventAfterProjectReloaded>(
        this, [&](TEventAfterProjectReloaded&) { order << QStringLiteral("reloaded"); });
    const auto changed =
        p.ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(this, [&](TEventOutlineStructChanged& e) {
            // An event for another folder is logged as "changed?", which neither ends the waits,
            // as they compare whole entries, nor passes the list check.
            order << QStringLiteral("changed") + (e.ProjectFolder == p.prj ? "" : "?");
            // Read while the event is handled, so the stamp must be set before the event goes out.
            stampAtChanged = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, false)->LastStructChangeTime;
        });

    // A folder with its documents: one announcement before the first node goes, one after the burst,
    // stamped from the clock the views load by.
    const quint32 start = TAppUtils::StructChangeTick();
    ASSERT_TRUE(QDir(p.P(QStringLiteral("W/Part A"))).removeRecursively());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Node(QStringLiteral("W/Part A")) && order.contains("changed"); }));
    EXPECT_TRUE(aliveAtBefore);
    EXPECT_EQ(order, (QStringList{"before", "changed"}));
    // The signed difference stays right when the 32-bit tick wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32, where a plain comparison would call the later stamp older.
    EXPECT_GE(qint32(stampAtChanged - start), 0);

    // A new entry frees nothing: the views only follow.
    order.clear();
    Write(QStringLiteral("W/new.docx"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return order.contains("changed"); }));
    EXPECT_EQ(order, QStringList{"changed"});

    // A rename and a delete of documents: no reload either.
    order.clear();
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/new.docx")), p.P(QStringLiteral("W/renamed.docx"))));
    ASSERT_TRUE(QFile::remove(p.P(QStringLiteral("W/Part B/three.docx"))));
    // The rename and the delete may come as one burst or as two, so only the last entry is fixed,
    // not the whole list.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        return Node(QStringLiteral("W/renamed.docx")) && !Node(QStringLiteral("W/Part B/three.docx"))
            && order.endsWith("changed");
    }));
    EXPECT_FALSE(order.contains("reload")) << qPrintable(order.join(u' '));
    EXPECT_FALSE(order.contains("reloaded")) << qPrintable(order.join(u' '));
}

TEST_F(FolderWatchTest, EditorsHearOfAMoveAndTheTabsOfWhatWasCopiedIn)
{
    Open();
    std::vector<std::tuple<QString, QString, bool>> moves;
    QStringList added;
    const auto moved = p.ctx->GlobalEventBus->Subscribe<TEventFileMovedOutside>(this, [&](TEventFileMovedOutside& e) {
        moves.emplace_back(e.OldPath, e.NewPath, e.IsFolder);
        // Node takes a relative path, so the project folder and the slash after it are cut off.
        // The check sits in the handler because the tree must already be up to date when the event
        // is delivered.
        EXPECT_TRUE(Node(e.NewPath.mid(p.prj.size() + 1))) << "the tree followed first";
    });
    const auto copied = p.ctx->GlobalEventBus->Subscribe<TEventDocsAddedOutside>(this, [&](TEventDocsAddedOutside& e) {
        if (e.ProjectFolder == p.prj)
            added << e.FilePaths;
    });
    ASSERT_TRUE(QFile::rename(p.P(QStringLiteral("W/Part A/one.docx")), p.P(QStringLiteral("W/Part B/one.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !moves.empty(); }));
    EXPECT_EQ(
        moves.front(),
        std::make_tuple(p.P(QStringLiteral("W/Part A/one.docx")), p.P(QStringLiteral("W/Part B/one.docx")), false));
    // Built by hand and never posted, to test the path mapping alone. A path below the old folder
    // gets the new folder in front; "W/Part Bee" only begins with the same letters, so the match
    // has to end at a folder boundary and the answer is empty.
    const TEventFileMovedOutside folderMove(nullptr, p.prj, p.P(QStringLiteral("W/Part B")),
                                            p.P(QStringLiteral("W/Part C")), true);
    EXPECT_EQ(folderMove.MovedPathOf(p.P(QStringLiteral("W/Part B/one.docx"))),
              p.P(QStringLiteral("W/Part C/one.docx")));
    EXPECT_TRUE(folderMove.MovedPathOf(p.P(QStringLiteral("W/Part Bee/one.docx"))).isEmpty());

    // A document and a folder with one inside, made outside: all of them go to be read.
    Write(QStringLiteral("W/copied.docx"));
    // Filled outside the project and then moved in whole, so inner.docx is never created under the
    // watcher's eyes; it can only be found by looking through the folder that arrived.
    QuireTest::TempDir aside;
    ASSERT_TRUE(QDir().mkpath(aside.path() + QStringLiteral("/Folder In")));
    QFile inner(aside.path() + QStringLiteral("/Folder In/inner.docx"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    ASSERT_TRUE(QDir().rename(aside.path() + QStringLiteral("/Folder In"), p.P(QStringLiteral("W/Folder In"))));
    // The two paths may come in separate events, so the list is gathered over all of them and the
    // wait ends when both are in it.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        return added.contains(p.P(QStringLiteral("W/copied.docx")))
            && added.contains(p.P(QStringLiteral("W/Folder In/inner.docx")));
    })) << qPrintable(added.join(u' '));
}
