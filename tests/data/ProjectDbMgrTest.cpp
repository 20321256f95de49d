/*
 * Runs the project manager against real folders in temporary directories: seeding and reopening of
 * a project's database, runtime ids, timer and publishing state, and the file tree with its
 * watcher. Each test builds its own TManagers, whose Projects side opens projects and whose Meta
 * side holds the files' rows. A second TManagers on the same folder plays a restart, so what it
 * answers has come from disk. Handles taken from a project are also checked after its close, since
 * callers may still hold them. Tests that go through the event loop wait with a condition, because
 * timer ticks and folder changes arrive later than the call that caused them.
 */
#include "DataTestUtils.h"
#include "ProjectTestFixture.h"
#include "TestUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "TestHost.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

using ProjectTest::TManagers;

// The table name is pasted into the SQL text, as a name can't be bound as a parameter, so pass a
// fixed table name.
qint64 Count(TProjectDb& db, const char* table)
{
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toLongLong();
}

// Serves as a cheap mark of the last write to a table: if any row is written with a later stamp,
// the maximum rises. The table name goes into the SQL text here too.
qint64 MaxModTime(TProjectDb& db, const char* table)
{
    return db.QueryValue(QStringLiteral("SELECT MAX(RecordModTime) FROM ") + QLatin1String(table)).toLongLong();
}

} // namespace

// Seeds a project under one language and reopens it under another, to show that translation
// happens once, at creation, and that the stored names then stand.
TEST(TProjectDbMgr, NewFolderGetsDatabaseSeededStatusesAndLabels)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    QDir().mkpath(prj);
    auto german = std::make_shared<QuireTest::TTestHost<>>();
    // Translates a single key and hands every other one its default back, which is why the label
    // checked further down still has its English name.
    german->OnTranslate = [](const QString& key, const QString& def) {
        return key == QLatin1String("lngStatus_Done") ? QStringLiteral("Fertig") : def;
    };
    // Held by pointer so the host can be taken down in the middle of the test, between the first
    // open and the second.
    auto installed = std::make_unique<QzAppHost::TScopedHost>(german);
    qint64 statusMod = 0;
    {
        TManagers m;
        const auto db = m.Projects.GetProjectDb(prj, true);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(db->FIsNewlyCreatedDb);
        EXPECT_TRUE(QFile::exists(prj + QStringLiteral("/project.metad")));
        EXPECT_EQ(Count(*db, "Status"), 27);
        EXPECT_EQ(Count(*db, "Label"), 29);
        auto done = db->GetCachedStatus(5, true);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->StatusName, QStringLiteral("Fertig")); // the current translation
        // The icon index runs one below the id: 4 for status 5 here, 28 for label 29 below.
        EXPECT_EQ(done->IconIndex, 4);
        // Checks both sides of the line between enabled and disabled seeds: status 13 is enabled
        // and 14 is not; for labels the line falls between 15 and 16.
        EXPECT_FALSE(db->GetCachedStatus(13)->Disabled);
        EXPECT_TRUE(db->GetCachedStatus(14)->Disabled);
        EXPECT_EQ(db->GetCachedLabelNameById(11), QStringLiteral("Light Yellow Heart"));
        EXPECT_FALSE(db->GetCachedLabel(15)->Disabled);
        EXPECT_TRUE(db->GetCachedLabel(16)->Disabled);
        EXPECT_EQ(db->GetCachedLabel(29)->IconIndex, 28);
        EXPECT_EQ(m.Projects.GetCachedProjectData(prj, false)->CopyrightDescription,
                  QStringLiteral("© MyOrganization."));
        // One number covers the three seeded tables: a later stamp in any of them raises its
        // maximum and so the sum compared after reopening.
        statusMod = MaxModTime(*db, "Status") + MaxModTime(*db, "Label") + MaxModTime(*db, "ProjectData");
        EXPECT_TRUE(m.Projects.CloseProjectDb(prj));
    }
    // The German host has to go before the second open. With it still installed, a seeding that
    // wrongly rewrote the names would write "Fertig" again and the name check would not notice.
    installed.reset();
    TManagers m;
    const auto db = m.Projects.GetProjectDb(prj, true);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->FIsNewlyCreatedDb);
    // Reopening writes nothing: the translation changed, the rows did not.
    EXPECT_EQ(MaxModTime(*db, "Status") + MaxModTime(*db, "Label") + MaxModTime(*db, "ProjectData"), statusMod);
    EXPECT_EQ(db->GetCachedStatusNameById(5), QStringLiteral("Fertig"));
}

