#include "workspace/ProjectWorkSpace.h"

#include "app/App.h"
#include "app/AppCommonTypes.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/project/CentralDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzFileUtils.h"
#include "foundation/UnreadableNames.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "ui/QzUiUtils.h"
#include "workspace/DocContent.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkspaceInner.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QShowEvent>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {
/// How many documents one portion of the reading after a first open takes to its worker: one
/// commit per folder and one to the project's database per portion.
constexpr int cIndexPortionDocs = 200;
/// How many file records the walk after a first open decides on per turn of events: the worker
/// writes each portion in one transaction while the window answers.
constexpr int cWalkWritesPerTurn = 5000;
/// How long one portion of the copy of the tree the walk after a first open reads is taken for, on
/// this thread: the writer's input waits no longer than that.
constexpr int cWalkCopyMsPerTurn = 10;

using QzAppHooks::Tr;

/// The tab's own context, made before the editor base that holds it: a copy of a given one, or a
/// new one over the application's project manager.
TWorkSpaceContext* makeContext(TAppContext* aAppCtx, TWorkSpaceContext* aGiven)
{
    if (aGiven)
        return aGiven->Clone().release();
    return new TWorkSpaceContext(QString(), aAppCtx ? aAppCtx->ProjectDbMgr.get() : nullptr);
}

/// Projects whose first load runs now (their canonical folders); UI thread only.
QSet<QString>& LoadingProjects()
{
    static QSet<QString> loading;
    return loading;
}

/// Folders the window checked before it made their tab (canonical); UI thread only.
QSet<QString>& CheckedBeforeOpen()
{
    static QSet<QString> checked;
    return checked;
}

/// Runs `work` on a thread of its own while this thread keeps painting and serving every event, the
/// writer's input too, the moment it comes; rethrows what `work` threw. A project of tens of thousands
/// of documents takes seconds to load, which would otherwise freeze the window. What the writer does
/// meanwhile runs nested in this loop: a close of the tab or window waits for the open and asks it to
/// stop. `running` (may be null) holds the work while it runs, for a tab closed meanwhile to wait for.
void RunWhileServingEvents(const std::function<void()>& work, std::shared_future<void>* running = nullptr)
{
    if (!QzNestedWork::OnUiThread()) {
        work();
        return;
    }
    const auto finished = std::make_shared<QzNestedWork::TFinished>();
    std::shared_future<void> done = QzNestedWork::StartOnWorker(work, finished).share();
    if (running)
        *running = done;
    // The open shows its own progress: no busy cursor over the window.
    QzNestedWork::ServeEventsUntil(*finished, false);
    done.get();
}

/// Serves the events waiting now between two steps of work that must run on the UI thread, so that
/// the window paints and answers between them; false when the work is asked to stop meanwhile.
bool ServeEvents(const std::function<bool()>& stopped)
{
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !stopped();
}

/// The hook tests hold the walk after the open with (see SetWalkGateForTests).
std::function<void(const std::function<bool()>&)>& WalkGate()
{
    static std::function<void(const std::function<bool()>&)> gate;
    return gate;
}

/// The hook tests hold a portion of the reading of documents with (see SetIndexGateForTests).
std::function<void(const std::function<bool()>&)>& IndexGate()
{
    static std::function<void(const std::function<bool()>&)> gate;
    return gate;
}

} // namespace

namespace ProjectTabs {
QString CanonicalProjectFolder(const QString& aFolder)
{
    if (aFolder.isEmpty())
        return QString();
    const QString canonical = QFileInfo(aFolder).canonicalFilePath();
    return QzFileUtils::ProjectKey(canonical.isEmpty() ? aFolder : canonical);
}

QString ProjectFolderOfVirtualPath(const QString& aPath)
{
    const QString ext = QString::fromLatin1(TfrmProjectWorkSpace::VirtualExt);
    if (aPath.endsWith(ext, Qt::CaseInsensitive))
        return aPath.left(aPath.size() - ext.size());
    return aPath;
}
} // namespace ProjectTabs

