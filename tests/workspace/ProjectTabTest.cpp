// A project opened in tabs of top-level windows: the first and later opens, which tab a request
// lands in, the panes of the project body, the middle pane, selection and the shared databases.

#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/forms/AppActions.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDbCommits.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "data/search/SearchResult.h"
#include "data/search/SearchUtils.h"
#include "foundation/ParamManager.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzDropDownStringListChooserFormU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "workspace/DocContent.h"
#include "workspace/FileEditors.h"
#include "workspace/IWorkspace.h"
#include "workspace/LeftPaneViews.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include "../office/DocxFixture.h"
#include "StandInForms.h"
#include "ui/QzFlashMessagePanelFormU.h"

#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {
/// The workspace's host, with the prompts answered and the toasts kept by the test.
struct TScriptedHost : TWorkspaceUiApplication
{
    std::function<bool(const QString& text)> OnPrompt;
    std::function<void(const QString& text)> OnToast;
    bool Prompt(TPromptKind, const QString& text) override { return OnPrompt(text); }
    void ShowToast(const QString& text, TNotificationType, int) override { OnToast(text); }
};
} // namespace

namespace {

/// A find view for the tests: the find pane's form is another view's, not built here.
class TProbeFindView : public TfrmBaseLeftPaneView
{
    Q_OBJECT
public:
    using TfrmBaseLeftPaneView::TfrmBaseLeftPaneView;
    TLeftPaneView GetSupportedViewType() const override { return TLeftPaneView::lpvFind; }
};

/// An editor of ".paneprobe" files that cannot load another file: the middle pane must replace it.
/// (A kind of its own: the window tests register ".probe", and the first registration wins.)
class TProbeFileEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    using TfrmBaseFileEditor::TfrmBaseFileEditor;
    bool CanEditorLoadAnotherFile() const override { return false; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
};

class TProbeFileService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override
    {
        return EditorClassOf<TProbeFileEditor>().ClassName;
    }
};

/// An editor of ".unsavable" files holding changes it cannot save until told to drop them.
class TUnsavableEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    using TfrmBaseFileEditor::TfrmBaseFileEditor;
    bool CanEditorLoadAnotherFile() const override { return false; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
    bool IsModified() const override { return FModified; }
    bool SaveFile(bool) override { return false; }
    bool CloseFile(bool aSave, bool) override
    {
        FRefused = aSave && FModified;
        if (!aSave)
            FModified = false;
        return !FRefused;
    }
    bool IsCloseRefused() const override { return FRefused; }

private:
    bool FModified = true;
    bool FRefused = false;
};

class TUnsavableService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override
    {
        return EditorClassOf<TUnsavableEditor>().ClassName;
    }
};

/// An editor of ".typing" files that holds what the writer typed until it is saved (appended) to
/// the path it has: a save to a stale path shows as a file there again.
class TTypingEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    using TfrmBaseFileEditor::TfrmBaseFileEditor;
    bool CanEditorLoadAnotherFile() const override { return false; }
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
    bool IsModified() const override { return !Typed.isEmpty(); }
    bool SaveFile(bool) override
    {
        QFile f(GetFilePath());
        if (!f.open(QIODevice::Append))
            return false;
        f.write(Typed.toUtf8());
        Typed.clear();
        return true;
    }
    bool CloseFile(bool aSave, bool) override { return !aSave || !IsModified() || SaveFile(true); }
    QString Typed;
};

class TTypingService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override
    {
        return EditorClassOf<TTypingEditor>().ClassName;
    }
};

class ProjectTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto host = std::make_shared<TScriptedHost>();
        host->OnPrompt = [this](const QString& text) {
            prompts << text;
            return answer;
        };
        host->OnToast = [this](const QString& text) { toasts << text; };
        WorkspaceHooks::Install(host);
        StandInForms::Register();
        TLeftPaneViewFormClassProvider::GetInst().RegisterFormClass(
            TLeftPaneView::lpvFind, ViewFormClassOf<TProbeFindView, TfrmBaseLeftPaneView>());
        EditorFormRegistry::Register(EditorClassOf<TProbeFileEditor>());
        EditorFormRegistry::Register(EditorClassOf<TUnsavableEditor>());
        EditorFormRegistry::Register(EditorClassOf<TTypingEditor>());
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            QStringLiteral(".typing"),
            [](const IDocTypeHostPtr& host) { return std::make_shared<TTypingService>(host); });
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            QStringLiteral(".unsavable"),
            [](const IDocTypeHostPtr& host) { return std::make_shared<TUnsavableService>(host); });
        TDocTypeServiceProvider::GetInst().RegisterDocTypeService(
            QStringLiteral(".paneprobe"),
            [](const IDocTypeHostPtr& host) { return std::make_shared<TProbeFileService>(host); });
        ctx = std::make_unique<TAppContext>(QSize(1600, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        // The central database is the process's too: no project of an earlier test is the last one.
        ctx->App->GetCentralDbMgr().GetCentralDb(true)->Execute(QStringLiteral("DELETE FROM RecentPrject"));
        // The settings file is the process's: every test starts from the defaults of the panes.
        conf(AppConfigKeys::confVisibleLeftPane, 0);
        conf(AppConfigKeys::confVisibleRightPane, -1);
        prj = QDir(dir.path()).filePath(QStringLiteral("Novel"));
        for (const char* rel : {"Writings/Part A/one.docx", "Writings/Part A/two.docx", "Writings/Part B/three.docx",
                                "Writings/Loose/Default.docx", "Writings/four.docx"})
            doc(QString::fromLatin1(rel));
        QDir().mkpath(prj + QStringLiteral("/Writings/Empty"));
        w = newWindow();
    }
    void TearDown() override
    {
        for (auto& win : windows)
            delete win.data();
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->Shutdown(5000, 5);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no prompt into a fixture gone
    }
    QString doc(const QString& rel) const
    {
        const QString p = prj + u'/' + rel;
        QDir().mkpath(QFileInfo(p).path());
        EXPECT_TRUE(TAppUtils::CreateBlankMainDocFile(p)) << qPrintable(p);
        return p;
    }
    static void writeText(const QString& path, const char* text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
        f.write(text);
    }
    /// The documents with a text row in the project's database.
    int TextRows()
    {
        int n = 0;
        ctx->ProjectDbMgr->GetProjectDb(prj, true)->Query(QStringLiteral("SELECT count(*) FROM DocFTS"), {},
                                                          [&](const QVariantList& r) {
                                                              n = r.value(0).toInt();
                                                              return false;
                                                          });
        return n;
    }
    TfrmMainTabs* newWindow()
    {
        auto* win = new TfrmMainTabs(ctx.get());
        win->MarkFirstShowHandled();
        windows << win;
        return win;
    }
    /// Opens the project in a tab, and waits for the walk of its file records that follows a first
    /// open (its documents to read are listed then).
    TfrmProjectWorkSpace* open(TfrmMainTabs* win, const QString& folder, bool skipActivation = false,
                               const QString& file = QString())
    {
        QPointer<TfrmProjectWorkSpace> tab = dynamic_cast<TfrmProjectWorkSpace*>(
            win->OpenProjectInTab(folder, false, skipActivation, file, TFileViewMode::fvmUndefined));
        EXPECT_TRUE(QuireTest::waitUntil([&] { return !tab || !tab->IsWalkingAfterOpen(); }, 60000));
        return tab.data();
    }
    /// Runs `fn` once, in the first turn of events served after the project's tab is made (the open
    /// serves them while its work runs on workers).
    void whenTabAppears(std::function<void()> fn)
    {
        auto* poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [this, poll, fn] {
            if (!w->FindProjectTab(prj))
                return;
            poll->stop();
            poll->deleteLater();
            fn();
        });
        poll->start(0);
    }
    /// Gives the document's metadata row a status, stored at once.
    void setStatus(const QString& path, qint64 status)
    {
        auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, path, true, true);
        ASSERT_TRUE(row) << qPrintable(path);
        row->StatusId = status;
        ASSERT_TRUE(ctx->MetadataDbMgr->UpdateMetadata(*row, path, QString(), false));
    }
    /// The status stored in the metadata database of the path's folder (bypassing the cache); -1
    /// without a row.
    qint64 storedStatus(const QString& path)
    {
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        TSQLFileMeta rec;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db
            || !db->LoadFileMetadataByFullPath(path, rec))
            return -1;
        return rec.StatusId;
    }
    /// The plain tree of the tab's left pane.
    TfrmProjectTreeLeftPaneView* plainTree(TfrmProjectWorkSpace* tab)
    {
        EXPECT_TRUE(tab->Body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()));
        return dynamic_cast<TfrmProjectTreeLeftPaneView*>(tab->Body()->GetActiveLeftPaneForm());
    }
    void conf(const char* key, const QVariant& v) { ctx->Conf->SetParam(QString::fromLatin1(key), v); }
    int confInt(const char* key) const { return ctx->Conf->GetParam(QString::fromLatin1(key)).toInt(); }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    QList<QPointer<TfrmMainTabs>> windows;
    TfrmMainTabs* w = nullptr;
    bool answer = false;
    QStringList prompts, toasts;
};

} // namespace

TEST_F(ProjectTabTest, TheFirstOpenLoadsAndUpgradesALaterOneOnlyShows)
{
    int afterOpen = 0;
    const auto afterOpenSub =
        ctx->GlobalEventBus->Subscribe<TEventAfterOpenProject>(this, [&](TEventAfterOpenProject&) { ++afterOpen; });
    TfrmProjectWorkSpace* first = open(w, prj);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->LastOpenWasFirstLoad());
    const QStringList flashes = first->LastOpenFlashMessages();
    ASSERT_GE(flashes.size(), 4);
    EXPECT_TRUE(flashes.first().startsWith(QStringLiteral("Loading project: ")));
    EXPECT_TRUE(flashes.contains(QStringLiteral("Upgrading the project data (only if needed)")));
    EXPECT_TRUE(flashes.contains(QStringLiteral("Tidying up project: ") + prj));
    // The walk of the file records runs after the tree shows, with no message over it.
    EXPECT_TRUE(flashes.filter(QStringLiteral("Ensure Indexed")).isEmpty()) << qPrintable(flashes.join(u'|'));
    EXPECT_TRUE(flashes.last().startsWith(QStringLiteral("Loading project: ")));
    EXPECT_EQ(first->GetProjectFolderPath(), prj);
    EXPECT_EQ(w->TabCaption(w->ActiveTab()), QStringLiteral("Novel | Novel"));
    auto info = ctx->ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info && info->RootFso);
    TFileSysObjEx* root = info->RootFso.get();
    EXPECT_TRUE(root->FindByPath(prj + QStringLiteral("/Writings/Part B/three.docx"), true));
    EXPECT_TRUE(info->FolderWatcher->IsRunning());
    const int watched = info->FolderWatcher->WatchedFolderCount();

    // A second tab of the same project: no flash, the same tree, the watcher left as it was.
    TfrmProjectWorkSpace* second = open(w, prj, true);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->LastOpenWasFirstLoad());
    EXPECT_TRUE(second->LastOpenFlashMessages().isEmpty());
    EXPECT_EQ(ctx->ProjectDbMgr->GetProjectRuntimeInfo(prj, false)->RootFso.get(), root);
    EXPECT_EQ(info->FolderWatcher->WatchedFolderCount(), watched);
    EXPECT_EQ(w->CountTabsOfFile(prj), 2);
    EXPECT_EQ(afterOpen, 2);
    ctx->GlobalEventBus->Unregister(this);
}