// Changes the seeded rows behind the manager's back with plain SQL, then reopens: a missing id is
// filled in, while rows that exist keep what the user put there.
TEST(TProjectDbMgr, SeedingAddsMissingRowsAndKeepsTheUsersNames)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    QDir().mkpath(prj);
    {
        TManagers m;
        const auto db = m.Projects.GetProjectDb(prj, true);
        db->Execute(QStringLiteral("UPDATE Status SET StatusName='Mine', Disabled=1 WHERE ID=3"));
        db->Execute(QStringLiteral("DELETE FROM Status WHERE ID=5"));
        // Two extra rows make the count misleading: 27 seeded - 1 deleted + 2 added = 28, more
        // than a full seed although id 5 is missing. Seeding that merely asked for at least 27
        // rows would skip the repair.
        db->Execute(
            QStringLiteral("INSERT INTO Status(ID, StatusName, IconIndex, Disabled) VALUES (28, 'Extra', 27, 0)"));
        db->Execute(
            QStringLiteral("INSERT INTO Status(ID, StatusName, IconIndex, Disabled) VALUES (29, 'Extra2', 27, 0)"));
        db->Execute(QStringLiteral("UPDATE Label SET LabelName='Red' WHERE ID=6"));
        m.Projects.CloseProjectDb(prj);
    }
    TManagers m;
    const auto db = m.Projects.GetProjectDb(prj, true);
    // The 28 rows left before the close, plus the restored id 5.
    EXPECT_EQ(Count(*db, "Status"), 29);
    EXPECT_EQ(db->GetCachedStatusNameById(5), QStringLiteral("Done")); // the missing row is back
    EXPECT_EQ(db->GetCachedStatusNameById(3), QStringLiteral("Mine")); // the user's name stays
    EXPECT_TRUE(db->GetCachedStatus(3)->Disabled);
    EXPECT_EQ(db->GetCachedStatusNameById(28), QStringLiteral("Extra")); // other ids are left alone
    EXPECT_EQ(db->GetCachedLabelNameById(6), QStringLiteral("Red"));     // 29 labels: nothing written
}