TfrmProjectWorkSpace::TfrmProjectWorkSpace(QObject* AOwner, TAppContext* aAppCtx,
                                           std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseEditor(AOwner, aAppCtx, aMainTabsFormIntf, makeContext(aAppCtx, aWorkspaceCtx), aParent)
{
    setObjectName(QStringLiteral("frmProjectWorkSpace"));
    TWorkSpaceContext* ctx = GetWorkspaceCtx();
    WorkspaceCtx::SetWorkspace(ctx, this);
    WorkspaceCtx::SetMainTabs(ctx, aMainTabsFormIntf.get());
    // The window hears the project's own bus too (full screen, open-project requests).
    if (auto* window = dynamic_cast<TfrmMainTabs*>(aMainTabsFormIntf.get()))
        window->SubscribeToWorkspaceBus(WorkspaceCtx::EventBusOf(ctx));
}

TfrmProjectWorkSpace::~TfrmProjectWorkSpace()
{
    // A step of the first open still running on its worker uses the project's tree and databases;
    // the reading of documents after it uses the databases.
    if (FBackgroundWork.valid())
        FBackgroundWork.wait();
    if (FWatchWork.valid())
        FWatchWork.wait();
    FIndexStop->store(true);
    if (FWalkWork.valid())
        FWalkWork.wait();
    if (FIndexWork.valid())
        FIndexWork.wait();
    TWorkSpaceContext* ctx = GetWorkspaceCtx();
    const QString folder = GetProjectFolderPath();
    std::shared_ptr<TSQLProjectData> data;
    bool last = false;
    TProjectDbMgr* projects = AppCtx() ? AppCtx()->ProjectDbMgr.get() : nullptr;
    try {
        if (!FUserFolder.isEmpty() && projects) {
            data = GetProjectData();
            // Counted over every window: another window's tab may still use the databases and tree.
            last = projects->RemoveProjectUser(FUserFolder) == 0;
        }
    } catch (...) {
        last = false;
    }
    delete FBody.data();
    // Forms navigated to over the tab (the theme chooser of the Theme folder, a settings page) are the
    // tab's own children, outside the body, and leave the context's bus when they go: before the context.
    const QList<TfrmWorkspaceAware*> forms = findChildren<TfrmWorkspaceAware*>();
    for (const QPointer<TfrmWorkspaceAware>& form : QList<QPointer<TfrmWorkspaceAware>>(forms.begin(), forms.end()))
        delete form.data();
    if (AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Unregister(static_cast<QObject*>(this));
    if (ctx) {
        if (auto* window = dynamic_cast<TfrmMainTabs*>(MainTabsFormIntf().get()))
            WorkspaceCtx::EventBusOf(ctx).Unregister(window);
        WorkspaceCtx::EventBusOf(ctx).Unregister(static_cast<QObject*>(this));
    }
    if (last) {
        FlushFolderWatch(folder);
        try {
            if (data)
                TAppUtils::SaveProjectData(folder, data.get(), *AppCtx(), QString(), false);
            AppCtx()->MetadataDbMgr->CloseMetadataDb(folder, true);
            projects->CloseProjectDb(folder);
        } catch (...) {
            QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmProjectWorkSpace.Destroy"));
        }
    }
    // The context goes last, after every form that used it; the base has nothing left to undo.
    SetWorkspaceCtx(nullptr);
    delete ctx;
}

TfrmProjectWorkspaceInner* TfrmProjectWorkSpace::Body() const
{
    return FBody.data();
}

void TfrmProjectWorkSpace::FormCreate()
{
    TfrmBaseEditor::FormCreate();
    SubscribeToBuses();
}

void TfrmProjectWorkSpace::SubscribeToBuses()
{
    QPointer<TfrmProjectWorkSpace> self(this);
    const QString cls = QStringLiteral("TfrmProjectWorkSpace");
    auto* key = static_cast<QObject*>(this);
    if (AppCtx() && AppCtx()->GlobalEventBus) {
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventEnsureFileIsNotLocked>(
            key,
            [self](TEventEnsureFileIsNotLocked& e) {
                if (!self)
                    return;
                try {
                    self->OnEnsureFileIsNotLocked(e.FilePath, e.IsFolder, e.MustCloseMetaDb);
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnEnsureFileIsNotLocked"));
                }
            },
            TThreadMode::Main, cls);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventDocsAddedOutside>(
            key,
            [self](TEventDocsAddedOutside& e) {
                if (self && QzFileUtils::SamePathText(e.ProjectFolder, self->GetProjectFolderPath()))
                    self->QueueDocsForIndexing(e.FilePaths);
            },
            TThreadMode::Main, cls);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventFileMovedOutside>(
            key,
            [self](TEventFileMovedOutside& e) {
                if (!self || !self->FBody || !QzFileUtils::SamePathText(e.ProjectFolder, self->GetProjectFolderPath()))
                    return;
                try {
                    self->FBody->FollowFileMovedOutside(e);
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(), QStringLiteral("FollowFileMovedOutside"));
                }
            },
            TThreadMode::Main, cls);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventFileDeletedOutside>(
            key,
            [self](TEventFileDeletedOutside& e) {
                if (!self || !self->FBody || !QzFileUtils::SamePathText(e.ProjectFolder, self->GetProjectFolderPath()))
                    return;
                try {
                    self->FBody->FollowFileDeletedOutside(e);
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(), QStringLiteral("FollowFileDeletedOutside"));
                }
            },
            TThreadMode::Main, cls);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventAfterSynopsisToContentProcess>(
            key,
            [self](TEventAfterSynopsisToContentProcess& e) {
                if (!self || !self->FBody)
                    return;
                try {
                    self->FBody->OnAfterSynopsisToContentProcess(e.ProjectFolder);
                } catch (...) {
                    QzAppHooks::ReportException(std::current_exception(),
                                                QStringLiteral("OnAfterSynopsisToContentProcess"));
                }
            },
            TThreadMode::Main, cls);
    }
    TQzEventBus& bus = WorkspaceCtx::EventBusOf(GetWorkspaceCtx());
    FBusSubscriptions += bus.Subscribe<TEventDocSelected>(
        key,
        [self](TEventDocSelected& e) {
            if (!self || !self->FBody)
                return;
            try {
                self->FBody->HandleWorkspaceFileSelection(self->GetWorkspaceCtx()->GetSingleSelectedFilePath(),
                                                          e.SelectorType, e.PreferredFileViewMode);
                self->UpdateCaption();
                // A folder view in the middle pane takes the selection as its own (the caption names
                // its selected row) when it hears this event, which reaches it after this tab: the
                // caption is read again once every subscriber has had it.
                QzCallbackGuard::Later(self.data(), QStringLiteral("TfrmProjectWorkSpace.Caption"), [self] {
                    if (self && !AppGlobals::IsAppClosing())
                        self->UpdateCaption();
                });
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnDocSelected"));
            }
        },
        TThreadMode::Main, cls);
    FBusSubscriptions += bus.Subscribe<TEventDocOpened>(
        key,
        [self](TEventDocOpened&) {
            if (self && !AppGlobals::IsAppClosing())
                self->UpdateCaption();
        },
        TThreadMode::Main, cls);
}