TEST_F(ProjectTabTest, TheFirstOpensWritesOnTheWindowsThreadDoNotGrowWithTheProjectsTopLevelEntries)
{
    // Each write the first open makes is made durable, a sync of the disk that a busy disk makes
    // slow: those made on the window's thread (while no event is served) must not add up with the
    // entries at the top of the project. Two projects, alike but for forty top-level folders.
    const auto commitsOfFirstOpen = [this](const QString& folder) {
        const quint64 before = QzDbCommits::OnThisThread();
        QPointer<TfrmProjectWorkSpace> tab = dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(folder, false, false, QString(), TFileViewMode::fvmUndefined));
        const quint64 made = QzDbCommits::OnThisThread() - before;
        EXPECT_TRUE(tab && tab->LastOpenWasFirstLoad()) << qPrintable(folder);
        EXPECT_TRUE(QuireTest::waitUntil([&] { return !tab || !tab->IsWalkingAfterOpen(); }, 60000));
        return made;
    };
    const QString many = QDir(dir.path()).filePath(QStringLiteral("Saga"));
    ASSERT_TRUE(QDir().mkpath(many + QStringLiteral("/Writings/Part A")));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QDir().mkpath(many + QStringLiteral("/Notes %1").arg(i)));
    ASSERT_TRUE(QDir().mkpath(prj + QStringLiteral("/Notes")));
    const quint64 few = commitsOfFirstOpen(prj);
    const quint64 more = commitsOfFirstOpen(many);
    EXPECT_LE(more, few + 2) << few << " then " << more;
    // The set-up made the same: a row for every top-level entry, in the order of the tree.
    auto info = ctx->ProjectDbMgr->GetProjectRuntimeInfo(many, false);
    ASSERT_TRUE(info && info->RootFso);
    EXPECT_GE(info->RootFso->ChildrenEx()->Count(), 40);
    ctx->MetadataDbMgr->WaitForQueuedWrites();
    std::shared_ptr<TMetadataDb> db;
    ASSERT_TRUE(ctx->MetadataDbMgr->GetMetadataDbInFolder(many, db, false) && db);
    TFileSysObjExList* kids = info->RootFso->ChildrenEx();
    for (int i = 0; i < kids->Count(); ++i) {
        TSQLFileMeta rec;
        ASSERT_TRUE(db->LoadFileMetadataByFullPath(kids->Items(i)->FullPath(), rec))
            << qPrintable(kids->Items(i)->FullPath());
        EXPECT_EQ(rec.DisplayOrder, i) << qPrintable(kids->Items(i)->FullPath());
    }
}

TEST_F(ProjectTabTest, AnOpenMarksTheWebsiteForRegeneration)
{
    // What changed while the project was closed reached no watch: the next generation makes every
    // page again, each open of a tab included.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_NE(open(w, prj), nullptr);
    const QDateTime first = ctx->ProjectDbMgr->ReadSiteGenRelatedDataLastModTimeUtc(prj);
    EXPECT_TRUE(first.isValid() && first >= before) << qPrintable(first.toString(Qt::ISODateWithMs));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return QDateTime::currentDateTimeUtc() > first; }, 60000));
    ASSERT_NE(open(w, prj, true), nullptr);
    EXPECT_GT(ctx->ProjectDbMgr->ReadSiteGenRelatedDataLastModTimeUtc(prj), first);
}

TEST_F(ProjectTabTest, TheFirstOpenBuildsTheTagTableFromTheRowsItsTreeLoadReadThenLoadsTheTagCache)
{
    // Tagged rows where the tree's load reads them, in a hidden folder it passes over, and of a
    // document gone from disk; one tag is in the table already under another case.
    const auto tag = [&](const QString& path, std::initializer_list<std::pair<qint64, const char*>> tags) {
        auto row = ctx->MetadataDbMgr->GetCachedFileMetadata(prj, path, true, true);
        ASSERT_TRUE(row) << qPrintable(path);
        for (const auto& [id, name] : tags)
            row->TryAddTag(id, QString::fromLatin1(name));
        ASSERT_TRUE(ctx->MetadataDbMgr->UpdateMetadata(*row, path, QString(), false));
    };
    tag(prj + QStringLiteral("/Writings/Part A/one.docx"), {{101, "Red"}, {102, "Blue"}});
    tag(prj + QStringLiteral("/Writings/Part B/three.docx"), {{101, "Red"}, {105, "RED"}});
    tag(doc(QStringLiteral(".notes/Ideas/idea.docx")), {{103, "Green"}});
    const QString gone = doc(QStringLiteral("Writings/gone.docx"));
    tag(gone, {{104, "Ghost"}});
    ASSERT_TRUE(QFile::remove(gone));
    {
        auto db = ctx->ProjectDbMgr->GetProjectDb(prj, true);
        TSQLTag blue;
        blue.ID = 200;
        blue.TagName = QStringLiteral("blue");
        ASSERT_GT(db->AddSingleRecordToDb(blue, false), 0);
    }
    // Opened as a new process opens it: its databases closed.
    ctx->ProjectDbMgr->CloseProjectDb(prj);
    ctx->MetadataDbMgr->CloseMetadataDb(prj, true);

    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    const auto db = ctx->ProjectDbMgr->GetProjectDb(prj, false);
    ASSERT_TRUE(db);
    QStringList tags;
    db->Query(QStringLiteral("SELECT ID, TagName FROM Tag ORDER BY ID"), {}, [&](const QVariantList& r) {
        tags << r.value(0).toString() + u':' + r.value(1).toString();
        return true;
    });
    EXPECT_EQ(tags, QStringList({"101:Red", "103:Green", "200:blue"}));
    bool moved = false;
    EXPECT_TRUE(db->ReadBoolOption(QStringLiteral("conTagDataMigratedFromCentralDbToPrjDb"), moved) && moved);
    // The tag cache the views read was loaded after the move.
    EXPECT_TRUE(db->GetCachedTagById(101));
    EXPECT_TRUE(db->GetCachedTagById(103));
    EXPECT_TRUE(db->GetCachedTagById(200));
    EXPECT_FALSE(db->GetCachedTagById(104));
}

class ProjectTabSchemaTest : public ProjectTabTest, public ::testing::WithParamInterface<std::pair<int, int>>
{};

TEST_P(ProjectTabSchemaTest, TheProjectDatabaseVersionIsRaisedToSevenOnly)
{
    const auto [before, after] = GetParam();
    {
        auto db = ctx->ProjectDbMgr->EnsureProjectDbExist(prj);
        ASSERT_TRUE(db);
        db->WriteDbSchemaVersionNum(before);
        ctx->ProjectDbMgr->CloseProjectDb(prj);
    }
    ASSERT_NE(open(w, prj), nullptr);
    EXPECT_EQ(ctx->ProjectDbMgr->GetProjectDb(prj, false)->ReadDbSchemaVersionNum(), after);
}
INSTANTIATE_TEST_SUITE_P(Versions, ProjectTabSchemaTest,
                         ::testing::Values(std::pair{3, 7}, std::pair{7, 7}, std::pair{9, 9}));

TEST_F(ProjectTabTest, ProjectsInTabsOpenActivateAndCompareByTheFolderItself)
{
    // Refused without a folder; the extension is never doubled, in any letter case.
    EXPECT_EQ(open(w, prj + QStringLiteral("/nothing")), nullptr);
    TfrmProjectWorkSpace* tab = open(w, prj + QStringLiteral(".VIRTUAL_prj"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetProjectFolderPath(), prj);

    // Without skipping activation an open project's tab comes to the front instead.
    w->OpenStartPage();
    ASSERT_EQ(w->TabCount(), 2);
    EXPECT_EQ(open(w, prj + u'/'), nullptr);
    EXPECT_EQ(w->TabCount(), 2);
    EXPECT_EQ(w->GetActiveWorkspace(), static_cast<IWorkspace*>(tab));

    // One folder whatever the spelling: a trailing "/", "." and a link are the same project; a
    // folder whose name differs in case is another one.
    const QString link = dir.path() + QStringLiteral("/link-to-novel");
    ASSERT_TRUE(QFile::link(prj, link));
    for (const QString& same : {prj + u'/', prj + QStringLiteral("/Writings/.."), link})
        EXPECT_TRUE(w->IsProjectOpened(same)) << qPrintable(same);
    QDir().mkpath(dir.path() + QStringLiteral("/novel"));
    EXPECT_FALSE(w->IsProjectOpened(dir.path() + QStringLiteral("/novel")));
    EXPECT_EQ(w->CountTabsOfFile(link), 1);
    EXPECT_EQ(w->CountTabsOfFile(QString()), 0);

    // A request posted on the bus always opens a further tab; a file another tab shows is dropped.
    const QString one = prj + QStringLiteral("/Writings/Part A/one.docx");
    w->OpenFileInContainer(one, QString(), false, false, QString(), nullptr, nullptr, TFileViewMode::fvmDocContent);
    const int before = w->TabCount();
    ctx->GlobalEventBus->Post(
        std::make_unique<TEventNeedOpenProject>(nullptr, link, TFileViewMode::fvmUndefined, one, false));
    ASSERT_EQ(w->TabCount(), before + 1);
    auto* again = dynamic_cast<TfrmProjectWorkSpace*>(w->GetActiveEditor());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetProjectFolderPath(), prj);
    EXPECT_EQ(again->GetFilePath(), prj); // the middle pane shows the project, not the file
}

TEST_F(ProjectTabTest, AProjectOpenedThroughALinkAndThroughItsFolderIsOneProject)
{
    const QString link = dir.path() + QStringLiteral("/Novel link");
    ASSERT_TRUE(QFile::link(prj, link));
    TfrmProjectWorkSpace* tab = open(w, link);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetProjectFolderPath(), prj);
    const int dbs = ctx->MetadataDbMgr->OpenDbCount();
    EXPECT_TRUE(ctx->MetadataDbMgr->IsDbOpen(prj + QStringLiteral("/Writings/Part A")));
    EXPECT_FALSE(ctx->MetadataDbMgr->IsDbOpen(link + QStringLiteral("/Writings/Part A")));

    // Through the real folder: the tab comes to the front, nothing is loaded a second time.
    w->OpenStartPage();
    EXPECT_EQ(open(w, prj), nullptr);
    EXPECT_EQ(w->TabCount(), 2);
    EXPECT_EQ(w->GetActiveWorkspace(), static_cast<IWorkspace*>(tab));
    EXPECT_EQ(w->CountTabsOfFile(prj), 1);
    EXPECT_EQ(ctx->MetadataDbMgr->OpenDbCount(), dbs);

    // One entry in the recent list, under the real folder.
    ctx->DbThreadPool->WaitUntilIdle(5000);
    QStringList recent;
    ctx->App->GetCentralDbMgr().GetCentralDb(true)->Query(QStringLiteral("SELECT FolderPath FROM RecentPrject"), {},
                                                          [&](const QVariantList& r) {
                                                              recent << r.value(0).toString();
                                                              return true;
                                                          });
    EXPECT_EQ(recent, QStringList{prj});
}