// Covers how a path is matched to an open project and how runtime ids are given out. An id must
// stay unique for the life of the manager, as a caller may still hold one from a project that has
// since closed.
TEST(TProjectDbMgr, KeyRuntimeIdsAndFindingTheProjectOfAPath)
{
    QuireTest::TempDir dir;
    const QString a = dir.file(QStringLiteral("Book"));
    const QString b = dir.file(QStringLiteral("Book2"));
    const QString c = dir.file(QStringLiteral("Notes"));
    // "Book" and "book" are both created, so the test needs a file system that tells case apart.
    for (const QString& f : {a, b, c, dir.file(QStringLiteral("book"))})
        QDir().mkpath(f);
    TManagers m;
    const int idA = m.Projects.GetProjectRuntimeUID(a, true);
    EXPECT_EQ(m.Projects.GetProjectRuntimeUID(a + QStringLiteral("/"), true), idA); // one project
    EXPECT_EQ(m.Projects.OpenProjectCount(), 1);
    // Names that differ in case are other folders.
    EXPECT_EQ(m.Projects.GetProjectRuntimeUID(dir.file(QStringLiteral("book")), false), 0);
    const int idB = m.Projects.GetProjectRuntimeUID(b, true);
    EXPECT_NE(idB, idA);

    // "Book" is also the start of the text "Book2", so a plain prefix match could answer a for
    // this file. The match has to end at a folder boundary; for the same reason Book3 below
    // belongs to no project.
    EXPECT_EQ(m.Projects.FindProjectFolderByFilePath(b + QStringLiteral("/Writings/x.docx")), b);
    EXPECT_EQ(m.Projects.FindProjectFolderByFilePath(a + QStringLiteral("/x.docx")), a);
    EXPECT_EQ(m.Projects.FindProjectFolderByFilePath(a), a);
    EXPECT_EQ(m.Projects.FindProjectFolderByFilePath(dir.file(QStringLiteral("Book3/x.docx"))), QString());

    // Closing A and opening C never hands out an id again.
    EXPECT_TRUE(m.Projects.CloseProjectDb(a + QStringLiteral("/")));
    // The close above, given with a trailing slash, already closed this project, so a second one
    // finds nothing and answers false.
    EXPECT_FALSE(m.Projects.CloseProjectDb(a));
    EXPECT_EQ(m.Projects.GetProjectPathByRuntimeUID(idA), QString());
    const int idC = m.Projects.GetProjectRuntimeUID(c, true);
    EXPECT_NE(idC, idA);
    EXPECT_NE(idC, idB);
    EXPECT_EQ(m.Projects.GetProjectPathByRuntimeUID(idB), b);
    EXPECT_EQ(m.Projects.GetProjectPathByRuntimeUID(idC), c);
    // Reopening A gives it a new id above C's instead of its old one, so an id kept from before
    // the close can't come to mean the new opening.
    EXPECT_GT(m.Projects.GetProjectRuntimeUID(a, true), idC);

    // A folder that does not exist is never opened.
    EXPECT_EQ(m.Projects.GetProjectRuntimeInfo(dir.file(QStringLiteral("missing")), true), nullptr);
    EXPECT_EQ(m.Projects.GetProjectRuntimeUID(dir.file(QStringLiteral("missing")), true), 0);
}

// Follows the state kept for an open project from its defaults through to its close: auto-save
// timer, compile output flags, running publish stages and the signal that stops publishing.
TEST(TProjectDbMgr, RuntimeInfoStateAutoSaveAndPublishing)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    QDir().mkpath(prj);
    TManagers m;
    QStringList ticks;
    m.Projects.SetOnAutoSaveProject([&](const QString& f) { ticks << f; });
    const auto info = m.Projects.GetProjectRuntimeInfo(prj, true);
    ASSERT_NE(info, nullptr);
    // Every publish type starts out as ready; a type turns false when it is set so, as for ptPdf
    // below.
    for (int t = 0; t < cPublishTypeCount; ++t)
        EXPECT_TRUE(m.Projects.GetProjectLocalCompileOutputReadyState(prj, static_cast<TPublishType>(t)));
    EXPECT_FALSE(info->AutoSaveTimer->isActive());
    EXPECT_FALSE(info->PublishThreadTerminationSignal->IsSignaled());

    // The interval is in minutes and the timer's in milliseconds: 5 * 60 * 1000 = 300000. An
    // interval of 0 turns auto-save off, and the update then stops a running timer.
    info->ProjectData->AutoSaveInterval = 5;
    m.Projects.UpdateProjectAutoSaveTimer(prj);
    EXPECT_TRUE(info->AutoSaveTimer->isActive());
    EXPECT_EQ(info->AutoSaveTimer->interval(), 300000);
    info->ProjectData->AutoSaveInterval = 0;
    m.Projects.UpdateProjectAutoSaveTimer(prj);
    EXPECT_FALSE(info->AutoSaveTimer->isActive());
    // A tick hands the project folder to the application's hook.
    info->AutoSaveTimer->setInterval(1);
    // The timer is driven directly at 1 ms to spare the test a wait of minutes. It may tick
    // several times before the wait ends, so the first entry is checked and not the number of
    // ticks.
    info->AutoSaveTimer->start();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !ticks.isEmpty(); }));
    EXPECT_EQ(ticks.value(0), prj);
    info->AutoSaveTimer->stop();

    m.Projects.SetProjectLocalCompileOutputReadyState(prj, TPublishType::ptPdf, false);
    EXPECT_FALSE(m.Projects.GetProjectLocalCompileOutputReadyState(prj, TPublishType::ptPdf));
    EXPECT_FALSE(m.Projects.IsProjectBeingPublished(prj));
    // The call answers the set of stages left after the change. Compile is bit 1 and upload bit 2,
    // so adding both gives 3 and taking compile away leaves 2. A folder that is not an open
    // project answers the empty set, 0.
    EXPECT_EQ(
        m.Projects.UpdateProjectCurrentPublishingActions(prj, {TPublishStage::psCompile, TPublishStage::psUpload}, true)
            .Bits(),
        3);
    EXPECT_TRUE(m.Projects.IsProjectBeingPublished(prj));
    EXPECT_EQ(m.Projects.UpdateProjectCurrentPublishingActions(prj, {TPublishStage::psCompile}, false).Bits(), 2);
    EXPECT_EQ(
        m.Projects
            .UpdateProjectCurrentPublishingActions(dir.file(QStringLiteral("none")), {TPublishStage::psCompile}, true)
            .Bits(),
        0);

    // Taken before the close, so that the signal can still be read once the manager has dropped
    // the project.
    auto signal = info->PublishThreadTerminationSignal;
    m.Projects.CloseProjectDb(prj);
    EXPECT_TRUE(signal->IsSignaled()); // publish work of a closed project is asked to stop
    // With the project closed the answer is false, although this type was ready while it was open.
    EXPECT_FALSE(m.Projects.GetProjectLocalCompileOutputReadyState(prj, TPublishType::ptWebsite));
}

