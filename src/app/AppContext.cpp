/*
 * Builds, hands out and takes down the application context, which owns the thread pools, database
 * managers, event bus, settings and application object. `GetAppCtx` makes the context on its first
 * call, through the factory that `SetAppImplementationClass` must have installed before. On the
 * way down `Shutdown` sets the closing marks, ends general work and then drains the database
 * queue, before the destructor frees the managers and the pools they use. Contexts are also kept
 * in a locked list, so that workers can ask whether the newest one is closing.
 */
#include "app/AppContext.h"

#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppGlobals.h"
#include "app/IMainTabs.h"
#include "app/ProjectFolderWatchHandler.h"
#include "app/AppLang.h"
#include "app/AppPublishHooks.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/QzDataHooks.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcAppCtx, "quire.app.context")

namespace {

TAppImplementationFactory gAppImplementationClass;
TAppContext* gAppCtx = nullptr;

// The contexts alive, oldest first. The lock keeps a context from going while a worker reads its
// marks through the list.
std::mutex gLiveContextsLock;
std::vector<const TAppContext*> gLiveContexts;

} // namespace

void TAppRunState::MarkWindowClosing(bool lastWindow)
{
    FLastMainWindowClosing = lastWindow;
    FMainWindowClosing = true;
}

void TAppRunState::WithdrawWindowClosing()
{
    // Once the main form itself is closing there is no way back: a window that gives up its own
    // close must not clear the marks a shutdown relies on.
    if (FMainFormClosing.load())
        return;
    FLastMainWindowClosing = false;
    FMainWindowClosing = false;
}

void TAppRunState::MarkMainFormClosing()
{
    FMainFormClosing = true;
    FMainWindowClosing = true;
}

bool TAppContext::IsRunningContextClosing()
{
    std::lock_guard lock(gLiveContextsLock);
    // The newest context is the running one. With no context alive the answer is false.
    return !gLiveContexts.empty() && gLiveContexts.back()->RunState.IsClosing();
}

TAppContext::TAppContext(const QSize& screenSize, TParamManager* paramStore)
{
    ThreadPool = std::make_unique<TQzThreadPool>();
    ThreadPool->SetName(QStringLiteral("ThreadPool"));
    // General work gets four workers. The database pool below gets a single one, so no two of its
    // queued items run at the same time.
    ThreadPool->SetMaxThreadCount(4);
    ThreadPool->SetMinRunningThreadCount(4);
    DbThreadPool = std::make_unique<TQzThreadPool>();
    DbThreadPool->SetName(QStringLiteral("DbThreadPool"));
    DbThreadPool->SetMaxThreadCount(1);
    DbThreadPool->SetMinRunningThreadCount(1);
    // The managers are given plain pointers to the pool, and the project manager one to the
    // metadata manager, so the destructor must free them in the reverse order.
    MetadataDbMgr = std::make_unique<TMetadataDbMgr>(DbThreadPool.get());
    ProjectDbMgr = std::make_unique<TProjectDbMgr>(DbThreadPool.get(), MetadataDbMgr.get());
    GlobalEventBus = std::make_unique<TGlobalEventBus>();
    Conf = paramStore ? std::make_shared<TAppConfigIniImpl>(*paramStore) : std::make_shared<TAppConfigIniImpl>();
    RegisterConfigDefaults(*Conf, screenSize);
    FolderWatchHandler = std::make_unique<TProjectFolderWatchHandler>(*this);
    // Listed last, so a worker that reads the list finds only contexts whose parts are made.
    std::lock_guard lock(gLiveContextsLock);
    gLiveContexts.push_back(this);
}

TAppContext::~TAppContext()
{
    MainTabsFormList.clear();
    // Its last deletions need the managers and the bus, which go below.
    FolderWatchHandler.reset();
    // Nothing may ask the preview server for pages of projects whose managers go below.
    if (LocalHttpServerMgr)
        LocalHttpServerMgr->ShutdownAndDestroy();
    // The timed waits are 5 s for the general workers, 30 s for the database queue and 5 s for its
    // worker, up to 40 s together.
    Shutdown(30000, 5);
    FreeDocTypeServiceCacher();
    LocalHttpServerMgr.reset();
    PublishHistoryDbMgr.reset();
    ProjectDbMgr.reset();
    MetadataDbMgr.reset();
    App.reset();
    ThreadPool.reset();
    DbThreadPool.reset();
    // Its run ends last: what it freed above still read its marks.
    std::lock_guard lock(gLiveContextsLock);
    std::erase(gLiveContexts, this);
}

QString TAppContext::GetDetailedAppName()
{
    return AppGlobals::AppDisplayName() + QStringLiteral(" v") + AppGlobals::GetAppVersionText();
}

void* TAppContext::GetActiveMainForm() const
{
    return App ? App->ActiveMainForm() : nullptr;
}