void TfrmProjectWorkSpace::showEvent(QShowEvent* e)
{
    TfrmBaseEditor::showEvent(e);
    EnsureBody();
}

void TfrmProjectWorkSpace::EnsureBody()
{
    if (FBody)
        return;
    auto* body =
        TfrmBase::CreateForm<TfrmProjectWorkspaceInner>(this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), this);
    if (!layout()) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    if (layout()->indexOf(body) < 0)
        layout()->addWidget(body);
    body->setVisible(true);
    FBody = body;
    // The tab, and the window's title with it, name what the middle pane shows: also when the pane
    // closes its document by itself and shows nothing.
    connect(body->MiddlePaneForm(), &TfrmDocContent::editorChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("TfrmProjectWorkSpace"), [this] {
                if (!AppGlobals::IsAppClosing())
                    UpdateCaption();
            }));
    NavigateToNewForm(body, QString());
}

TQzFlashMessagePanel* TfrmProjectWorkSpace::FlashMsgPanel()
{
    if (!FFlash) {
        FFlash = new TQzFlashMessagePanel(this, this, TMessagePosition::mpCenter);
        // A window of its own, and no other widget one (as the office's editor makes its own): the
        // office's window, which lives in an X window inside the tab while a document loads, would
        // otherwise be drawn over the part of the panel it lies under.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        FFlash->setAttribute(Qt::WA_DontCreateNativeAncestors);
        FFlash->setAttribute(Qt::WA_NativeWindow);
        FFlash->PerformUserCustomScale(13, float(GetCurrentMonitorDpiVsDesignTimeDpiRate()), 1.0f);
        FFlash->hide();
    }
    return FFlash;
}

void TfrmProjectWorkSpace::ShowFlash(const QString& aText)
{
    FFlashLog << aText;
    FlashMsgPanel()->ShowFlashMessage(aText.toHtmlEscaped(), true, TMessageIconType::mitPreloader, true);
}

bool TfrmProjectWorkSpace::OpenFile(const QString& aDocPath, const QString&, bool, bool, const QString& AExtraParam,
                                    TFileViewMode aFileOpenMode)
{
    const QString folder = ProjectTabs::ProjectFolderOfVirtualPath(aDocPath);
    const bool r = OpenProject(folder, AExtraParam, aFileOpenMode);
    SetFilePath(folder);
    return r;
}