// Forces the open to fail and checks that the error ends with the path of the database file, so a
// user can tell which one is meant.
TEST(TProjectDbMgr, AnUnopenableDatabaseNamesItsFile)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    QDir().mkpath(prj + QStringLiteral("/project.metad")); // a folder where the file should be
    TManagers m;
    try {
        m.Projects.GetProjectRuntimeInfo(prj, true);
        FAIL() << "expected EProjectDbError";
    } catch (const EProjectDbError& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("; aDbPath: ") + prj + QStringLiteral("/project.metad")));
    }
    // The failed open must leave no entry behind, or later calls would take the project for open.
    EXPECT_EQ(m.Projects.OpenProjectCount(), 0);
}

// Makes real changes on disk and waits for each to show in the tree. The steps build on each
// other: later ones rename, move and delete what earlier ones created, so their order matters.
TEST(TProjectDbMgr, ExternalChangesReachTheTreeThroughTheWatcher)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    dir.write(QStringLiteral("Book/Writings/a.docx"), "a");
    dir.write(QStringLiteral("Book/Writings/Ch1/s1.docx"), "s");
    TManagers m;
    m.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
    const auto root = m.Projects.GetProjectRootFSO(prj, false);
    TFileSysObjEx* writings = root->FindChildByName(QStringLiteral("Writings"));
    ASSERT_NE(writings, nullptr);
    // Without force the loaded tree stays as it is.
    m.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
    // Comparing node addresses shows that the second load kept the nodes; a rebuilt tree would
    // hold new ones and leave the pointer above dangling.
    EXPECT_EQ(root->FindChildByName(QStringLiteral("Writings")), writings);

    int structureChanges = 0;
    // The watcher reports a path relative to the project, and ApplyFolderChangeToTree turns it
    // into a change of the nodes, answering true when the tree's structure changed.
    ASSERT_TRUE(m.Projects.StartProjectFolderWatcher(prj, [&](TDirectoryWatch*, TWatchAction a, const QString& rel) {
        if (m.Projects.ApplyFolderChangeToTree(prj, a, rel))
            ++structureChanges;
    }));
    // Sorted names of a node's direct children; nothing below them is looked at.
    auto names = [&](TFileSysObjEx* n) {
        QStringList l;
        for (int i = 0; i < n->ChildrenEx()->Count(); ++i)
            l << n->ChildrenEx()->Items(i)->NameWithExt();
        l.sort();
        return l;
    };

    // Create: a file, and a folder with its content.
    dir.write(QStringLiteral("Book/Writings/b.docx"), "b");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return names(writings).contains(QStringLiteral("b.docx")); }));
    // The folder and its file may reach the tree at different moments, so the wait accepts a
    // missing node and goes on until both are there.
    dir.write(QStringLiteral("Book/New/x.docx"), "x");
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        TFileSysObjEx* n = root->FindChildByName(QStringLiteral("New"));
        return n && names(n).contains(QStringLiteral("x.docx"));
    }));
    dir.write(QStringLiteral("Book/Writings/~$b.docx"), "owner"); // temporary files never appear
    // Absence can't be waited for, so c.docx is written after the temporary file as a marker: once
    // it shows, the earlier change has had its turn and the check below means something.
    dir.write(QStringLiteral("Book/Writings/c.docx"), "c");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return names(writings).contains(QStringLiteral("c.docx")); }));
    EXPECT_FALSE(names(writings).contains(QStringLiteral("~$b.docx")));

    // Rename: the node takes the new name and its cached row follows it.
    TFileSysObjEx* a = writings->FindChildByName(QStringLiteral("a.docx"));
    // Set on the row in memory alone. Finding 42 after the rename shows that the node kept its
    // row; a row made afresh for z.docx would not have it.
    a->MetaData()->WordCount = 42;
    ASSERT_TRUE(QFile::rename(prj + QStringLiteral("/Writings/a.docx"), prj + QStringLiteral("/Writings/z.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return names(writings).contains(QStringLiteral("z.docx")); }));
    EXPECT_FALSE(names(writings).contains(QStringLiteral("a.docx")));
    // The same node must carry on under the new name, since others may hold a pointer to it.
    EXPECT_EQ(writings->FindChildByName(QStringLiteral("z.docx")), a);
    EXPECT_EQ(a->FullPath(), prj + QStringLiteral("/Writings/z.docx"));
    EXPECT_EQ(a->MetaData()->WordCount, 42);
    EXPECT_EQ(a->MetaData()->FileName, QStringLiteral("z.docx"));

    // A folder moved into another: its subtree goes along.
    ASSERT_TRUE(QDir().rename(prj + QStringLiteral("/Writings/Ch1"), prj + QStringLiteral("/New/Ch1")));
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return names(root->FindChildByName(QStringLiteral("New"))).contains(QStringLiteral("Ch1")); }));
    EXPECT_EQ(root->FindByPathEx(prj + QStringLiteral("/New/Ch1/s1.docx"), true)->NameWithExt(),
              QStringLiteral("s1.docx"));

    // Delete, and a move out of the project.
    ASSERT_TRUE(QFile::remove(prj + QStringLiteral("/Writings/b.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !names(writings).contains(QStringLiteral("b.docx")); }));
    // The target lies beside the project folder, so for the tree this move is a removal.
    ASSERT_TRUE(QFile::rename(prj + QStringLiteral("/Writings/c.docx"), dir.file(QStringLiteral("c.docx"))));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !names(writings).contains(QStringLiteral("c.docx")); }));
    // The steps above make seven changes: b, New and c added, a renamed, Ch1 moved, b deleted, c
    // moved out. The check is a lower bound, as one step on disk may arrive as several events.
    EXPECT_GE(structureChanges, 6);
    // Row writes may still be queued on a worker; they are let finish before the managers and then
    // the temporary folder are destroyed.
    m.Meta.WaitForQueuedWrites();
}