TEST_F(ProjectTabTest, TheLastProjectReopensWithItsDocument)
{
    EXPECT_FALSE(w->TryOpenLastProject());
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*tab->GetCurrentWorkspaceContext(), two, nullptr,
                                                TFileSelectorType::dstMainNavOutline, false));
    EXPECT_EQ(tab->GetFilePath(), two);
    ASSERT_TRUE(ctx->DbThreadPool->WaitUntilIdle(5000));
    w->CloseTabsExcept(nullptr);
    ASSERT_EQ(ctx->ProjectDbMgr->OpenProjectCount(), 0);

    TfrmMainTabs* next = newWindow();
    ASSERT_TRUE(next->TryOpenLastProject());
    auto* reopened = dynamic_cast<TfrmProjectWorkSpace*>(next->GetActiveEditor());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetFilePath(), two);
    EXPECT_TRUE(next->TabCaption(next->ActiveTab()).startsWith(QStringLiteral("two")));
    EXPECT_TRUE(next->TabCaption(next->ActiveTab()).endsWith(QStringLiteral(" | Novel")));
    // Asked again, the open tab is activated and nothing new opens.
    EXPECT_FALSE(next->TryOpenLastProject());
    EXPECT_EQ(next->TabCount(), 1);
}

namespace {

/// An application whose documents are edited in an office: its start waits, on the thread it was
/// called on, until the UI thread has served an event posted from there.
class TOfficeHostApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    bool HostAppMayNeedStarting() const override { return Starts == 0; }
    void StartHostAppIfNeeded() override
    {
        ++Starts;
        Thread = std::this_thread::get_id();
        std::atomic<bool> served{false};
        QMetaObject::invokeMethod(
            &Context,
            [this, &served] {
                if (WhileStarting)
                    WhileStarting();
                served = true;
            },
            Qt::QueuedConnection);
        QElapsedTimer t;
        t.start();
        while (!served && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ServedMeanwhile = served.load();
    }
    QObject Context;
    std::function<void()> WhileStarting; ///< run on the UI thread during the start
    std::atomic<int> Starts{0};
    std::thread::id Thread;
    bool ServedMeanwhile = false;
};

} // namespace

TEST_F(ProjectTabTest, TheOfficeOfTheDocumentAProjectOpensWithStartsOnAWorkerWhileTheWindowAnswers)
{
    // The office's first start in a session takes seconds: it runs before the document's editor
    // opens, on a worker, while the window serves events. A project shown without such a document
    // starts nothing.
    auto office = std::make_shared<TOfficeHostApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
    ctx->App = office;
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    auto* tab =
        dynamic_cast<TfrmProjectWorkSpace*>(w->OpenProjectInTab(prj, false, false, two, TFileViewMode::fvmDocContent));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetFilePath(), two);
    EXPECT_EQ(office->Starts, 1);
    EXPECT_NE(office->Thread, std::this_thread::get_id());
    EXPECT_TRUE(office->ServedMeanwhile);
    ASSERT_TRUE(ctx->DbThreadPool->WaitUntilIdle(5000));
    w->CloseTabsExcept(nullptr);

    // The project's folders in the outliner, and a document in an outliner, need no office.
    ASSERT_NE(open(w, prj), nullptr);
    w->CloseTabsExcept(nullptr);
    ASSERT_NE(w->OpenProjectInTab(prj, false, false, two, TFileViewMode::fvmMajorColOutliner), nullptr);
    EXPECT_EQ(office->Starts, 1);
}

TEST_F(ProjectTabTest, TheFirstDocumentChosenInTheOutlinerStartsTheOfficeOnAWorkerAndTheLastChoiceOpens)
{
    // A document chosen in the outliner before the office runs: the office starts on a worker while
    // the window answers, and a second choice made meanwhile is the one that opens after it.
    auto office = std::make_shared<TOfficeHostApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
    ctx->App = office;
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(office->Starts, 0);
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    const QString three = prj + QStringLiteral("/Writings/Part B/three.docx");
    office->WhileStarting = [&] {
        TAppUtils::SelectFSOInWorkspace(ws, three, nullptr, TFileSelectorType::dstMainNavOutline, false);
    };
    TAppUtils::SelectFSOInWorkspace(ws, two, nullptr, TFileSelectorType::dstMainNavOutline, false);
    EXPECT_EQ(office->Starts, 1);
    EXPECT_NE(office->Thread, std::this_thread::get_id());
    EXPECT_TRUE(office->ServedMeanwhile);
    EXPECT_EQ(tab->GetFilePath(), three);

    // Once it runs, a document opens without waiting for anything.
    TAppUtils::SelectFSOInWorkspace(ws, two, nullptr, TFileSelectorType::dstMainNavOutline, false);
    EXPECT_EQ(tab->GetFilePath(), two);
    EXPECT_EQ(office->Starts, 1);
}

class ProjectTabWindowsTest : public ProjectTabTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(ProjectTabWindowsTest, AProjectInTwoWindowsClosesWithItsLastTabInEitherOrder)
{
    TfrmMainTabs* other = newWindow();
    TfrmProjectWorkSpace* a = open(w, prj);
    TfrmProjectWorkSpace* b = open(other, prj);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(b->LastOpenWasFirstLoad());
    TfrmMainTabs* firstToGo = GetParam() ? w : other;
    TfrmMainTabs* lastToGo = GetParam() ? other : w;
    TfrmProjectWorkSpace* survivor = GetParam() ? b : a;

    firstToGo->CloseTabsExcept(nullptr);
    ASSERT_EQ(ctx->ProjectDbMgr->OpenProjectCount(), 1);
    // The other window keeps working on the same databases and tree.
    const QString three = prj + QStringLiteral("/Writings/Part B/three.docx");
    EXPECT_TRUE(TAppUtils::SelectFSOInWorkspace(*survivor->GetCurrentWorkspaceContext(), three, nullptr,
                                                TFileSelectorType::dstMainNavOutline, false));
    EXPECT_EQ(survivor->GetFilePath(), three);
    EXPECT_TRUE(ctx->ProjectDbMgr->GetProjectDb(prj, false)->ReadDbSchemaVersionNum() >= 7);

    lastToGo->CloseTabsExcept(nullptr);
    EXPECT_EQ(ctx->ProjectDbMgr->OpenProjectCount(), 0);
    EXPECT_EQ(ctx->ProjectDbMgr->ProjectUserCount(prj), 0);
}
INSTANTIATE_TEST_SUITE_P(Orders, ProjectTabWindowsTest, ::testing::Bool());

TEST_F(ProjectTabTest, SelectionsOpenInTheMiddlePaneOnlyFromTheNavigatingViews)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    const QString one = prj + QStringLiteral("/Writings/Part A/one.docx");
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    int posted = 0;
    const auto postedSub =
        TAppUtils::WorkspaceBusOf(&ws)->Subscribe<TEventDocSelected>(this, [&](TEventDocSelected&) { ++posted; });

    EXPECT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, one, nullptr, TFileSelectorType::dstMainNavOutline, false));
    EXPECT_EQ(tab->GetFilePath(), one);
    // The same node again posts nothing unless forced.
    TFileSysObjEx* node = ws.SingleSelectedFso();
    EXPECT_FALSE(TAppUtils::SelectFSOInWorkspace(ws, node, nullptr, TFileSelectorType::dstMainNavOutline, false, false,
                                                 TFileViewMode::fvmUndefined));
    EXPECT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, node, nullptr, TFileSelectorType::dstMainNavOutline, false, true,
                                                TFileViewMode::fvmUndefined));
    EXPECT_EQ(posted, 2);

    // A selection made in a view inside the middle pane does not replace that view...
    EXPECT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, two, nullptr, TFileSelectorType::dstCorkboardView, false));
    EXPECT_EQ(tab->GetFilePath(), one);
    // ...but it is remembered as the last selected file.
    ASSERT_TRUE(ctx->DbThreadPool->WaitUntilIdle(5000));
    EXPECT_EQ(TAppUtils::ReadProjectLastSelectedFile(*ctx, prj), two);
    TAppUtils::WorkspaceBusOf(&ws)->Unregister(this);

    const std::vector<std::pair<TFileSelectorType, bool>> table = {
        {TFileSelectorType::dstUndefined, false},        {TFileSelectorType::dstMainNavOutline, true},
        {TFileSelectorType::dstCorkboardView, false},    {TFileSelectorType::dstProjectWorkspaceTab, false},
        {TFileSelectorType::dstNextPrevButtons, true},   {TFileSelectorType::dstMajorColOutliner, false},
        {TFileSelectorType::dstSearchResultList, true},  {TFileSelectorType::dstGroupByStarView, true},
        {TFileSelectorType::dstGroupByStatusView, true}, {TFileSelectorType::dstGroupByLabelView, true},
        {TFileSelectorType::dstGroupByTagView, true},    {TFileSelectorType::dstGroupByCardBackgroundView, true},
        {TFileSelectorType::dstFileSwitcher, true}};
    for (const auto& [type, opens] : table)
        EXPECT_EQ(TfrmProjectWorkspaceInner::SelectorTypeOpensDocument(type), opens) << int(type);
}

