// A project is the folder the writer keeps: a copy of it and its backup unzipped elsewhere open
// whole, and a listed project whose files were removed in the shell is not made again around another
// project without a question. Real windows, views, SQLite files and the start page's list.

#include "../workspace/AskingHost.h"
#include "../workspace/ToastHost.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ZipBackupMgr.h"
#include "data/MetadataDbMgr.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "views/ProjectList.h"
#include "views/Views.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include "TestUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class ProjectPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_shared<QuireTest::TAskingHost<QuireTest::TToastHost>>(toasts);
        WorkspaceHooks::Install(host);
        Views::RegisterViews();
        ctx = std::make_unique<TAppContext>(QSize(1400, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        // The central database is the process's: no project of an earlier test is listed.
        central()->Execute(QStringLiteral("DELETE FROM RecentPrject"));
        prj = QDir(dir.path()).filePath(QStringLiteral("Novel"));
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/three.docx"}) {
            const QString p = prj + u'/' + QString::fromLatin1(rel);
            QDir().mkpath(QFileInfo(p).path());
            ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(p)) << qPrintable(p);
        }
        w = newWindow();
    }
    void TearDown() override
    {
        list.reset();
        delete w.data();
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>());
    }
    std::shared_ptr<TCentralDb> central() { return ctx->App->GetCentralDbMgr().GetCentralDb(true); }
    TfrmMainTabs* newWindow()
    {
        auto* win = new TfrmMainTabs(ctx.get());
        win->MarkFirstShowHandled();
        return win;
    }
    /// The window goes, and its projects with it; their writes are made. A new window takes its place.
    void closeWindow()
    {
        delete w.data();
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        ASSERT_TRUE(ctx->DbThreadPool->WaitUntilIdle(60000));
        ASSERT_EQ(ctx->ProjectDbMgr->OpenProjectCount(), 0);
        w = newWindow();
    }
    TfrmProjectWorkSpace* activeProjectTab() const
    {
        return w ? dynamic_cast<TfrmProjectWorkSpace*>(w->GetActiveEditor()) : nullptr;
    }
    /// Waits for the walk of its documents that follows an open.
    static void waitForWalk(TfrmProjectWorkSpace* tab)
    {
        const QPointer<TfrmProjectWorkSpace> t(tab);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return !t || !t->IsWalkingAfterOpen(); }, 60000));
    }
    /// Every entry below a folder, hidden ones too, with its size and last change.
    static QStringList snapshot(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            out << QDir(folder).relativeFilePath(fi.filePath()) + u'|' + QString::number(fi.isDir() ? -1 : fi.size())
                    + u'|' + QString::number(fi.lastModified().toMSecsSinceEpoch());
        }
        out.sort();
        return out;
    }
    /// The start page's row of a folder, opened as a double-click opens it.
    void openFromStartPage(const QString& folder)
    {
        list.reset(TfrmBase::CreateForm<TfrmProjectList>(static_cast<QObject*>(nullptr), ctx.get(),
                                                         std::shared_ptr<IMainTabs>(), nullptr, nullptr));
        for (PVirtualNode n = list->treeList->GetFirstVisibleChild(list->treeList->RootNode()); n;
             n = list->treeList->GetNextVisible(n))
            if (list->ProjectOf(n)->FFullPath == folder) {
                list->TryOpenCurrentlySelectedProject(n);
                return;
            }
        ADD_FAILURE() << "not listed: " << qPrintable(folder);
    }
    /// Lists a folder as the most recently used project.
    void listAsLastUsed(const QString& folder)
    {
        TAppUtils::EnsureProjectRegisteredInCentralDb(folder, ctx->App->GetCentralDbMgr());
        TSQLRecentPrject row;
        ASSERT_TRUE(central()->Retrieve(QStringLiteral("FolderPath = ?"), {folder}, row));
        row.LastUseTime = QDateTime::currentDateTimeUtc().addSecs(3600);
        ASSERT_TRUE(central()->UpdateSingleRecord(row, QStringLiteral("LastUseTime")));
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    QPointer<TfrmMainTabs> w;
    std::unique_ptr<TfrmProjectList> list;
    QStringList toasts;
    std::shared_ptr<QuireTest::TAskingHost<QuireTest::TToastHost>> host;
};

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST_F(ProjectPlaceTest, ACopyAndARestoredBackupOpenWholeAndLeaveTheOriginalAlone)
{
    const QString one = QStringLiteral("/Writings/Part A/one.docx");
    // The writer's project, open with its own folder in the middle pane, one document given a
    // status; then closed, backed up, copied and unzipped beside it.
    TfrmProjectWorkSpace* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_NE(tab, nullptr);
    waitForWalk(tab);
    ASSERT_EQ(tab->GetFilePath(), prj);
    auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, prj + one, true, true);
    ASSERT_TRUE(row);
    row->StatusId = 7;
    ASSERT_TRUE(ctx->MetadataDbMgr->UpdateMetadata(*row, prj + one, QString(), false));
    closeWindow();

    const QString copy = dir.path() + QStringLiteral("/Novel copy");
    const QString restored = dir.path() + QStringLiteral("/Restored");
    ASSERT_TRUE(run(QStringLiteral("cp"), {QStringLiteral("-a"), prj, copy}));
    TBackupParams backup;
    backup.ProjectFolder = prj;
    backup.BackupTarget = dir.path();
    backup.DestZipFileName = QStringLiteral("Novel-backup.zip");
    TZipBackupMgr mgr(backup.BackupTarget);
    ASSERT_TRUE(mgr.ExecuteBackup(backup)) << qPrintable(backup.ErrorMsg);
    ASSERT_TRUE(
        run(QStringLiteral("unzip"), {QStringLiteral("-q"), backup.ArchivePath, QStringLiteral("-d"), restored}));
    const QStringList original = snapshot(prj);

    // The copy at the next start (it was used last), the restored one from the start page.
    for (const QString& folder : {copy, restored}) {
        SCOPED_TRACE(qPrintable(folder));
        listAsLastUsed(folder);
        if (folder == copy) {
            ASSERT_TRUE(w->TryOpenLastProject());
        } else {
            openFromStartPage(folder);
            ASSERT_TRUE(QuireTest::waitUntil([&] { return activeProjectTab() != nullptr; }, 60000));
        }
        TfrmProjectWorkSpace* opened = activeProjectTab();
        ASSERT_NE(opened, nullptr);
        waitForWalk(opened);
        EXPECT_EQ(opened->GetProjectFolderPath(), folder);
        EXPECT_EQ(opened->GetFilePath(), folder) << "its own folder, not the original's";
        TWorkSpaceContext& ws = *opened->GetCurrentWorkspaceContext();
        ASSERT_TRUE(ws.RootFso());
        TFileSysObjEx* doc = ws.RootFso()->FindByPath(folder + one, true);
        ASSERT_NE(doc, nullptr) << "the tree shows the project's documents";
        ASSERT_NE(doc->MetaData(), nullptr);
        EXPECT_EQ(doc->MetaData()->StatusId, 7);
        EXPECT_FALSE(ctx->MetadataDbMgr->IsDbOpen(prj + QStringLiteral("/Writings/Part A")));
        closeWindow();
        EXPECT_EQ(snapshot(prj), original) << "the original is untouched";
    }

    // The backup restored once the original is lost.
    ASSERT_TRUE(QDir(prj).removeRecursively());
    const QString alone = dir.path() + QStringLiteral("/Restored alone");
    ASSERT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-q"), backup.ArchivePath, QStringLiteral("-d"), alone}));
    listAsLastUsed(alone);
    openFromStartPage(alone);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return activeProjectTab() != nullptr; }, 60000));
    waitForWalk(activeProjectTab());
    EXPECT_EQ(activeProjectTab()->GetFilePath(), alone);
}