// Qt objects belong to one thread, and a timer needs that thread's event loop. A project opened on
// a worker must therefore place its timer and watcher on the UI thread, and closing it there must
// leave the deletion to that thread.
TEST(TProjectDbMgr, AProjectOpenedAndClosedByAWorkerLeavesItsTimerAndWatcherToTheUiThread)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    QDir().mkpath(prj);
    TManagers m;
    // A QPointer turns null when its object is deleted, so these two show the deletion without
    // keeping anything alive.
    QPointer<QTimer> timer;
    QPointer<TDirectoryWatch> watcher;
    QThread* timerThread = nullptr;
    std::thread worker([&] {
        const auto info = m.Projects.GetProjectRuntimeInfo(prj, true);
        timer = info->AutoSaveTimer.get();
        watcher = info->FolderWatcher.get();
        timerThread = timer->thread();
        m.Projects.CloseProjectDb(prj);
    });
    // No events run on this thread while it joins, so an open or close that waited for the UI
    // thread would hang here. The join also makes the variables filled by the worker ready to
    // read.
    worker.join();
    EXPECT_EQ(timerThread, QCoreApplication::instance()->thread());
    // Freed by the UI thread's event loop (deferred deletion, which a plain processEvents skips).
    EXPECT_TRUE(QuireTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return timer.isNull() && watcher.isNull();
    }));
}