bool TfrmProjectWorkSpace::OpenProject(const QString& aPrjFolderIn, const QString& aFileToOpen,
                                       TFileViewMode aFileOpenMode)
{
    FFlashLog.clear();
    FLastOpenWasFirstLoad = false;
    // The open serves events while it walks and loads, and may ask questions: a close or quit that
    // comes meanwhile waits for it to return, and asks it to stop early.
    const QzNestedWork::TScope nested;
    const QPointer<TfrmProjectWorkSpace> self(this);
    struct TOpening
    {
        QPointer<TfrmProjectWorkSpace> Tab;
        ~TOpening()
        {
            if (Tab)
                --Tab->FOpening;
        }
    } opening{self};
    ++FOpening;
    const auto stopped = [&self] { return !self || QzNestedWork::StopRequested(); };
    TAppContext* app = AppCtx();
    TProjectDbMgr* projects = app ? app->ProjectDbMgr.get() : nullptr;
    if (!app || !projects)
        throw EAppBaseException(QStringLiteral("No application context for the project tab"));
    // One project is one folder whatever the spelling.
    const QString aPrjFolder = ProjectTabs::CanonicalProjectFolder(aPrjFolderIn);
    if (!QFileInfo(aPrjFolder).isDir())
        throw EAppBaseException(QStringLiteral("Project folder does NOT exist: ") + aPrjFolderIn);
    // Another tab loading this project now (its load serves events while it runs): this one waits
    // for that load and then opens the project as loaded, rather than loading it a second time.
    if (LoadingProjects().contains(aPrjFolder)) {
        while (LoadingProjects().contains(aPrjFolder) && !stopped()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (stopped())
            return false;
    }
    const auto existingRoot = projects->GetProjectRootFSO(aPrjFolder, false);
    const bool firstLoad = !existingRoot || !existingRoot->HasChildren();
    if ((!CheckedBeforeOpen().contains(aPrjFolder) && !TAppUtils::IsProjectFolderValid(aPrjFolder, *app, true))
        || stopped())
        return false;

    EnsureBody();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const QString loading = Tr("lngLoadingProject", "Loading project") + QStringLiteral(": ") + aPrjFolder;
    struct TCleanUp
    {
        QPointer<TfrmProjectWorkSpace> Tab; // the tab may go while the project loads
        ~TCleanUp()
        {
            if (Tab && Tab->FBody)
                Tab->FBody->setEnabled(true);
            if (Tab)
                Tab->unsetCursor();
            if (Tab && Tab->FFlash) {
                Tab->FFlash->HideMessage();
                Tab->FFlash->hide();
            }
        }
    } cleanUp{this};
    // The window answers the writer while the project loads: the busy cursor shows over this tab
    // only, which takes no input until its views are filled.
    setCursor(Qt::BusyCursor);
    if (firstLoad) {
        FBody->setEnabled(false);
        ShowFlash(loading);
    }
    const TOfficeDialogWatcherStart watching =
        app->App ? app->App->StartThreadToBringAnyHiddenOfficeDialogsToFront() : TOfficeDialogWatcherStart();

    ws->SetProjectFolder(aPrjFolder);
    if (FUserFolder != aPrjFolder) {
        if (!FUserFolder.isEmpty())
            projects->RemoveProjectUser(FUserFolder);
        projects->AddProjectUser(aPrjFolder);
        FUserFolder = aPrjFolder;
    }
    // While this open serves events, a second tab of this project waits for it to end.
    struct TLoaded
    {
        QString Folder;
        ~TLoaded()
        {
            if (!Folder.isEmpty())
                LoadingProjects().remove(Folder);
        }
    } loaded;
    if (firstLoad) {
        LoadingProjects().insert(aPrjFolder);
        loaded.Folder = aPrjFolder;
    }
    std::shared_ptr<TOpenWalk> walk; // the first open's walk, started once the tree shows
    // The first open's watches, added on a worker while the views are made.
    TProjectFolderWatchHandler* watchHandler = nullptr;
    std::shared_ptr<QzNestedWork::TFinished> watched;
    // The databases are opened (and on a first open made) on a worker; raises when the project
    // database cannot be made: reported as a failed open.
    std::shared_ptr<TProjectDb> db;
    std::shared_ptr<TSQLProjectData> data;
    RunWhileServingEvents(
        [projects, aPrjFolder, &db, &data] {
            db = projects->EnsureProjectDbExist(aPrjFolder);
            data = projects->GetCachedProjectData(aPrjFolder, true);
        },
        &FBackgroundWork);
    if (!db || !data)
        throw EAppBaseException(QStringLiteral("Cannot open the project database of: ") + aPrjFolder);
    if (stopped())
        return false;
    // Office's OneDrive folder has no counterpart here.
    data->IsOfficeProjectStoredInOneDrive = false;

    if (firstLoad) {
        // The upgrade may ask the writer: it runs here.
        ShowFlash(Tr("lngUpgradePrjIfNeeded", "Upgrading the project data (only if needed)"));
        if (app->App)
            app->App->UpgradeProjectIfNeeded(*app, *ws, aPrjFolder, *db, *data, *app->MetadataDbMgr, true,
                                             [this](const QString& text) { ShowFlash(text); });
        ShowFlash(loading);
        if (!ServeEvents(stopped))
            return false;
        // The caches and the registration: on a worker too.
        bool moveTags = false;
        RunWhileServingEvents(
            [app, projects, db, aPrjFolder, &moveTags] {
                projects->EnsureProjectRuntimeInfoExists(aPrjFolder);
                db->EnsureAllStatusLoadedIntoCache(false);
                db->EnsureAllLabelLoadedIntoCache(false);
                if (app->App)
                    TAppUtils::EnsureProjectRegisteredInCentralDb(aPrjFolder, app->App->GetCentralDbMgr());
                moveTags = TAppUtils::IsTagTableRebuildPending(aPrjFolder, *app);
            },
            &FBackgroundWork);
        if (stopped())
            return false;
        {
            // The tree is loaded off the UI thread, which keeps the window (and the flash message)
            // painted. The load holds only what outlives this tab: the manager and the provider.
            // The tags' move, once per project, takes its rows from what the load read (a second
            // read of every folder database would cost seconds at a large project's first open);
            // the tag cache is loaded after it, as before the tree. A close or quit meanwhile ends
            // the load at its next folder: the tab or window goes at once, not once the whole
            // project is read.
            const std::shared_ptr<IMetadataProvider> provider = ws->MetadataProvider();
            RunWhileServingEvents(
                [app, projects, db, provider, aPrjFolder, moveTags] {
                    TFolderMgr::TTagsRead tags;
                    if (!projects->LoadRootFSOForProject(aPrjFolder, provider, true, false, {}, true,
                                                         moveTags ? &tags : nullptr, &QzNestedWork::StopRequested))
                        return;
                    if (moveTags)
                        TAppUtils::MigrateTSqlTagExFromCentralDbToProjectDbTSQLTag(aPrjFolder, *app, tags);
                    db->LoadTagsIntoCache(false);
                },
                &FBackgroundWork);
            if (stopped())
                return false; // the tab or the window is going: the tree stays with the project
        }
        const auto root = ws->RootFso();
        TAppUtils::UpgradeProjectAfterOpen(*app, *ws, aPrjFolder, root.get());
        ShowFlash(Tr("lngTidyingUpPrj", "Tidying up project") + QStringLiteral(": ") + aPrjFolder);
        if (!ServeEvents(stopped))
            return false;
        {
            // Looking at every folder is a walk of the disk: on a worker. The few folders found are
            // converted here.
            std::vector<TFileSysObjEx*> found;
            RunWhileServingEvents([&found, root] { found = TAppUtils::FindFoldersWithDefaultFileOnly(root.get()); },
                                  &FBackgroundWork);
            if (stopped())
                return false;
            TAppUtils::ConvertFoundFoldersWithDefaultFileOnlyBackToFile(this, aPrjFolder, *app, found);
        }
        if (!ServeEvents(stopped))
            return false;
        // The file records are compared with the tree after it shows, on a worker, while the writer
        // works in it: the worker walks a copy of what it needs of the tree, taken on this thread a
        // portion at a time once the tree shows, and its result is applied on this thread (see
        // WalkAfterOpen). The documents whose properties must be read are read after that, a few at
        // a time.
        FDocsToIndex.clear();
        FIndexedAny = false;
        if (db->ReadDbSchemaVersionNum() < cProjectDbSchemaVersion)
            db->WriteDbSchemaVersionNum(cProjectDbSchemaVersion);
        walk = TAppUtils::StartOpenWalk(aPrjFolder, data.get(), root.get());
        // Changes made by other programs reach the tree, the metadata and the file records through
        // the application's handler: a grace period for entries removed and written again, and a
        // reload when the watch lost changes. A watch on every folder of the tree: added on a worker
        // (a walk of the disk, which leaves the tree alone) while the views are made here, and
        // listened to from before this open ends; what changed in between waits in the kernel's queue.
        watchHandler = app->FolderWatchHandler.get();
        if (watchHandler) {
            watched = std::make_shared<QzNestedWork::TFinished>();
            FWatchWork = QzNestedWork::StartOnWorker(
                [projects, aPrjFolder] { projects->PrepareProjectFolderWatcher(aPrjFolder); }, watched);
        }
        FLastOpenWasFirstLoad = true;
        ShowFlash(loading);
    }
    if (!ServeEvents(stopped))
        return false;
    // A document to show in the office (the one the project reopens, say): the office starts now on a
    // worker while the window answers, not in the editor's open on this thread, where its first start
    // in a session takes seconds.
    if (app->App && !aFileToOpen.isEmpty()
        && (aFileOpenMode == TFileViewMode::fvmUndefined || aFileOpenMode == TFileViewMode::fvmDocContent)
        && app->App->HostAppMayNeedStartingFor(aFileToOpen)) {
        const std::shared_ptr<IApp> host = app->App;
        RunWhileServingEvents([host] { host->StartHostAppIfNeeded(); }, &FBackgroundWork);
        if (stopped())
            return false;
    }
    if (!FBody->OpenProject(aPrjFolder, aFileToOpen, aFileOpenMode, [&stopped] { return ServeEvents(stopped); }))
        return false;
    if (watched) {
        QzNestedWork::ServeEventsUntil(*watched, false);
        FWatchWork.get();
        if (stopped())
            return false;
        projects->StartProjectFolderWatcher(
            aPrjFolder,
            [handler = watchHandler](TDirectoryWatch* w, TWatchAction action, const QString& name) {
                handler->ProjectFolderWatcher_OnChangeNotify(w, action, name);
            },
            [handler = watchHandler](TDirectoryWatch* w) { handler->ProjectFolderWatcher_OnOverflow(w); });
    }
    UpdateCaption();
    TAppUtils::AsyncSaveToRecentProjectList(aPrjFolder, *app);
    TAppUtils::UpdateProjectAutoSaveTimer(*app, aPrjFolder);
    // What changed while the project was closed (a document added in the file manager, say) is
    // seen by no watch: the next generation makes every page again, their menus included.
    TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(aPrjFolder, *app, true);
    if (app->GlobalEventBus)
        app->GlobalEventBus->Post(std::make_unique<TEventAfterOpenProject>(this, aPrjFolder));
    IndexDocsLater();
    if (walk)
        WalkAfterOpen(walk);
    // Folder databases found damaged or out of reach, and names the walks could not read as text,
    // while the project loaded: told once the open is over.
    QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkSpace.UnusableDbs"), [app, aPrjFolder] {
        TAppUtils::TellUnusableMetadataDbs(*app, aPrjFolder);
        if (const QString names = TUnreadableNames::TakeNotice(aPrjFolder); !names.isEmpty())
            QzAppHooks::MsgBoxErr(names);
    });
    return true;
}