TEST_F(ProjectPlaceTest, AListedProjectWhoseFilesAreGoneAsksBeforeItIsMadeAroundAnotherProject)
{
    // A project on the shelf, used once, then its files removed in the shell; the writer's novel, a
    // project of its own, moved into it since.
    const QString shelf = dir.path() + QStringLiteral("/Shelf");
    QDir().mkpath(shelf);
    ASSERT_NE(w->OpenProjectInTab(shelf, false, false, QString(), TFileViewMode::fvmUndefined), nullptr);
    closeWindow();
    ASSERT_NE(w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined), nullptr);
    closeWindow();
    ASSERT_TRUE(QDir(shelf).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(shelf));
    ASSERT_TRUE(QDir().rename(prj, shelf + QStringLiteral("/Novel")));
    const QStringList before = snapshot(shelf);
    host->Asked.clear();

    // Cancel: nothing is written.
    host->Answer = false;
    openFromStartPage(shelf);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !host->Asked.isEmpty(); }, 60000));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !w->FindProjectTab(shelf); }, 60000));
    EXPECT_EQ(host->Asked,
              QStringList{QStringLiteral("The folder you're opening as a project folder is a parent "
                                         "folder of another project folder. Continue?")});
    EXPECT_EQ(snapshot(shelf), before);

    // OK: the writer chose it, and the project is made.
    host->Asked.clear();
    host->Answer = true;
    openFromStartPage(shelf);
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return activeProjectTab() && activeProjectTab()->GetProjectFolderPath() == shelf; }, 60000));
    waitForWalk(activeProjectTab());
    EXPECT_EQ(host->Asked.value(0),
              QStringLiteral("The folder you're opening as a project folder is a parent folder "
                             "of another project folder. Continue?"));
    EXPECT_TRUE(QFileInfo::exists(shelf + QStringLiteral("/project.metad")));
}