// Checks that the context asks the manager for the root on each use, so that it survives a close
// and reopen of the project, and how it picks the current file.
TEST(TWorkSpaceContext, RootFromTheProjectManagerAndTheCurrentFile)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    const QString a = dir.write(QStringLiteral("Book/Writings/a.docx"), "a");
    TManagers m;
    TWorkSpaceContext ctx(prj, &m.Projects);
    auto root = ctx.RootFso();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, m.Projects.GetProjectRootFSO(prj, false));
    EXPECT_NE(root->FindByPathEx(a, true), nullptr); // loaded on first read
    // Without a project manager there is no tree to hand out, and the context answers null.
    EXPECT_EQ(TWorkSpaceContext(prj, nullptr).RootFso(), nullptr);

    // What was handed out stays valid after the project closes: the held tree is still readable,
    // the held database refuses calls, and the context takes the reopened project's root.
    const auto db = m.Projects.GetProjectDb(prj, false);
    ASSERT_TRUE(m.Projects.CloseProjectDb(prj));
    EXPECT_NE(root->FindByPathEx(a, true), nullptr);
    EXPECT_THROW(db->QueryValue(QStringLiteral("SELECT 1")), EQzDbError);
    // Released so the next read can't be served by the old tree still held here.
    root.reset(); // the last holder of the closed project
    const auto reopened = ctx.RootFso();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened, m.Projects.GetProjectRootFSO(prj, false));
    EXPECT_NE(reopened->FindByPathEx(a, true), nullptr);

    EXPECT_EQ(ctx.GetCurrentRealFile(), QString());
    ctx.SetCurrentActiveDocPath(a);
    EXPECT_EQ(ctx.GetCurrentRealFile(), a);
    // A selected path that doesn't exist is passed over and the active document stands. The
    // selection further down exists, so it wins over the active document, even though it is a
    // folder.
    ctx.SetSelectedPaths({prj + QStringLiteral("/gone.docx")});
    EXPECT_EQ(ctx.GetCurrentRealFile(), a);
    ctx.SetSelectedPaths({prj + QStringLiteral("/Writings")});
    EXPECT_EQ(ctx.GetCurrentRealFile(), prj + QStringLiteral("/Writings"));
    EXPECT_TRUE(ctx.ActiveFilters().IsEmpty());
}