void TfrmProjectWorkSpace::QueueDocsForIndexing(const QStringList& aPaths)
{
    if (aPaths.isEmpty() || property("quireProjectClosed").toBool() || AppGlobals::IsAppClosing())
        return;
    FDocsToIndex += aPaths;
    IndexDocsLater();
}

void TfrmProjectWorkSpace::AnnounceDocRead(const QString& aPath)
{
    TAppContext* app = AppCtx();
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    const auto root = ws ? ws->RootFso() : nullptr;
    TFileSysObjEx* node = root ? root->FindByPath(aPath, true) : nullptr;
    const std::shared_ptr<TSQLFileMeta> row = node ? node->MetaData() : nullptr;
    if (!row || !app || !app->GlobalEventBus || AppGlobals::IsAppClosing())
        return;
    app->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
        this, GetProjectFolderPath(), aPath, row, QStringLiteral("WordCount,CharCount,PageCount,PageDescription"),
        false));
}

void TfrmProjectWorkSpace::IndexDocsLater()
{
    if (FDocsToIndex.isEmpty() || FIndexing)
        return;
    // The search view tells the writer that documents are still being read, and searches again
    // when they all are: it hears the start before the first portion and the end after the last.
    if (!FIndexingAnnounced) {
        TAppContext* app = AppCtx();
        const QString prj = GetProjectFolderPath();
        FIndexingAnnounced = true;
        if (app && app->GlobalEventBus && !prj.isEmpty() && !AppGlobals::IsAppClosing())
            app->GlobalEventBus->Post(
                std::make_unique<TEventFtsIndexStatusChanged>(this, prj, TFtsIndexStatus::fisStarted));
    }
    FIndexing = true;
    QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkSpace.IndexDocs"), [this] { IndexNextPortion(); });
}

