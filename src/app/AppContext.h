#pragma once

// The one object through which forms, modules and services reach the shared services of the
// process: the worker pools, the database managers, the global event bus, the configuration, the
// texts, the system services, the host application and the list of open top-level windows. Made
// once and kept until the process ends; its references do not change after start-up, so workers
// read them without a lock.

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class IApp;
class IAppConfig;
class ILang;
class ILocalHttpServerMgr;
class ISystem;
class TDocTypeServiceCacher;
class TGlobalEventBus;
class TMetadataDbMgr;
class TParamManager;
class TProjectDbMgr;
class TProjectFolderWatchHandler;
class TPublishHistoryDbMgr;
class TQzEventBus;
class TQzThreadPool;

class IMainTabs; // app/IMainTabs.h: the workspace's windows implement it

/// The application logic object; no operations of its own, it keeps the context it was made with.
class IAppLogic
{
public:
    virtual ~IAppLogic() = default;
};

class TAppContext;

/// How far a context's run has come towards its end: the closing marks that handlers and background
/// completions read through `AppGlobals::IsAppClosing`. Each context has its own, made clear with it
/// and set as its run ends; nothing outside the run clears them, so a context made after another
/// (a test program's next test) begins its own run unmarked. Written on the UI thread, read by any.
class TAppRunState
{
public:
    /// A top-level window's close was accepted; `lastWindow`: that window holds at most one project.
    void MarkWindowClosing(bool lastWindow);
    /// That close was refused after all (a document the writer kept unsaved): the window stays open
    /// and its work goes on. Once the program itself closes, nothing is taken back.
    void WithdrawWindowClosing();
    /// The program ends: the application's controller closes (and with it every window).
    void MarkMainFormClosing();
    /// A top-level window is closing, or the program is: handlers skip their work.
    bool IsClosing() const { return FMainWindowClosing.load() || FLastMainWindowClosing.load(); }
    bool IsMainFormClosing() const { return FMainFormClosing.load(); }

private:
    std::atomic<bool> FMainWindowClosing{false};
    std::atomic<bool> FLastMainWindowClosing{false};
    std::atomic<bool> FMainFormClosing{false};
};

class TAppLogicImpl : public IAppLogic
{
public:
    explicit TAppLogicImpl(TAppContext& ctx) : FCtx(ctx) {}
    TAppContext& Context() const { return FCtx; }

private:
    TAppContext& FCtx;
};

class TAppContext
{
public:
    /// Makes the pools (4 and 1 workers), the database managers over the database pool, the global
    /// bus, the configuration with every default registered in `paramStore` (`screenSize` gives the
    /// window size defaults) and the empty window list.
    explicit TAppContext(const QSize& screenSize, TParamManager* paramStore = nullptr);
    /// Stops both pools and frees what it owns; the running program never destroys its context.
    ~TAppContext();
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    std::unique_ptr<TGlobalEventBus> GlobalEventBus;
    std::shared_ptr<ILang> Lang;
    std::shared_ptr<ISystem> Sys;
    std::unique_ptr<TMetadataDbMgr> MetadataDbMgr;
    std::unique_ptr<TProjectDbMgr> ProjectDbMgr;
    std::shared_ptr<IApp> App;
    /// The preview server; installed by start-up (publishing lives above the core), else empty.
    std::shared_ptr<ILocalHttpServerMgr> LocalHttpServerMgr;
    std::shared_ptr<IAppLogic> AppLogic;
    std::unique_ptr<TQzThreadPool> ThreadPool;
    /// The document-type services cached for the process; installed by start-up, freed early at
    /// shutdown by `FreeDocTypeServiceCacher`.
    std::shared_ptr<TDocTypeServiceCacher> DocTypeSvcCacher;
    /// The publish history databases of output folders, over `DbThreadPool`; installed by start-up.
    std::shared_ptr<TPublishHistoryDbMgr> PublishHistoryDbMgr;
    std::unique_ptr<TQzThreadPool> DbThreadPool;
    std::shared_ptr<IAppConfig> Conf;
    /// What changes made to open projects' folders by other programs do (the project tab hands it
    /// its project's watcher); also answers the new-document and document-properties events.
    std::unique_ptr<TProjectFolderWatchHandler> FolderWatchHandler;
    /// The open top-level windows (not owned), in the order they were made.
    std::vector<IMainTabs*> MainTabsFormList;
    /// This context's run and its closing marks.
    TAppRunState RunState;
    /// Every recent project's metadata was put in the cache once in this run
    /// (`TAppUtils::EnsureAllFileMetadataLoadedIntoCache`).
    std::atomic<bool> AllRecentProjectsPreloaded{false};

    /// Whether the program's run is closing: the marks of the context made last of those still
    /// alive (the program has one; a test may make more, and end them in any order); false while no
    /// context lives. Any thread.
    static bool IsRunningContextClosing();

    /// Display name + " v" + version text.
    static QString GetDetailedAppName();
    /// The top-level window activated last, as the host application remembers it; null when none.
    void* GetActiveMainForm() const;
    quintptr GetActiveMainFormHandle() const;
    /// True when any open top-level window has the project open (the first that has it answers).
    bool IsProjectOpened(const QString& projectFolder) const;
    /// Lets the document-type service cache go; a second call does nothing.
    void FreeDocTypeServiceCacher();

    /// The ordered end of the program's work: marks this context's run as closing, stops the general
    /// pool and waits for its workers, lets the database pool run every queued write (at most
    /// `drainTimeoutMs`, logged), then stops it and waits for its worker; finally runs what any
    /// database still has queued on this thread. Answers whether every worker has ended (a caller
    /// that gets false ends the process without freeing what those workers might touch). A second
    /// call (the destructor's after the program's own) drains what came since.
    bool Shutdown(int drainTimeoutMs = 30000, int workerWaitSeconds = 5);
};

/// Makes the host application object; set once at start-up by the program (its edition).
using TAppImplementationFactory = std::function<std::shared_ptr<IApp>(TQzEventBus& bus, TQzThreadPool& pool)>;
void SetAppImplementationClass(TAppImplementationFactory factory);
bool HasAppImplementationClass();

/// The process's context, made and completed on the first call (texts, system services, host
/// application, data folder, default document name). Raises "gAppImplementationClass is not
/// defined!" on every call while no implementation is set. UI thread.
TAppContext& GetAppCtx();
/// Shuts the process's context down and frees it, so that the next GetAppCtx makes a new one: for
/// test programs whose tests each need a context of their own. The program itself never calls it.
void ResetAppCtxForTests();
/// The context when it has been made, else null (for code that may run before start-up ends).
TAppContext* AppCtxOrNull();