TEST_F(ProjectTabTest, NextAndPreviousWalkTheOutlineDepthFirst)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    auto root = ws.RootFso();
    ASSERT_TRUE(root);
    auto node = [&](const QString& rel) {
        return rel.isEmpty() ? root.get() : root->FindByPath(prj + u'/' + rel, true);
    };
    auto rel = [&](TFileSysObjEx* n) {
        return n ? TAppUtils::CalcPathRelativeToProject(n->FullPath(), prj) : QStringLiteral("-");
    };
    // The walk is over the tree as loaded (sorted by display order): find the last node, the
    // deepest last descendant and a first top-level node from the tree itself.
    TFileSysObjEx* writings = node(QStringLiteral("Writings"));
    ASSERT_TRUE(writings);
    TFileSysObjEx* firstTop = static_cast<TFileSysObjEx*>(root->GetFirstChild());
    EXPECT_EQ(TAppUtils::PrevNodeInOutline(firstTop), root.get()); // previous of the first top node: the root
    EXPECT_EQ(TAppUtils::PrevNodeInOutline(root.get()), nullptr);
    TFileSysObjEx* last = static_cast<TFileSysObjEx*>(root->GetBottomMostChild());
    EXPECT_EQ(TAppUtils::NextNodeInOutline(last), nullptr);
    EXPECT_EQ(TAppUtils::NextNodeInOutline(root.get()), firstTop);
    // Folders are visited like documents: a folder's next is its first child.
    TFileSysObjEx* partA = node(QStringLiteral("Writings/Part A"));
    ASSERT_TRUE(partA);
    EXPECT_EQ(TAppUtils::NextNodeInOutline(partA), partA->GetFirstChild());
    // From a node after a folder with nested children, previous is that folder's deepest last node.
    TFileSysObjEx* nested = nullptr;
    for (TQzTreeNode* n = writings->GetFirstChild(); n && !nested; n = n->GetNextSibing())
        if (n->HasChildren() && n->GetNextSibing())
            nested = static_cast<TFileSysObjEx*>(n);
    ASSERT_TRUE(nested);
    TFileSysObjEx* afterNested = static_cast<TFileSysObjEx*>(nested->GetNextSibing());
    EXPECT_EQ(rel(TAppUtils::PrevNodeInOutline(afterNested)),
              rel(static_cast<TFileSysObjEx*>(nested->GetBottomMostChild())));
    // Next from a last child climbs to the parent's next sibling.
    TFileSysObjEx* lastOfNested = static_cast<TFileSysObjEx*>(nested->GetLastChild());
    if (!lastOfNested->HasChildren()) {
        EXPECT_EQ(TAppUtils::NextNodeInOutline(lastOfNested), afterNested);
    }

    // The buttons' operation: selects and opens, with its own selector type.
    ws.SetSingleSelectedPath(partA->FullPath());
    TFileSelectorType seen = TFileSelectorType::dstUndefined;
    const auto seenSub = TAppUtils::WorkspaceBusOf(&ws)->Subscribe<TEventDocSelected>(
        this, [&](TEventDocSelected& e) { seen = e.SelectorType; });
    EXPECT_TRUE(TAppUtils::SelectNextDocInWorkspace(*ctx, ws, nullptr, TFileViewMode::fvmUndefined));
    EXPECT_EQ(seen, TFileSelectorType::dstNextPrevButtons);
    EXPECT_EQ(ws.GetSingleSelectedFilePath(), static_cast<TFileSysObjEx*>(partA->GetFirstChild())->FullPath());
    TAppUtils::WorkspaceBusOf(&ws)->Unregister(this);
}

TEST_F(ProjectTabTest, TheLeftPaneTogglesRemembersAndRestores)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    EXPECT_FALSE(body->IsLeftPaneVisible()); // the default is no left pane

    ASSERT_TRUE(body->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()));
    TfrmBaseLeftPaneView* outline = body->GetActiveLeftPaneForm();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleLeftPane), 1);
    auto* tree = dynamic_cast<TfrmProjectTreeLeftPaneView*>(outline);
    ASSERT_NE(tree, nullptr); // the plain tree stands in for the outline
    EXPECT_EQ(tree->RootFolder(), prj);
    EXPECT_EQ(tree->Model->NodeCount(), ctx->ProjectDbMgr->GetProjectRootFSO(prj, false)->GetChildrenCount(true) + 1);

    // Pressing it again hides the pane; once more shows the same form.
    body->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString());
    EXPECT_FALSE(body->IsLeftPaneVisible());
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleLeftPane), 0);
    body->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString());
    EXPECT_EQ(body->GetActiveLeftPaneForm(), outline);
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleLeftPane), 1);
    body->SwitchLeftPaneView(TLeftPaneView::lpvFind, QString());
    EXPECT_EQ(body->GetActiveLeftPaneType(), TLeftPaneView::lpvFind);
    EXPECT_TRUE(outline->isHidden());
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleLeftPane), 2);
    w->CloseTabsExcept(nullptr);

    // A project opens with the pane last stored: 1 and 2 count, anything else shows none.
    for (const auto& [stored, expected] :
         std::vector<std::pair<int, TLeftPaneView>>{{0, TLeftPaneView::lpvUndefined},
                                                    {3, TLeftPaneView::lpvUndefined},
                                                    {-1, TLeftPaneView::lpvUndefined},
                                                    {2, TLeftPaneView::lpvFind},
                                                    {1, TLeftPaneView::lpvProjectOutline}}) {
        conf(AppConfigKeys::confVisibleLeftPane, stored);
        TfrmProjectWorkSpace* t = open(w, prj, true);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Body()->IsLeftPaneVisible() ? t->Body()->GetActiveLeftPaneType() : TLeftPaneView::lpvUndefined,
                  expected)
            << stored;
    }
}

TEST_F(ProjectTabTest, TheMetadataPaneAndFullScreenComeBackAsTheyWere)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    body->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString());
    tab->ToggleMetadataPane();
    EXPECT_TRUE(body->IsMetadataPaneShown());
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleRightPane), 2);

    bool maximised = false;
    auto* bus = TAppUtils::WorkspaceBusOf(tab->GetCurrentWorkspaceContext());
    const auto fullScreenSub = bus->Subscribe<TEventEnterFullScreenMode>(
        this, [&](TEventEnterFullScreenMode& e) { maximised = e.IsFullScreen; });
    tab->ToggleFullScreenMode(true);
    tab->ToggleFullScreenMode(true); // a second enter must not forget the panes
    EXPECT_TRUE(maximised);
    EXPECT_FALSE(body->IsLeftPaneVisible());
    EXPECT_FALSE(body->IsMetadataPaneShown());
    EXPECT_TRUE(body->pnlTopbar->isHidden());
    tab->ToggleFullScreenMode(false);
    EXPECT_TRUE(body->IsLeftPaneVisible());
    EXPECT_TRUE(body->Sidebars()->IsPanelVisible());
    EXPECT_NE(body->Sidebars()->GetSidebarFormByType(2), nullptr);
    EXPECT_EQ(body->Sidebars()->GetActiveSidebarType(false), 2);
    EXPECT_TRUE(body->IsMetadataPaneShown());
    EXPECT_FALSE(body->pnlTopbar->isHidden());
    bus->Unregister(this);

    tab->ToggleMetadataPane();
    EXPECT_FALSE(body->IsMetadataPaneShown());
    EXPECT_EQ(confInt(AppConfigKeys::confVisibleRightPane), -1);
}

// The full-screen switch of the middle pane's editor follows the tab: an editor that comes in while
// the tab shows only the middle pane starts in full screen, and its first click leaves it.
TEST_F(ProjectTabTest, TheFullScreenSwitchOfANewEditorLeavesFullScreenAtItsFirstClick)
{
    const QString one = prj + QStringLiteral("/Writings/Part A/one.typing");
    const QString two = prj + QStringLiteral("/Writings/Part A/two.typing");
    writeText(one, "One.");
    writeText(two, "Two.");
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    body->OpenFileInMiddlePane(one, TFileViewMode::fvmDocContent, false);
    QPointer<TfrmBaseEditor> first = body->GetMiddlePaneEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsFullScreen());
    first->ToggleFullScreen();
    ASSERT_TRUE(body->IsInFullScreen());
    EXPECT_TRUE(first->IsFullScreen());

    body->OpenFileInMiddlePane(two, TFileViewMode::fvmDocContent, false);
    TfrmBaseEditor* second = body->GetMiddlePaneEditor();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetFilePath(), two);
    ASSERT_NE(second, first.data()) << "the middle pane kept its editor";
    EXPECT_TRUE(body->IsInFullScreen());
    EXPECT_TRUE(second->IsFullScreen());
    second->ToggleFullScreen();
    EXPECT_FALSE(body->IsInFullScreen()) << "the first click of the new editor's switch did nothing";
    EXPECT_FALSE(body->pnlTopbar->isHidden());
    EXPECT_FALSE(second->IsFullScreen());
    // Left by the tab itself, the next click enters again.
    second->ToggleFullScreen();
    EXPECT_TRUE(body->IsInFullScreen());
    tab->ToggleFullScreenMode(false);
    second->ToggleFullScreen();
    EXPECT_TRUE(body->IsInFullScreen());
}

TEST_F(ProjectTabTest, SwitchingToContentIsRefusedOnTheRootAndSpecialFoldersAndAskedForAFolder)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    const QString empty = prj + QStringLiteral("/Writings/Empty");
    struct TCase
    {
        QString Path;
        TFileViewMode Mode;
        bool Answer;
        bool Allowed;
        int Toasts;
        int Prompts;
    };
    const std::vector<TCase> cases = {
        {prj, TFileViewMode::fvmCorkboard, false, true, 0, 0},
        {prj, TFileViewMode::fvmDocContent, false, false, 2, 0},
        {prj + QStringLiteral("/Trash"), TFileViewMode::fvmDocContent, false, false, 2, 0},
        {prj + QStringLiteral("/Writings/Loose"), TFileViewMode::fvmDocContent, false, true, 0, 0},
        {prj + QStringLiteral("/Writings/four.docx"), TFileViewMode::fvmDocContent, false, true, 0, 0},
        {empty, TFileViewMode::fvmDocContent, false, false, 0, 1},
        {empty, TFileViewMode::fvmDocContent, true, true, 0, 1},
    };
    for (const TCase& c : cases) {
        toasts.clear();
        prompts.clear();
        answer = c.Answer;
        EXPECT_EQ(body->ConfirmFileViewModeSwitch(c.Path, c.Mode), c.Allowed) << qPrintable(c.Path);
        EXPECT_EQ(toasts.size(), c.Toasts) << qPrintable(c.Path);
        EXPECT_EQ(prompts.size(), c.Prompts) << qPrintable(c.Path);
    }
    EXPECT_TRUE(TAppUtils::FolderHasDefaultDocument(empty)); // the Yes converted it
    toasts.clear();
    body->ConfirmFileViewModeSwitch(prj, TFileViewMode::fvmDocContent);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], QStringLiteral("It's not allowed to switch Project Root Folder to \"Document Content\" mode"));
    EXPECT_EQ(toasts[1], QStringLiteral("To open a file, double click on it."));

    // The corkboard of a document shows its folder.
    body->OpenFileInMiddlePane(prj + QStringLiteral("/Writings/four.docx"), TFileViewMode::fvmDocContent, false);
    body->SwitchViewMode(TFileViewMode::fvmCorkboard);
    EXPECT_EQ(body->GetMiddlePaneEditor()->GetFilePath(), prj + QStringLiteral("/Writings"));
}