void TfrmProjectWorkSpace::IndexNextPortion()
{
    TAppContext* app = AppCtx();
    const QString prj = GetProjectFolderPath();
    if (!app || prj.isEmpty() || AppGlobals::IsAppClosing() || property("quireProjectClosed").toBool()) {
        FDocsToIndex.clear();
        EndIndexing();
        return;
    }
    std::shared_ptr<TDeferredDocsPortion> portion;
    FDocsBeingIndexed = FDocsToIndex.mid(0, cIndexPortionDocs);
    try {
        // Here only the tree is looked at and the rows copied: the documents are read, and what
        // was read is stored, on the worker.
        portion = TAppUtils::TakeDeferredDocs(*app, prj, FDocsToIndex, cIndexPortionDocs);
    } catch (...) {
        FDocsToIndex.clear();
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TakeDeferredDocs"));
    }
    if (!portion) {
        FDocsBeingIndexed.clear();
        if (FIndexedAny && app->GlobalEventBus && FDocsToIndex.isEmpty()) {
            // Counts and synopses read after the views were filled: they show them once, when all
            // are in.
            FIndexedAny = false;
            app->GlobalEventBus->Post(std::make_unique<TEventOutlineStructChanged>(this, prj));
        }
        EndIndexing();
        return;
    }
    const std::shared_ptr<std::atomic<bool>> stop = FIndexStop;
    const std::function<void(const std::function<bool()>&)> gate = IndexGate();
    OnWorkerThenHere(
        FIndexWork, QStringLiteral("TfrmProjectWorkSpace.IndexedDocs"),
        [portion, stop, gate] {
            const auto stopped = [stop] { return stop->load(); };
            if (gate)
                gate(stopped);
            TAppUtils::ReadDeferredDocs(*portion, stopped);
        },
        [this, portion](const std::exception_ptr& error) {
            // The metadata pane shows the values it read when the document was chosen: the
            // document it shows is announced once read, so that it shows the counts just found.
            TWorkSpaceContext* ws = GetWorkspaceCtx();
            const QString shown = ws ? ws->GetSingleSelectedFilePath() : QString();
            const bool shownWaits = !shown.isEmpty() && FDocsBeingIndexed.contains(shown);
            FDocsBeingIndexed.clear();
            FIndexing = false;
            if (error) {
                FDocsToIndex.clear();
                QzAppHooks::ReportException(error, QStringLiteral("ReadDeferredDocs"));
            } else if (!property("quireProjectClosed").toBool()) {
                FIndexedAny = TAppUtils::ApplyDeferredDocs(*portion, FDocsToIndex) > 0 || FIndexedAny;
                if (shownWaits && !FDocsToIndex.contains(shown))
                    AnnounceDocRead(shown);
            }
            // The next portion, or the end.
            FIndexing = true;
            IndexNextPortion();
        });
}

void TfrmProjectWorkSpace::OnWorkerThenHere(std::future<void>& aRunning, const QString& aName,
                                            std::function<void()> aWork,
                                            std::function<void(const std::exception_ptr&)> aThen)
{
    QPointer<TfrmProjectWorkSpace> self(this);
    aRunning = std::async(std::launch::async, [self, aName, work = std::move(aWork), then = std::move(aThen)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // The tab waits for this worker before it goes: it is still there to be posted to.
        QzCallbackGuard::Later(self.data(), aName, [self, then, error] {
            if (self)
                then(error);
        });
    });
}

void TfrmProjectWorkSpace::MarkFolderCheckedBeforeOpen(const QString& aPrjFolder, bool aChecked)
{
    const QString folder = ProjectTabs::CanonicalProjectFolder(aPrjFolder);
    if (aChecked)
        CheckedBeforeOpen().insert(folder);
    else
        CheckedBeforeOpen().remove(folder);
}

void TfrmProjectWorkSpace::SetWalkGateForTests(std::function<void(const std::function<bool()>& stopped)> aGate)
{
    WalkGate() = std::move(aGate);
}

void TfrmProjectWorkSpace::SetIndexGateForTests(std::function<void(const std::function<bool()>& stopped)> aGate)
{
    IndexGate() = std::move(aGate);
}

void TfrmProjectWorkSpace::WalkAfterOpen(const std::shared_ptr<TOpenWalk>& aWalk)
{
    if (!AppCtx() || FWalking || property("quireProjectClosed").toBool())
        return;
    FWalking = true;
    // From the next turn on: the open that calls this ends first.
    QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkSpace.WalkCopy"),
                           [this, aWalk] { CopyTreeForWalk(aWalk); });
}

void TfrmProjectWorkSpace::CopyTreeForWalk(const std::shared_ptr<TOpenWalk>& aWalk)
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!AppCtx() || !ws || property("quireProjectClosed").toBool() || AppGlobals::IsAppClosing()) {
        FWalking = false;
        return;
    }
    // What the walk needs of the tree is copied here, where the tree is changed, a portion per turn
    // of events while the writer works in it.
    bool whole = true;
    try {
        const auto root = ws->RootFso();
        whole = TAppUtils::TakeOpenWalkPortion(*aWalk, root.get(), cWalkCopyMsPerTurn);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TakeOpenWalkPortion"));
        FWalking = false;
        IndexDocsLater();
        return;
    }
    if (whole)
        RunWalk(aWalk);
    else
        QzCallbackGuard::Later(this, QStringLiteral("TfrmProjectWorkSpace.WalkCopy"),
                               [this, aWalk] { CopyTreeForWalk(aWalk); });
}