quintptr TAppContext::GetActiveMainFormHandle() const
{
    // The number is the form pointer itself, not a handle asked of the window system; 0 when no
    // form is active.
    return reinterpret_cast<quintptr>(GetActiveMainForm());
}

bool TAppContext::IsProjectOpened(const QString& projectFolder) const
{
    for (IMainTabs* w : MainTabsFormList) {
        if (w && w->IsProjectOpened(projectFolder))
            return true;
    }
    return false;
}

void TAppContext::FreeDocTypeServiceCacher()
{
    DocTypeSvcCacher.reset();
}

bool TAppContext::Shutdown(int drainTimeoutMs, int workerWaitSeconds)
{
    // Marked before any waiting, so running work that checks the marks can finish early.
    RunState.MarkMainFormClosing();
    // General work first: what is still running may queue database writes, which must be kept.
    ThreadPool->Stop(false);
    bool allEnded = ThreadPool->WaitForThreadsToTerminate(workerWaitSeconds);
    if (!allEnded)
        qCWarning(lcAppCtx) << "ThreadPool workers still running after" << workerWaitSeconds << "s";
    QElapsedTimer timer;
    timer.start();
    // Read before the drain, because afterwards the count would no longer tell how much was
    // waiting.
    const int queued = DbThreadPool->GetQueuedItemCount();
    if (!DbThreadPool->WaitUntilIdle(drainTimeoutMs))
        qCWarning(lcAppCtx) << "DbThreadPool did not finish its queue within" << drainTimeoutMs << "ms";
    else if (queued > 0)
        qCInfo(lcAppCtx) << "DbThreadPool wrote" << queued << "queued items in" << timer.elapsed() << "ms";
    DbThreadPool->Stop(true);
    if (!DbThreadPool->WaitForThreadsToTerminate(workerWaitSeconds)) {
        qCWarning(lcAppCtx) << "DbThreadPool worker still running after" << workerWaitSeconds << "s";
        allEnded = false;
    }
    // Done only when the workers of both pools have ended, so that no worker is still at the
    // databases. Otherwise this step is skipped and the caller gets false.
    if (allEnded) {
        // Whatever a database still holds (items the stopped pool never ran) is written here.
        MetadataDbMgr->WaitForQueuedWrites();
    }
    return allEnded;
}

void SetAppImplementationClass(TAppImplementationFactory factory)
{
    gAppImplementationClass = std::move(factory);
}

bool HasAppImplementationClass()
{
    return bool(gAppImplementationClass);
}

TAppContext* AppCtxOrNull()
{
    return gAppCtx;
}

void ResetAppCtxForTests()
{
    if (!gAppCtx)
        return;
    // The global is cleared before the delete, so `AppCtxOrNull` already answers null while the
    // context is being taken down.
    TAppContext* ctx = std::exchange(gAppCtx, nullptr);
    delete ctx; // shuts down first
}

TAppContext& GetAppCtx()
{
    // Checked before the existing context is looked at, so a factory is required on every call.
    if (!gAppImplementationClass)
        throw EAppBaseException(QStringLiteral("gAppImplementationClass is not defined!"));
    if (gAppCtx)
        return *gAppCtx;
    // The default window size when the program runs without a GUI application object or has no
    // screen.
    QSize screen(1024, 768);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The pointer is set before the rest is filled in, so a nested call from the factory or
    // `AfterConstruction` gets this context and does not make a second. During the factory call
    // `App` is still null.
    gAppCtx = new TAppContext(screen);
    TAppContext& ctx = *gAppCtx;
    ctx.Lang = std::make_shared<TLangDkLang>();
    ctx.Sys = std::make_shared<TWinSystem>();
    ctx.App = gAppImplementationClass(*ctx.GlobalEventBus, *ctx.ThreadPool);
    // An `IApp` that does not derive from `TBaseAppImpl` skips this step and must make its
    // registrations itself.
    if (auto* base = dynamic_cast<TBaseAppImpl*>(ctx.App.get()))
        base->AfterConstruction();
    // The application object is built with the general pool only, so the central database is given
    // the database pool here, once both exist.
    ctx.App->GetCentralDbMgr().SetThreadPool(ctx.DbThreadPool.get());
    const QString dataFolder = ctx.App->GetAppDataFolder();
    if (!QDir().mkpath(dataFolder))
        throw EAppBaseException(QStringLiteral("Cannot create the folder: %1").arg(dataFolder));
    // A missing style template is only logged and the start goes on, whereas a data folder that
    // cannot be made stops it above.
    const QString styles = ctx.App->GetDefaultStyleTemplateFilePath();
    if (!styles.isEmpty() && !TBaseAppImpl::InstallDefaultStyleTemplate(styles))
        qCWarning(lcAppCtx) << "The default style template is missing and could not be installed:" << styles;
    // A host-neutral application has no main document extension, and the data layer's setting is
    // then left as it is.
    const QString ext = ctx.App->GetMainDocFileExt();
    if (!ext.isEmpty())
        QzDataHooks::SetMainDocFileExt(ext);
    return ctx;
}