TEST_F(ProjectTabTest, TheMiddlePaneReusesReplacesAndStepsAsideForATab)
{
    const QString probe = prj + QStringLiteral("/Research/a.paneprobe");
    const QString notes = prj + QStringLiteral("/Research/notes.txt");
    const QString more = prj + QStringLiteral("/Research/more.txt");
    QDir().mkpath(prj + QStringLiteral("/Research"));
    for (const QString& f : {probe, notes, more}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmDocContent* pane = tab->Body()->MiddlePaneForm();
    QStringList opened;
    const auto openedSub = TAppUtils::WorkspaceBusOf(tab->GetCurrentWorkspaceContext())
                               ->Subscribe<TEventDocOpened>(this, [&](TEventDocOpened& e) { opened << e.Path; });

    pane->OpenFile(notes, TFileViewMode::fvmUndefined, false);
    QPointer<TfrmBaseEditor> first = pane->CurrentEditor();
    pane->OpenFile(more, TFileViewMode::fvmUndefined, false);
    EXPECT_EQ(pane->CurrentEditor(), first.data()); // same class and it can load another file
    // A replaced editor is freed after the call that replaced it, with the deferred deletes of the
    // event loop (which the test's own waits do not run).
    const auto freed = [](const QPointer<TfrmBaseEditor>& e) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return e.isNull();
    };
    pane->OpenFile(probe, TFileViewMode::fvmUndefined, false);
    EXPECT_NE(pane->CurrentEditor(), first.data()); // another class replaces it
    EXPECT_TRUE(freed(first));
    QPointer<TfrmBaseEditor> probeEditor = pane->CurrentEditor();
    pane->OpenFile(notes, TFileViewMode::fvmUndefined, false);
    EXPECT_NE(pane->CurrentEditor(), probeEditor.data()); // an editor that cannot load another file is replaced too
    EXPECT_TRUE(freed(probeEditor));
    EXPECT_EQ(opened, (QStringList{notes, more, probe, notes}));
    EXPECT_EQ(w->TabCaption(w->ActiveTab()), QStringLiteral("notes.txt | Novel"));

    // A document open in a tab of the window is not opened twice: a notice links to that tab.
    w->OpenFileInContainer(probe, QString(), false, false, QString(), nullptr, nullptr, TFileViewMode::fvmDocContent);
    w->TabHeaderList->setCurrentIndex(w->IndexOfTab(w->FindProjectTab(prj)));
    pane->OpenFile(probe, TFileViewMode::fvmUndefined, false);
    EXPECT_TRUE(pane->IsNoticeVisible());
    EXPECT_FALSE(pane->IsFileOpened(probe, TFileViewMode::fvmUndefined));
    pane->lblHtmlMsgUrlClick(QStringLiteral("activatefile:")
                             + QString::fromLatin1(QUrl::toPercentEncoding(probe, "/")));
    EXPECT_EQ(w->GetActiveFilePath(), probe);
    TAppUtils::WorkspaceBusOf(tab->GetCurrentWorkspaceContext())->Unregister(this);
}

TEST_F(ProjectTabTest, ADocumentTabKeepsItsProjectContextAfterTheProjectTabCloses)
{
    // The quick switcher and the combined document open a document in a tab of its own with the
    // context of the tab they were used in, which may close first.
    const QString probe = prj + QStringLiteral("/Research/a.paneprobe");
    QDir().mkpath(prj + QStringLiteral("/Research"));
    QFile file(probe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    w->OpenFileInContainer(probe, prj, false, false, QString(), tab->GetCurrentWorkspaceContext(), nullptr,
                           TFileViewMode::fvmDocContent);
    QPointer<TfrmBaseEditor> doc = w->GetEditorObjectByFilePath(probe, TFileViewMode::fvmDocContent);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(w->CloseEditorTab(tab));
    EXPECT_EQ(doc->GetProjectFolder(), prj);
    EXPECT_TRUE(w->CloseEditorTab(doc));
    EXPECT_FALSE(doc);
}

TEST_F(ProjectTabTest, AWindowClosedWhileAProjectOpensWaitsForTheOpen)
{
    // The open serves events while it walks the folder: the close comes in the middle of it, once
    // the project's tab is there.
    int closed = 0;
    QObject::connect(w, &TfrmMainTabs::closed, w, [&] { ++closed; });
    whenTabAppears([this] { w->close(); });
    QPointer<TfrmProjectWorkSpace> tab = open(w, prj);
    EXPECT_TRUE(tab); // nothing was freed under the open
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 60000));
    EXPECT_FALSE(tab);
}

TEST_F(ProjectTabTest, ATabClosedWhileItsProjectOpensStopsTheOpenFirst)
{
    // The writer clicks the tab's close button while its project opens: the open stops at its next
    // step, and the tab goes once it returned.
    doc(QStringLiteral("Writings/One.docx"));
    whenTabAppears([this] { emit w->TabHeaderList->tabCloseRequested(w->IndexOfTab(w->FindProjectTab(prj))); });
    QPointer<TfrmProjectWorkSpace> tab = open(w, prj);
    ASSERT_TRUE(tab);                          // nothing was freed under the open
    EXPECT_FALSE(tab->LastOpenWasFirstLoad()); // stopped before the end of the first load
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.isNull(); }, 60000));
    EXPECT_EQ(w->FindProjectTab(prj), nullptr);
}

TEST_F(ProjectTabTest, AWindowClosedWhileTheOpenAsksWaitsForTheAnswer)
{
    // A project inside the folder makes the open ask first; the close comes while it asks.
    QDir().mkpath(prj + QStringLiteral("/Inner"));
    QFile inner(prj + QStringLiteral("/Inner/project.metad"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    int closed = 0;
    QObject::connect(w, &TfrmMainTabs::closed, w, [&] { ++closed; });
    auto* host = dynamic_cast<TScriptedHost*>(QzAppHost::Get().get());
    ASSERT_NE(host, nullptr);
    host->OnPrompt = [this](const QString& text) {
        prompts << text;
        // a modal question: a loop of its own, in which the close arrives
        QEventLoop question;
        QTimer::singleShot(0, w, [this] { w->close(); });
        QTimer::singleShot(100, &question, &QEventLoop::quit);
        question.exec();
        return true;
    };
    QPointer<TfrmProjectWorkSpace> tab = open(w, prj);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 60000));
    EXPECT_FALSE(tab);
}

TEST_F(ProjectTabTest, AWindowClosedWhileTheFirstOpenSetsUpTheProjectStopsItWithoutAsking)
{
    // A document loose at the top makes the first open offer to move it; the close comes while the
    // set-up makes the top-level folders (the window answers meanwhile), and the open stops without
    // a question, its set-up done.
    doc(QStringLiteral("Loose note.docx"));
    // The set-up's step off the window's thread waits until the window was told to close, so the
    // close surely comes while it runs.
    struct THeldApp : TBaseAppImpl
    {
        using TBaseAppImpl::TBaseAppImpl;
        std::shared_future<void> Closing;
        QString GetProjectStyleTemplateFileName() const override
        {
            if (!QzNestedWork::OnUiThread())
                Closing.wait();
            return QString();
        }
    };
    std::promise<void> closing;
    auto app = std::make_shared<THeldApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
    app->Closing = closing.get_future().share();
    ctx->App = app;
    int closed = 0;
    QObject::connect(w, &TfrmMainTabs::closed, w, [&] { ++closed; });
    auto* poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, w, [this, poll, &closing] {
        TChromeTab* header = w->FindProjectTab(prj);
        auto* tab = header ? dynamic_cast<TfrmProjectWorkSpace*>(w->GetWorkspaceOfTab(header)) : nullptr;
        if (!tab
            || !tab->LastOpenFlashMessages().contains(QStringLiteral("Upgrading the project data (only if needed)")))
            return;
        poll->stop();
        poll->deleteLater();
        w->close();
        closing.set_value();
    });
    poll->start(0);
    QPointer<TfrmProjectWorkSpace> tab = open(w, prj);
    EXPECT_TRUE(tab); // nothing was freed under the open
    EXPECT_TRUE(prompts.isEmpty()) << qPrintable(prompts.join(u'|'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 60000));
    EXPECT_TRUE(QFileInfo(prj + QStringLiteral("/Trash")).isDir());
}

TEST_F(ProjectTabTest, ADocumentThatCannotBeSavedKeepsItsTabAndPaneUntilTheWriterDropsIt)
{
    const QString doc = prj + QStringLiteral("/Research/chapter.unsavable");
    const QString other = prj + QStringLiteral("/Research/other.paneprobe");
    QDir().mkpath(prj + QStringLiteral("/Research"));
    for (const QString& f : {doc, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);

    // In the middle pane: selecting another document leaves it where it is, and so does closing the
    // project's tab.
    TfrmDocContent* pane = tab->Body()->MiddlePaneForm();
    pane->OpenFile(doc, TFileViewMode::fvmUndefined, false);
    QPointer<TfrmBaseEditor> inPane = pane->CurrentEditor();
    ASSERT_TRUE(inPane);
    pane->OpenFile(other, TFileViewMode::fvmUndefined, false);
    EXPECT_EQ(pane->CurrentEditor(), inPane.data());
    EXPECT_FALSE(w->CloseEditorTab(tab));
    EXPECT_EQ(w->FindProjectTab(prj), w->TabOfEditor(tab));
    EXPECT_TRUE(inPane);

    // In a tab of its own: its close is refused too.
    w->OpenFileInContainer(doc, prj, false, false, QString(), nullptr, nullptr, TFileViewMode::fvmDocContent);
    QPointer<TfrmBaseEditor> inTab = w->GetEditorObjectByFilePath(doc, TFileViewMode::fvmDocContent);
    ASSERT_TRUE(inTab);
    EXPECT_FALSE(w->CloseEditorTab(inTab));
    EXPECT_TRUE(inTab);
    EXPECT_TRUE(prompts.isEmpty());

    // Closing the window asks; kept, nothing goes.
    answer = false;
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.value(0).startsWith(QStringLiteral("chapter.unsavable could not be saved.")))
        << qPrintable(prompts.value(0));
    EXPECT_TRUE(inTab && inPane);
    EXPECT_FALSE(AppGlobals::IsAppClosing());
    // Dropped, the window goes.
    answer = true;
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(inTab);
    EXPECT_FALSE(inPane);
}