void TfrmProjectWorkSpace::RunWalk(const std::shared_ptr<TOpenWalk>& aWalk)
{
    TAppContext* app = AppCtx();
    const std::shared_ptr<std::atomic<bool>> stop = FIndexStop;
    const std::function<void(const std::function<bool()>&)> gate = WalkGate();
    // The walk reads the copy and the project database only; nothing is written until its result
    // is applied on this thread. A close, the window's or the application's, stops it.
    OnWorkerThenHere(
        FWalkWork, QStringLiteral("TfrmProjectWorkSpace.Walked"),
        [app, aWalk, stop, gate] {
            const auto stopped = [stop] { return stop->load() || AppGlobals::IsAppClosing(); };
            if (gate)
                gate(stopped);
            TAppUtils::RunOpenWalk(*aWalk, *app, stopped);
        },
        [this, aWalk](const std::exception_ptr& error) {
            if (!error) {
                ApplyWalkPortion(aWalk);
                return;
            }
            FWalking = false;
            // The project stays open all the same; its next opening walks again.
            QzAppHooks::ReportException(error, QStringLiteral("EnsureAllDocsAreIndexed"));
        });
}

void TfrmProjectWorkSpace::ApplyWalkPortion(const std::shared_ptr<TOpenWalk>& aWalk)
{
    TAppContext* ctx = AppCtx();
    if (!ctx || property("quireProjectClosed").toBool() || AppGlobals::IsAppClosing()) {
        FWalking = false;
        return;
    }
    // The records of a project opened for the first time are decided here a portion per turn of
    // events, each checked against the tree as it is then, and written by the database's worker,
    // one portion after the other: the next is decided once the last is written.
    QPointer<TfrmProjectWorkSpace> self(this);
    const auto written = [self, aWalk] {
        QzCallbackGuard::Later(self.data(), QStringLiteral("TfrmProjectWorkSpace.WalkWritten"), [self, aWalk] {
            if (self)
                self->WalkPortionWritten(aWalk);
        });
    };
    try {
        const QString prj = GetProjectFolderPath();
        const auto data = ctx->ProjectDbMgr ? ctx->ProjectDbMgr->GetCachedProjectData(prj, false) : nullptr;
        FWalkLastPortion =
            TAppUtils::ApplyOpenWalk(*aWalk, *ctx, data.get(), FDocsToIndex, nullptr, cWalkWritesPerTurn, written);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("ApplyOpenWalk"));
        FWalking = false;
        IndexDocsLater();
    }
}

void TfrmProjectWorkSpace::WalkPortionWritten(const std::shared_ptr<TOpenWalk>& aWalk)
{
    if (!FWalking)
        return;
    if (!FWalkLastPortion) {
        ApplyWalkPortion(aWalk);
        return;
    }
    FWalking = false;
    IndexDocsLater();
}

void TfrmProjectWorkSpace::EndIndexing()
{
    FIndexing = false;
    FDocsBeingIndexed.clear();
    if (!FIndexingAnnounced)
        return;
    FIndexingAnnounced = false;
    TAppContext* app = AppCtx();
    const QString prj = GetProjectFolderPath();
    if (!app || !app->GlobalEventBus || prj.isEmpty() || AppGlobals::IsAppClosing())
        return;
    app->GlobalEventBus->Post(std::make_unique<TEventFtsIndexStatusChanged>(this, prj, TFtsIndexStatus::fisEnded));
}

void TfrmProjectWorkSpace::FlushFolderWatch(const QString& aPrjFolder)
{
    if (aPrjFolder.isEmpty() || !AppCtx() || !AppCtx()->FolderWatchHandler)
        return;
    try {
        // Entries removed outside the program in the last seconds and still gone lose their rows now.
        AppCtx()->FolderWatchHandler->FlushPendingRemovals(aPrjFolder);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("FlushPendingRemovals"));
    }
}

void TfrmProjectWorkSpace::UpdateCaption()
{
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
        tabs->UpdateTabCaption(this, GetCaptionForTabHeader(QString(), AppCtx()), true);
}

void TfrmProjectWorkSpace::OnEnsureFileIsNotLocked(const QString& aFilePath, bool aIsFolder, bool aMustCloseMetaDb)
{
    if (FBody) {
        if (aIsFolder)
            FBody->CloseFileInFolder(aFilePath);
        else
            FBody->CloseFileByPath(aFilePath);
    }
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf()) {
        tabs->CloseAllFilesInFolder(aFilePath, false, QString());
        // A document in a tab of its own is saved and let go as well: left open, its next save
        // would write the old path again, beside the renamed or trashed file.
        if (!aIsFolder)
            if (auto* window = dynamic_cast<TfrmMainTabs*>(tabs.get()))
                window->CloseDocTabOfPath(aFilePath);
    }
    if ((aIsFolder || aMustCloseMetaDb) && AppCtx() && AppCtx()->MetadataDbMgr)
        AppCtx()->MetadataDbMgr->CloseMetadataDb(aFilePath, true);
}

QString TfrmProjectWorkSpace::GetFilePath() const
{
    if (TfrmBaseEditor* e = FBody ? FBody->GetMiddlePaneEditor() : nullptr)
        return e->GetFilePath();
    return TfrmBaseEditor::GetFilePath();
}

QString TfrmProjectWorkSpace::GetCaptionForTabHeader(const QString& aFilePath, TAppContext* aAppCtx) const
{
    QString path = GetFilePath();
    if (path.isEmpty())
        path = aFilePath;
    const QString prj = GetProjectFolderPath();
    const QString name = TAppUtils::ExtractProjectNameFromProjectPath(
        prj.isEmpty() ? ProjectTabs::ProjectFolderOfVirtualPath(aFilePath) : prj);
    return TfrmBaseEditor::GetCaptionForTabHeader(path, aAppCtx) + QStringLiteral(" | ") + name;
}