TEST(TProjectDbMgr, AFolderAddedFromOutsideKeepsTheExcludedFoldersBelowItOutOfTheTree)
{
    QuireTest::TempDir dir;
    const QString prj = dir.file(QStringLiteral("Book"));
    dir.write(QStringLiteral("Book/Writings/a.docx"), "a");
    TManagers m;
    // Written with a backslash and in other letter case than the folder on disk, Part2/Old, so the
    // match must ignore both differences.
    m.Projects.GetCachedProjectData(prj, true)->SetExcludedDirList({QStringLiteral("part2\\OLD")});
    m.Projects.LoadRootFSOForProject(prj, true, false, {}, true);
    const auto root = m.Projects.GetProjectRootFSO(prj, false);

    dir.write(QStringLiteral("Book/Part2/Old/o.docx"), "o");
    dir.write(QStringLiteral("Book/Part2/New/n.docx"), "n");
    // The change is handed in directly, with no watcher to wait for. It names just the top folder;
    // the call itself has to read what lies below and apply the exclusions there.
    ASSERT_TRUE(m.Projects.ApplyFolderChangeToTree(prj, TWatchAction::waAdded, QStringLiteral("Part2")));
    TFileSysObjEx* part2 = root->FindChildByName(QStringLiteral("Part2"));
    ASSERT_NE(part2, nullptr);
    EXPECT_NE(part2->FindChildByName(QStringLiteral("New")), nullptr);
    EXPECT_EQ(part2->FindChildByName(QStringLiteral("Old")), nullptr);
    m.Meta.WaitForQueuedWrites();
}

TEST(TProjectDbMgr, ALoadStoppedBetweenFoldersLeavesNoTreeAndTheNextLoadMakesItWhole)
{
    // The stop is asked between folders in every phase of a first load: the listing, the reading
    // of the folders' databases, the rows' caching, the storing of the new rows, the tree's build.
    // Forty folders give each phase about forty asks; the stop comes after the given number.
    constexpr int cFolders = 40;
    // With 0 the first ask already stops the load; the larger numbers move the stop into later
    // phases, 20 apart from the start and then 40.
    for (const int stopAfter : {0, 20, 60, 100, 140, 180}) {
        SCOPED_TRACE(stopAfter);
        QuireTest::TempDir dir;
        const QString prj = dir.file(QStringLiteral("Book"));
        for (int i = 0; i < cFolders; ++i)
            dir.write(QStringLiteral("Book/Writings/Part %1/Scene.docx").arg(i), "s");
        TManagers m;
        // Atomic, so the count holds whichever thread of the load does the asking.
        std::atomic<int> asked{0};
        // Answers true from ask number stopAfter + 1 on: with 20, twenty asks pass and the 21st
        // stops the load.
        const bool done = m.Projects.LoadRootFSOForProject(prj, nullptr, true, false, {}, true, nullptr,
                                                           [&] { return ++asked > stopAfter; });
        const auto root = m.Projects.GetProjectRootFSO(prj, false);
        ASSERT_NE(root, nullptr);
        if (done) {
            // Past every ask of this load: it ran to its end.
            EXPECT_GT(stopAfter, 4 * cFolders);
        } else {
            // Half a tree would pass for a loaded one, and the next open would keep it.
            EXPECT_FALSE(root->HasChildren());
        }
        // Loads again without a stop and without force. It does the work because the stopped load
        // left the root childless; a root with some children would count as loaded and stay
        // incomplete.
        ASSERT_TRUE(m.Projects.LoadRootFSOForProject(prj, nullptr, true, false, {}, true));
        TFileSysObjEx* writings = root->FindChildByName(QStringLiteral("Writings"));
        ASSERT_NE(writings, nullptr);
        ASSERT_EQ(writings->ChildrenEx()->Count(), cFolders);
        for (int i = 0; i < cFolders; ++i) {
            const QString scene = prj + QStringLiteral("/Writings/Part %1/Scene.docx").arg(i);
            const auto row = m.Meta.GetCachedFileMetadata(prj, scene, false, false);
            ASSERT_NE(row, nullptr) << scene.toStdString();
            // Storing the new rows is one of the phases a stop can cut short, so each row must
            // have its id by now, whichever of the two loads gave it.
            EXPECT_GT(row->ID, 0);
        }
        m.Meta.WaitForQueuedWrites();
    }
}