TEST_F(ProjectTabTest, ADocumentIsReleasedBeforeItsFolderMoves)
{
    QDir().mkpath(prj + QStringLiteral("/Research/B"));
    QDir().mkpath(prj + QStringLiteral("/Research/BC"));
    const QString inBC = prj + QStringLiteral("/Research/BC/x.txt");
    QFile f(inBC);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmDocContent* pane = tab->Body()->MiddlePaneForm();
    pane->OpenFile(inBC, TFileViewMode::fvmDocContent, false);
    ASSERT_TRUE(pane->IsFileOpened(inBC, TFileViewMode::fvmUndefined));
    // Folder "B" is not a prefix of "BC" at a separator.
    EXPECT_FALSE(pane->CloseFileInFolder(prj + QStringLiteral("/Research/B")));
    EXPECT_TRUE(pane->IsFileOpened(inBC, TFileViewMode::fvmUndefined));
    TAppUtils::EnsureFileIsNotLocked(*ctx, prj + QStringLiteral("/Research/BC"), true, false);
    EXPECT_EQ(pane->CurrentEditor(), nullptr);
}
TEST_F(ProjectTabTest, ChangesMadeOutsideReachTheTreeAndTheLastCloseEndsTheirGrace)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectTreeLeftPaneView* tree = plainTree(tab);
    ASSERT_NE(tree, nullptr);
    const auto P = [this](const char* rel) { return prj + u'/' + QString::fromUtf8(rel); };
    const auto shown = [&](const char* rel) { return tree->Model->IndexOfPath(P(rel)).isValid(); };
    tree->Tree->expand(tree->Model->IndexOfPath(P("Writings/Part A")));
    setStatus(P("Writings/four.docx"), 3);
    setStatus(P("Writings/Part A/one.docx"), 5);
    setStatus(P("Writings/Part A/two.docx"), 2);
    setStatus(P("Writings/Part B/three.docx"), 7);

    // Made, renamed and moved between folders by another program: the rows follow the documents.
    doc(QStringLiteral("Writings/Part A/five.docx"));
    ASSERT_TRUE(QFile::rename(P("Writings/four.docx"), P("Writings/renamed.docx")));
    ASSERT_TRUE(QFile::rename(P("Writings/Part A/one.docx"), P("Writings/Part B/one.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        return shown("Writings/Part A/five.docx") && shown("Writings/renamed.docx") && shown("Writings/Part B/one.docx")
            && !shown("Writings/four.docx") && !shown("Writings/Part A/one.docx");
    }));
    EXPECT_TRUE(tree->Tree->isExpanded(tree->Model->IndexOfPath(P("Writings/Part A"))));
    EXPECT_EQ(storedStatus(P("Writings/renamed.docx")), 3);
    EXPECT_EQ(storedStatus(P("Writings/Part B/one.docx")), 5);

    // Saved by removing and writing again within the grace period: the row is the same one.
    ASSERT_TRUE(QFile::remove(P("Writings/Part B/three.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !shown("Writings/Part B/three.docx"); }));
    doc(QStringLiteral("Writings/Part B/three.docx"));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return shown("Writings/Part B/three.docx"); }));
    EXPECT_FALSE(ctx->FolderWatchHandler->PendingRemovals().contains(P("Writings/Part B/three.docx")));

    // Removed for good: the row waits for the grace period, which the project's last close ends.
    ASSERT_TRUE(QFile::remove(P("Writings/Part A/two.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !shown("Writings/Part A/two.docx"); }));
    EXPECT_EQ(ctx->FolderWatchHandler->PendingRemovals(), QStringList{P("Writings/Part A/two.docx")});
    EXPECT_EQ(storedStatus(P("Writings/Part A/two.docx")), 2);
    delete w;
    EXPECT_TRUE(ctx->FolderWatchHandler->PendingRemovals().isEmpty());
    EXPECT_EQ(storedStatus(P("Writings/Part A/two.docx")), -1);
    EXPECT_EQ(storedStatus(P("Writings/Part B/three.docx")), 7);
}

TEST_F(ProjectTabTest, ADocumentMovedOutsideWhileOpenIsFollowedAndSavedAtItsNewPlace)
{
    const auto P = [this](const char* rel) { return prj + u'/' + QString::fromUtf8(rel); };
    const auto text = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    };
    for (const char* rel : {"Writings/Part A/scene.typing", "Writings/Part A/letter.typing"})
        writeText(P(rel), "First draft.");
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*ws, P("Writings/Part A/scene.typing"), nullptr,
                                                TFileSelectorType::dstMainNavOutline, false));
    auto* editor = dynamic_cast<TTypingEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetFilePath(), P("Writings/Part A/scene.typing"));
    editor->Typed = QStringLiteral(" Typed, not saved yet.");
    // A second document in a tab of its own.
    w->OpenFileInContainer(P("Writings/Part A/letter.typing"), prj, false, false, QString(), ws, nullptr,
                           TFileViewMode::fvmDocContent);
    auto* letter = dynamic_cast<TTypingEditor*>(
        w->GetEditorObjectByFilePath(P("Writings/Part A/letter.typing"), TFileViewMode::fvmDocContent));
    ASSERT_NE(letter, nullptr);
    letter->Typed = QStringLiteral(" Dear reader.");
    w->ActivateProjectTab(prj);

    // Moved into another folder in the shell, and the letter renamed there.
    ASSERT_TRUE(QFile::rename(P("Writings/Part A/scene.typing"), P("Writings/Part B/scene.typing")));
    ASSERT_TRUE(QFile::rename(P("Writings/Part A/letter.typing"), P("Writings/Part A/Letter to R.typing")));
    const auto middle = [&] {
        TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
        return e ? e->GetFilePath() : QString();
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        return middle() == P("Writings/Part B/scene.typing")
            && w->GetEditorObjectByFilePath(P("Writings/Part A/Letter to R.typing"), TFileViewMode::fvmDocContent);
    })) << qPrintable(middle());
    // What was typed went to the file's new place; nothing stands at the old ones.
    EXPECT_EQ(text(P("Writings/Part B/scene.typing")), QStringLiteral("First draft. Typed, not saved yet."));
    EXPECT_EQ(text(P("Writings/Part A/Letter to R.typing")), QStringLiteral("First draft. Dear reader."));
    EXPECT_EQ(ws->GetSingleSelectedFilePath(), P("Writings/Part B/scene.typing"));
    auto* moved = dynamic_cast<TTypingEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->PathBar->Caption().contains(QStringLiteral("Part B"))) << qPrintable(moved->PathBar->Caption());
    EXPECT_EQ(w->TabCaption(w->ActiveTab()), QStringLiteral("scene.typing | Novel"));

    // The writer types on and saves: the moved files get it.
    moved->Typed = QStringLiteral(" More.");
    ASSERT_TRUE(moved->SaveFile(false));
    EXPECT_EQ(text(P("Writings/Part B/scene.typing")), QStringLiteral("First draft. Typed, not saved yet. More."));
    EXPECT_FALSE(QFile::exists(P("Writings/Part A/scene.typing")));
    EXPECT_FALSE(QFile::exists(P("Writings/Part A/letter.typing")));
}

TEST_F(ProjectTabTest, ADocumentDeletedOutsideWhileOpenIsNotWrittenAgainUnlessTheWriterChoosesSo)
{
    const auto P = [this](const char* rel) { return prj + u'/' + QString::fromUtf8(rel); };
    const QString scene = P("Writings/Part A/scene.typing");
    const QString letter = P("Writings/Part B/letter.typing");
    for (const QString& path : {scene, letter})
        writeText(path, "First draft.");
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*ws, scene, nullptr, TFileSelectorType::dstMainNavOutline, false));
    auto* editor = dynamic_cast<TTypingEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_NE(editor, nullptr);
    editor->Typed = QStringLiteral(" Typed, not saved yet.");
    // A document in a tab of its own, with nothing unsaved.
    w->OpenFileInContainer(letter, prj, false, false, QString(), ws, nullptr, TFileViewMode::fvmDocContent);
    ASSERT_NE(w->GetEditorObjectByFilePath(letter, TFileViewMode::fvmDocContent), nullptr);
    const int tabs = w->TabCount();
    w->ActivateProjectTab(prj);

    // The scene's folder and the letter deleted in the shell; the writer answers No: the changes go.
    answer = false;
    ASSERT_TRUE(QDir(P("Writings/Part A")).removeRecursively());
    ASSERT_TRUE(QFile::remove(letter));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return !tab->Body()->GetMiddlePaneEditor() && w->TabCount() == tabs - 1; }, 60000))
        << qPrintable(prompts.join(u'|'));
    ASSERT_EQ(prompts.size(), 1) << "asked once, for the document with changes";
    EXPECT_TRUE(prompts.first().contains(scene)) << qPrintable(prompts.first());
    EXPECT_TRUE(toasts.contains(QStringLiteral("letter.typing was deleted by another program, so it was closed here.")))
        << qPrintable(toasts.join(u'|'));
    EXPECT_FALSE(w->GetEditorObjectByFilePath(letter, TFileViewMode::fvmDocContent));
    EXPECT_FALSE(QFile::exists(scene)) << "written again";
    EXPECT_FALSE(QFile::exists(letter)) << "written again";
}

TEST_F(ProjectTabTest, ADocumentInATabOfItsOwnIsSavedAndLetGoBeforeTheOutlineRenamesOrDeletesIt)
{
    const QString a = prj + QStringLiteral("/Writings/Part A/a.typing");
    const QString b = prj + QStringLiteral("/Writings/Part A/b.typing");
    for (const QString& f : {a, b})
        writeText(f, "Draft.");
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    for (const QString& f : {a, b}) {
        w->OpenFileInContainer(f, prj, false, false, QString(), ws, nullptr, TFileViewMode::fvmDocContent);
        auto* e = dynamic_cast<TTypingEditor*>(w->GetEditorObjectByFilePath(f, TFileViewMode::fvmDocContent));
        ASSERT_NE(e, nullptr);
        e->Typed = QStringLiteral(" Typed.");
    }
    const int tabs = w->TabCount();

    TFileSysObjEx* nodeA = ws->RootFso()->FindByPath(a, true);
    ASSERT_NE(nodeA, nullptr);
    ASSERT_TRUE(TAppUtils::HandleRenameFile(prj, a, nodeA, QStringLiteral("Alpha"), *ctx, ws, nullptr));
    const QString alpha = prj + QStringLiteral("/Writings/Part A/Alpha.typing");
    EXPECT_FALSE(w->GetEditorObjectByFilePath(a, TFileViewMode::fvmDocContent)) << "its tab would save the old path";
    QFile renamed(alpha);
    ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(renamed.readAll(), QByteArray("Draft. Typed."));
    EXPECT_FALSE(QFile::exists(a));

    QString err;
    ASSERT_TRUE(
        TAppUtils::DeleteFileSysObjFromProject(prj, ws->RootFso()->FindByPath(b, true), *ctx, err, true, nullptr))
        << qPrintable(err);
    EXPECT_FALSE(w->GetEditorObjectByFilePath(b, TFileViewMode::fvmDocContent));
    EXPECT_FALSE(QFile::exists(b)) << "a save of the tab wrote it again";
    EXPECT_EQ(w->TabCount(), tabs - 2);
}

TEST_F(ProjectTabTest, ADocumentCopiedInWhileTheProjectIsOpenIsReadForItsCounts)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return tab->DocsLeftToIndex().isEmpty(); }));
    // Written elsewhere and copied in by the file manager (made aside, then moved in whole).
    const QString aside = dir.path() + QStringLiteral("/elsewhere.docx");
    DocxFixture::Write(aside, {QStringLiteral("Seven words are in this one."), QStringLiteral("And three more.")});
    const QString copied = prj + QStringLiteral("/Writings/Part B/copied.docx");
    ASSERT_TRUE(QFile::copy(aside, copied));
    const auto words = [&] {
        const auto root = tab->GetCurrentWorkspaceContext()->RootFso();
        TFileSysObjEx* node = root ? root->FindByPath(copied, true) : nullptr;
        const auto row = node ? node->MetaData() : nullptr;
        return row ? row->WordCount : -1;
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return words() == 9; })) << words();
}