QString TfrmProjectWorkSpace::GetUrlForAddressBar() const
{
    // A path renamed, moved or deleted since it was picked names nothing: the next one stands for it,
    // up to the project's folder.
    const auto named = [](const QString& p) {
        return !p.isEmpty() && (AppCommonTypes::IsVirtualFile(p) || QFileInfo::exists(p));
    };
    TfrmBaseEditor* e = FBody ? FBody->GetMiddlePaneEditor() : nullptr;
    if (const QString u = e ? e->GetFilePathForManipulation() : QString(); named(u))
        return u;
    const QString selected = TfrmBaseEditor::GetUrlForAddressBar();
    return selected.isEmpty() || named(selected) ? selected : GetProjectFolderPath();
}

QString TfrmProjectWorkSpace::GetFilePathForManipulation() const
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    return ws ? ws->GetSingleSelectedFilePath() : QString();
}

QString TfrmProjectWorkSpace::GetPostfixForMainFormCaption() const
{
    return GetUrlForAddressBar();
}

bool TfrmProjectWorkSpace::FormCloseQuery()
{
    if (FBody && !FBody->FormCloseQuery())
        return false;
    return true;
}

bool TfrmProjectWorkSpace::CloseFile(bool aSave, bool)
{
    // The middle pane's document goes first: where it cannot be saved, the tab stays with it.
    FCloseRefused = aSave && FBody && !FBody->CloseMiddlePaneDocument();
    if (FCloseRefused)
        return false;
    CloseProject(AppGlobals::IsAppClosing());
    return true;
}

void TfrmProjectWorkSpace::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseEditor::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    if (FBody)
        FBody->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

IFileEditor* TfrmProjectWorkSpace::OpenFileInContainer(const QString& aFilePath, const QString&, bool, bool,
                                                       const QString&, TWorkSpaceContext*, QObject*,
                                                       TFileViewMode aFileViewMode)
{
    if (FBody)
        FBody->OpenFileInMiddlePane(aFilePath, aFileViewMode, false);
    return nullptr;
}

void TfrmProjectWorkSpace::ActivateWindow()
{
    QWidget* top = window();
    top->raise();
    top->activateWindow();
}

void TfrmProjectWorkSpace::CloseProject(bool aIsQuiting)
{
    const QString folder = GetProjectFolderPath();
    // Closed once, whether the close query or the tab's close comes first.
    if (folder.isEmpty() || property("quireProjectClosed").toBool())
        return;
    setProperty("quireProjectClosed", true);
    FDocsToIndex.clear();
    FIndexStop->store(true); // the portion on its worker stops after its document
    if (AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Post(std::make_unique<TEventBeforeCloseProject>(this, folder, aIsQuiting));
    if (FBody)
        FBody->CloseProject(aIsQuiting);
}

bool TfrmProjectWorkSpace::IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode, bool aAlsoCheckInMainTabs)
{
    const auto ask = [&](const QString& p) {
        if (FBody && FBody->IsFileOpened(p, aFileViewMode))
            return true;
        std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf();
        return aAlsoCheckInMainTabs && tabs && tabs->IsFileOpened(p, aFileViewMode, false);
    };
    if (ask(aDocPath))
        return true;
    const QString siteRoot = TAppUtils::GetProjectWebsiteRootFolder(GetProjectFolderPath(), false);
    if (aDocPath.compare(siteRoot, Qt::CaseInsensitive) == 0)
        return false;
    const QString real = TAppUtils::GetRealDocumentContentFilePath(aDocPath, false);
    return real != aDocPath && ask(real);
}

QString TfrmProjectWorkSpace::GetProjectFolderPath() const
{
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    return ws ? ws->ProjectFolder() : QString();
}

bool TfrmProjectWorkSpace::SwitchLeftPaneView(TLeftPaneView aViewType, const QString& aFileToSelect)
{
    return FBody && FBody->SwitchLeftPaneView(aViewType, aFileToSelect);
}

void TfrmProjectWorkSpace::ToggleMetadataPane()
{
    if (FBody)
        FBody->ToggleMetadataPane();
}

void TfrmProjectWorkSpace::OpenProjectSettings()
{
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
        tabs->OpenFileInContainer(GetProjectFolderPath() + QStringLiteral(".Virtual_ProjectSettings"),
                                  GetProjectFolderPath(), false, true, QString(), GetWorkspaceCtx(), this,
                                  TFileViewMode::fvmDocContent);
}

void TfrmProjectWorkSpace::OpenProjectPublish()
{
    QzUiUtils::TScopedBusyCursor busy;
    if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
        tabs->OpenFileInContainer(GetProjectFolderPath() + QStringLiteral(".Virtual_Publish"), GetProjectFolderPath(),
                                  false, true, QString(), GetWorkspaceCtx(), this, TFileViewMode::fvmDocContent);
}

bool TfrmProjectWorkSpace::IsLeftPaneViewActive(TLeftPaneView aViewType)
{
    return FBody && GetCurrentActiveNavigatableForm() == FBody.data() && FBody->GetActiveLeftPaneType() == aViewType;
}

IFileEditor* TfrmProjectWorkSpace::GetMiddlePaneEditor()
{
    return FBody ? FBody->GetMiddlePaneEditor() : nullptr;
}

void TfrmProjectWorkSpace::FocusMiddlePane()
{
    if (FBody)
        FBody->FocusMiddlePane();
}

void TfrmProjectWorkSpace::ToggleFullScreenMode(bool aEnterFullScreen)
{
    if (FBody)
        FBody->ToggleFullScreenMode(aEnterFullScreen);
}

bool TfrmProjectWorkSpace::IsInFullScreenMode() const
{
    return FBody && FBody->IsInFullScreen();
}