TEST_F(ProjectTabTest, TheDocumentAProjectReopensWithIsAnnouncedWithItsCountsOnceRead)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const QString chosen = prj + QStringLiteral("/Writings/Part B/three.docx");
    DocxFixture::Write(chosen, {QStringLiteral("Four words stand here.")});
    int announcedWords = -1;
    const auto sub =
        ctx->GlobalEventBus->Subscribe<TEventFileMetadataModified>(this, [&](TEventFileMetadataModified& e) {
            if (e.FilePath == chosen && e.FileMetadata)
                announcedWords = e.FileMetadata->WordCount;
        });
    TfrmProjectWorkSpace* tab = open(w, prj, false, chosen);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->GetCurrentWorkspaceContext()->GetSingleSelectedFilePath(), chosen);
    // The metadata pane shows what it is told: the counts read after the open reach it.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return announcedWords == 4; })) << announcedWords;
}

TEST_F(ProjectTabTest, AnOverflowedWatchReloadsTheTreeKeepingOpenFolders)
{
    const int maxQueued = [] {
        QFile f(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 16384;
    }();
    if (maxQueued <= 0 || maxQueued > 100000)
        GTEST_SKIP() << "inotify queue too large to overflow in a test: " << maxQueued;
    // The flood goes into a folder kept out of the tree.
    QDir().mkpath(prj + QStringLiteral("/Bulk"));
    ctx->ProjectDbMgr->GetCachedProjectData(prj, true)->SetExcludedDirList({QStringLiteral("Bulk")});
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectTreeLeftPaneView* tree = plainTree(tab);
    ASSERT_NE(tree, nullptr);
    const QString partB = prj + QStringLiteral("/Writings/Part B");
    tree->Tree->expand(tree->Model->IndexOfPath(partB));
    int reloads = 0;
    const auto sub = ctx->GlobalEventBus->Subscribe<TEventOutlineStructChanged>(
        this, [&](TEventOutlineStructChanged& e) { reloads += e.ProjectFolder == prj; });

    // More events than the kernel queues while nothing reads them: the late document's own event
    // is lost, only a reload shows it.
    for (int i = 0; i < maxQueued / 2 + 16; ++i) {
        QFile f(prj + QStringLiteral("/Bulk/f%1").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    doc(QStringLiteral("Writings/Part B/late.docx"));
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] { return tree->Model->IndexOfPath(partB + QStringLiteral("/late.docx")).isValid(); }, 20000));
    EXPECT_GE(reloads, 1);
    EXPECT_TRUE(tree->Tree->isExpanded(tree->Model->IndexOfPath(partB)));
    EXPECT_TRUE(tree->Model->IndexOfPath(prj + QStringLiteral("/Writings/Part A/one.docx")).isValid());
    EXPECT_FALSE(tree->Model->IndexOfPath(prj + QStringLiteral("/Bulk")).isValid());
}

TEST_F(ProjectTabTest, TheFirstOpenReadsItsDocumentsAfterwardsAndALaterFirstOpenReadsNone)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    // The open wrote the file records and left the documents to be read (the folder that held
    // nothing but its Default.docx is a document again by then).
    const QStringList docs{prj + QStringLiteral("/Writings/Part A/one.docx"),
                           prj + QStringLiteral("/Writings/Part A/two.docx"),
                           prj + QStringLiteral("/Writings/Part B/three.docx"),
                           prj + QStringLiteral("/Writings/Loose.docx"), prj + QStringLiteral("/Writings/four.docx")};
    for (const QString& d : docs)
        EXPECT_TRUE(tab->DocsLeftToIndex().contains(d)) << qPrintable(tab->DocsLeftToIndex().join(u' '));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return tab->DocsLeftToIndex().isEmpty(); }));
    EXPECT_GE(TextRows(), 5);
    delete w;

    // Opened again in this process, from scratch: what has its text is not read again.
    TfrmProjectWorkSpace* again = open(newWindow(), prj);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->LastOpenWasFirstLoad());
    for (const QString& d : docs)
        EXPECT_FALSE(again->DocsLeftToIndex().contains(d)) << qPrintable(d);
}

TEST_F(ProjectTabTest, ATabClosedWhileItsDocumentsAreReadStopsTheReadingAndTheNextOpenReadsTheRest)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    ASSERT_GE(tab->DocsLeftToIndex().size(), 5);
    // The first portion goes to its worker in the next turn of events; the window closes while it
    // reads (or just after): the tab waits for the worker, and nothing it read is applied to a gone tab.
    QCoreApplication::processEvents();
    delete w;

    TfrmProjectWorkSpace* again = open(newWindow(), prj);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return again->DocsLeftToIndex().isEmpty(); }));
    EXPECT_GE(TextRows(), 5);
}

TEST_F(ProjectTabTest, TheReadingAfterTheOpenIsAnnouncedBeforeItsFirstStepAndEndedAfterItsLast)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    // What the search view hears, with the documents still unread at that moment (the sender is
    // the tab).
    std::vector<std::pair<TFtsIndexStatus, qsizetype>> heard;
    const auto sub =
        ctx->GlobalEventBus->Subscribe<TEventFtsIndexStatusChanged>(this, [&](TEventFtsIndexStatusChanged& e) {
            if (e.ProjectFolder == prj)
                heard.emplace_back(e.Status,
                                   static_cast<const TfrmProjectWorkSpace*>(e.Sender)->DocsLeftToIndex().size());
        });
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    const qsizetype unread = tab->DocsLeftToIndex().size();
    ASSERT_GE(unread, 5);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return heard.size() >= 2; }));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, TFtsIndexStatus::fisStarted);
    EXPECT_EQ(heard[0].second, unread) << "before the first document is read";
    EXPECT_EQ(heard[1].first, TFtsIndexStatus::fisEnded);
    EXPECT_EQ(heard[1].second, 0) << "after the last";
}

TEST_F(ProjectTabTest, ForcedIndexingReadsEveryDocumentAgain)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return tab->DocsLeftToIndex().isEmpty(); }));
    const auto db = ctx->ProjectDbMgr->GetProjectDb(prj, true);
    const int indexed = TextRows();
    ASSERT_GE(indexed, 5);
    // The texts are gone while no document changed: only the forced pass reads them all again.
    db->Execute(QStringLiteral("DELETE FROM DocFTS"));
    ASSERT_EQ(TextRows(), 0);
    const QStringList menu = [&] {
        QStringList texts;
        for (QAction* a : tab->Body()->pmMainMenu->actions())
            texts << a->text();
        return texts;
    }();
    EXPECT_TRUE(menu.contains(QStringLiteral("&Backup To Zip File..."))) << qPrintable(menu.join(u'|'));
    // The panel tells each entry's path inside the project while the pass holds the UI thread (it
    // is drawn at once); it goes with the pass, keeping the last message it showed.
    TQzFlashMessagePanel* flash = tab->FlashMsgPanel();
    ASSERT_NE(flash, nullptr);
    flash->ShowFlashMessage(QStringLiteral("before"), true, TMessageIconType::mitNone, false);
    tab->Body()->actForceUpdateAndIndexMetadata->trigger();
    EXPECT_EQ(TextRows(), indexed);
    const QString last = flash->Html();
    EXPECT_TRUE(last.contains(QStringLiteral("Ensure Indexed: /"))) << qPrintable(last);
    EXPECT_FALSE(last.contains(prj)) << qPrintable(last);
    EXPECT_EQ(flash->MessageIconType(), TMessageIconType::mitPreloader);
    EXPECT_TRUE(flash->isHidden()) << "the panel goes with the pass";
}

/// The search view's own query: the paths of the documents that hold the word.
QStringList Found(TAppContext& ctx, const QString& prj, const QString& word)
{
    TSearchAppCtx sctx;
    sctx.ProjectDbMgr = ctx.ProjectDbMgr.get();
    sctx.MetadataDbMgr = ctx.MetadataDbMgr.get();
    TSearchResultList hits;
    TSearchUtils::FtsSearchNew(prj, sctx, word, hits, false, nullptr);
    QStringList paths;
    for (int i = 0; i < hits.Count(); ++i)
        paths << hits.Items(i)->FilePath;
    return paths;
}

TEST_F(ProjectTabTest, ADocumentSavedWhileThePortionHoldingItIsReadKeepsEveryDocumentsTextSearchable)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const QString saved = prj + QStringLiteral("/Writings/Part A/one.docx");
    const QString other = prj + QStringLiteral("/Writings/Part B/three.docx");
    DocxFixture::Write(saved, {QStringLiteral("The lighthouse keeper wrote.")});
    DocxFixture::Write(other, {QStringLiteral("A quiet marigold field.")});
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return tab->DocsLeftToIndex().isEmpty(); }, 60000));
    // Both texts gone, as for documents still unread after an open: a portion takes the two.
    const auto db = ctx->ProjectDbMgr->GetProjectDb(prj, true);
    db->Execute(QStringLiteral("DELETE FROM DocFTS"));
    QStringList docs{saved, other};
    const auto portion = TAppUtils::TakeDeferredDocs(*ctx, prj, docs, 8);
    ASSERT_NE(portion, nullptr);
    // The first is read; before the portion is stored the writer saves it in the office, which
    // stores its text first.
    int asked = 0;
    TAppUtils::ReadDeferredDocs(*portion, [&] {
        if (++asked == 2) {
            ctx->GlobalEventBus->Post(std::make_unique<TEventNeedRetrieveDocProperties>(
                this, saved, std::any(), TFileOperationType::fotSaveFile));
            EXPECT_TRUE(QuireTest::waitUntil([&] { return TextRows() == 1; }, 60000));
        }
        return false;
    });
    TAppUtils::ApplyDeferredDocs(*portion, docs);
    EXPECT_EQ(Found(*ctx, prj, QStringLiteral("lighthouse")), QStringList{saved});
    EXPECT_EQ(Found(*ctx, prj, QStringLiteral("marigold")), QStringList{other});
}

TEST_F(ProjectTabTest, ADocumentWrittenAgainOutsideIsFoundByItsNewTextOnly)
{
    ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const QString again = prj + QStringLiteral("/Writings/Part A/two.docx");
    DocxFixture::Write(again, {QStringLiteral("An old harbour tale.")});
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return tab->DocsLeftToIndex().isEmpty(); }, 60000));
    ASSERT_EQ(Found(*ctx, prj, QStringLiteral("harbour")), QStringList{again});
    const auto shown = [&] {
        const auto root = tab->GetCurrentWorkspaceContext()->RootFso();
        return root && root->FindByPath(again, true);
    };
    // Saved by another program that removes the file and writes it anew (within the watcher's
    // grace, so the row is the same one).
    ctx->FolderWatchHandler->SetGracePeriodMs(60000);
    ASSERT_TRUE(QFile::remove(again));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !shown(); }, 60000));
    DocxFixture::Write(again, {QStringLiteral("A new lantern story.")});
    ASSERT_TRUE(QuireTest::waitUntil([&] { return shown() && tab->DocsLeftToIndex().isEmpty(); }, 60000));
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return Found(*ctx, prj, QStringLiteral("lantern")) == QStringList{again}; }, 60000))
        << qPrintable(Found(*ctx, prj, QStringLiteral("lantern")).join(u','));
    EXPECT_TRUE(Found(*ctx, prj, QStringLiteral("harbour")).isEmpty());
}

TEST_F(ProjectTabTest, TheMainMenuHoldsTheApplicationsItemsThenTheProjects)
{
    TdmAppActions appActions;
    appActions.SetAppCtx(ctx.get());
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    const QList<QAction*> items = tab->Body()->pmMainMenu->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], appActions.actCheckForUpdates);
    ASSERT_NE(items[1]->menu(), nullptr);
    EXPECT_TRUE(items[1]->menu()->actions().contains(appActions.actAbout));
    EXPECT_EQ(items[2], appActions.actGlobalSettings);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], tab->Body()->actPrjSettings);
    EXPECT_EQ(items[5], tab->Body()->actForceUpdateAndIndexMetadata);
    EXPECT_EQ(items[6], tab->Body()->actBackupProject);
    // The application's items act on the window the user works in.
    EXPECT_EQ(appActions.ActiveMainTabs(), static_cast<IMainTabs*>(w));
}

#include "ProjectTabTest.moc"

TEST_F(ProjectTabTest, ThePreviewButtonHandsTheMiddlePanesDocumentToThePreview)
{
    QFile probe(prj + QStringLiteral("/Writings/notes.paneprobe"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    auto& handler = TfrmProjectWorkspaceInner::WebPreviewHandler();
    const auto installed = handler;
    QStringList calls;
    handler = [&](const QString& aPrj, const QString& aSiteRoot, const QString& aSource, TAppContext&) {
        calls << aPrj + u'|' + aSiteRoot + u'|' + aSource;
    };
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    EXPECT_EQ(body->btnWebPreview->defaultAction(), body->actWebPreview);
    EXPECT_EQ(body->btnWebPreview->parentWidget(), body->pnlTopbarInnerMiddle);

    const QString one = prj + QStringLiteral("/Writings/Part A/one.docx");
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(ws, one, nullptr, TFileSelectorType::dstMainNavOutline, false));
    EXPECT_TRUE(body->actWebPreview->isEnabled());
    body->actWebPreview->trigger();
    EXPECT_EQ(calls, QStringList{prj + u'|' + prj + QStringLiteral("/Writings|") + one});

    // A kind that makes no web page: the button is off.
    ASSERT_TRUE(
        TAppUtils::SelectFSOInWorkspace(ws, probe.fileName(), nullptr, TFileSelectorType::dstMainNavOutline, false));
    EXPECT_FALSE(body->actWebPreview->isEnabled());
    body->actWebPreview->trigger();
    EXPECT_EQ(calls.size(), 1);

    // The window's own Preview takes the active tab: here the project tab itself.
    calls.clear();
    w->PreviewActiveFileInBrowser();
    EXPECT_EQ(calls, QStringList{prj + u'|' + prj + QStringLiteral("/Writings|") + tab->GetFilePathForManipulation()});
    handler = installed;
}

TEST_F(ProjectTabTest, TheViewModeButtonAndPreviewFollowThePaneClosingItsDocumentByItself)
{
    QFile probe(prj + QStringLiteral("/Writings/notes.paneprobe"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    TWorkSpaceContext& ws = *tab->GetCurrentWorkspaceContext();
    ASSERT_TRUE(
        TAppUtils::SelectFSOInWorkspace(ws, probe.fileName(), nullptr, TFileSelectorType::dstMainNavOutline, false));
    ASSERT_NE(body->GetMiddlePaneEditor(), nullptr);
    EXPECT_EQ(body->btnSwitchEditorViewMode->text(), QStringLiteral("Content"));
    EXPECT_FALSE(body->actWebPreview->isEnabled()); // a kind that makes no web page

    // The document is about to open in a tab of its own: the pane lets it go by itself.
    ctx->GlobalEventBus->Post(std::make_unique<TEventBeforeOpeningFileInMainTabs>(nullptr, prj, probe.fileName()));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return body->GetMiddlePaneEditor() == nullptr; }));
    EXPECT_EQ(body->btnSwitchEditorViewMode->text(), QStringLiteral("View Mode"));
    EXPECT_TRUE(body->actWebPreview->isEnabled());
}

TEST_F(ProjectTabTest, TheWindowsMetadataButtonServesOnlyAProjectTab)
{
    EXPECT_FALSE(w->actToggleMetadataPane->isEnabled()); // no tab at all
    w->OpenStartPage();
    TChromeTab* start = w->ActiveTab();
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(w->actToggleMetadataPane->isEnabled());
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(w->actToggleMetadataPane->isEnabled());
    w->TabHeaderList->setCurrentIndex(w->IndexOfTab(start));
    EXPECT_FALSE(w->actToggleMetadataPane->isEnabled());
    w->TabHeaderList->setCurrentIndex(w->IndexOfTab(w->FindProjectTab(prj)));
    EXPECT_TRUE(w->actToggleMetadataPane->isEnabled());
    ASSERT_TRUE(w->CloseEditorTab(tab));
    EXPECT_FALSE(w->actToggleMetadataPane->isEnabled());
}

TEST_F(ProjectTabTest, AWindowAppliesTheUserScaleToTheSharedChoosersMadeSoFar)
{
    struct TScaleGuard
    {
        TScaleGuard()
        {
            QzUiUtils::SetScreenPixelsPerInch(130);
            SetUIScaleHelper(TQzUIScaleHelper(9, 13, 2.0f));
        }
        ~TScaleGuard()
        {
            TfrmQzDropDownStringListChooser::ReleaseInstance();
            SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.0f));
            QzUiUtils::SetScreenPixelsPerInch(0);
        }
    } guard;
    TfrmQzDropDownStringListChooser* strings = TfrmQzDropDownStringListChooser::Instance();
    strings->PerformUserCustomScale(9, 13, 1.0f);
    ASSERT_EQ(strings->treeList->font().pointSize(), 9);
    newWindow(); // a new window applies the scale as it is made
    EXPECT_EQ(strings->treeList->font().pointSize(), 18);
    w->PerformUserCustomScale(9, 1.5f, 14);
    EXPECT_EQ(strings->treeList->font().pointSize(), 14);
}

TEST_F(ProjectTabTest, TheProjectContextAnswersForItsTabAndACopyKeepsOnlyTheWindow)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TWorkSpaceContext* ctx = tab->GetCurrentWorkspaceContext();
    const QString one = prj + QStringLiteral("/Writings/Part A/one.docx");
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    tab->Body()->OpenFileInMiddlePane(one, TFileViewMode::fvmDocContent, false);
    EXPECT_TRUE(ctx->IsFileOpened(one, TFileViewMode::fvmUndefined));
    EXPECT_FALSE(ctx->IsFileOpened(two, TFileViewMode::fvmUndefined));
    EXPECT_EQ(WorkspaceCtx::FlashMsgPanel(ctx), tab->FlashMsgPanel());
    EXPECT_NE(WorkspaceCtx::FlashMsgPanel(ctx), nullptr);

    const std::unique_ptr<TWorkSpaceContext> copy = ctx->Clone();
    EXPECT_EQ(copy->ProjectFolder(), prj);
    EXPECT_EQ(copy->ProjectDbMgr(), ctx->ProjectDbMgr());
    EXPECT_EQ(WorkspaceCtx::MainTabsOf(copy.get()), static_cast<IMainTabs*>(w));
    EXPECT_EQ(WorkspaceCtx::WorkspaceOf(copy.get()), nullptr);
    EXPECT_FALSE(copy->IsFileOpened(one, TFileViewMode::fvmUndefined)); // no tab to ask
    EXPECT_EQ(WorkspaceCtx::FlashMsgPanel(copy.get()), nullptr);
    EXPECT_NE(&WorkspaceCtx::EventBusOf(copy.get()), &WorkspaceCtx::EventBusOf(ctx));

    // A context no tab ever took answers false and copies into a plain context.
    TWorkSpaceContext bare(prj, nullptr);
    EXPECT_FALSE(bare.IsFileOpened(one, TFileViewMode::fvmUndefined));
    EXPECT_EQ(WorkspaceCtx::MainTabsOf(bare.Clone().get()), nullptr);
}

TEST_F(ProjectTabTest, AfterSynopsesWereWrittenAnEmptyMiddlePaneShowsTheCurrentFileAgain)
{
    TfrmProjectWorkSpace* tab = open(w, prj);
    ASSERT_NE(tab, nullptr);
    TfrmProjectWorkspaceInner* body = tab->Body();
    TWorkSpaceContext* ws = tab->GetCurrentWorkspaceContext();
    const QString one = prj + QStringLiteral("/Writings/Part A/one.docx");
    ASSERT_TRUE(TAppUtils::SelectFSOInWorkspace(*ws, one, nullptr, TFileSelectorType::dstMainNavOutline, false));
    ASSERT_TRUE(body->CloseMiddlePaneDocument());
    ASSERT_EQ(body->GetMiddlePaneEditor(), nullptr);
    const auto post = [&](const QString& folder) {
        ctx->GlobalEventBus->Post(std::make_unique<TEventAfterSynopsisToContentProcess>(nullptr, folder));
        QCoreApplication::processEvents();
    };

    post(QDir(dir.path()).filePath(QStringLiteral("Other")));
    EXPECT_EQ(body->GetMiddlePaneEditor(), nullptr); // another project's run
    post(prj.toUpper());
    ASSERT_NE(body->GetMiddlePaneEditor(), nullptr);
    EXPECT_EQ(body->GetMiddlePaneEditor()->GetFilePath(), one);

    // A middle pane that shows something keeps it.
    const QString two = prj + QStringLiteral("/Writings/Part A/two.docx");
    body->OpenFileInMiddlePane(two, TFileViewMode::fvmDocContent, false);
    post(prj);
    EXPECT_EQ(body->GetMiddlePaneEditor()->GetFilePath(), two);

    // Nothing current: the project folder shows.
    ASSERT_TRUE(body->CloseMiddlePaneDocument());
    ws->SetSingleSelectedPath(QString());
    ws->SetCurrentActiveDocPath(QString());
    post(prj);
    ASSERT_NE(body->GetMiddlePaneEditor(), nullptr);
    EXPECT_EQ(body->GetMiddlePaneEditor()->GetFilePath(), prj);
}
