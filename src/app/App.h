#pragma once

// The host-application interface: everything that depends on the host word processor (the main
// document kind, style templates, start and finish hooks, the per-user data folder, the settings
// path) is asked of the one `IApp` the context holds. `TBaseAppImpl` answers host-neutrally; an
// edition derives from it and overrides the host's operations.

#include "app/AppPublishHooks.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class IQzUiThemeProvider;
class TAppContext;
class TCentralDbMgr;
class TQzFormClassProvider;
class TQzEventBus;
class TQzSignal;
class TQzThreadPool;
class TProjectDb;
class TSQLProjectData;
struct TEndUserBug;
class TFileSysObjExList;
class TWait;
class TWorkSpaceContext;
class TMetadataDbMgr;

/// What the starts of the office-dialog watcher share (App.cpp).
struct TOfficeDialogWatcherState;

/// One start of the office-dialog watcher, held for as long as the office works for us and may ask
/// the writer something. The watcher runs while any start is held; a start's end (its destructor, or
/// `Stop`) is its own stop, so nobody stops what they did not start and the count of starts never
/// goes below zero. Movable, not copyable; an empty one (made by default, or moved from) stops
/// nothing. Any thread.
class [[nodiscard]] TOfficeDialogWatcherStart
{
public:
    TOfficeDialogWatcherStart() = default;
    ~TOfficeDialogWatcherStart() { Stop(); }
    TOfficeDialogWatcherStart(TOfficeDialogWatcherStart&& other) noexcept;
    TOfficeDialogWatcherStart& operator=(TOfficeDialogWatcherStart&& other) noexcept;
    TOfficeDialogWatcherStart(const TOfficeDialogWatcherStart&) = delete;
    TOfficeDialogWatcherStart& operator=(const TOfficeDialogWatcherStart&) = delete;
    /// Ends this start now (the watcher stops when it was the last); a second call does nothing.
    void Stop() noexcept;
    explicit operator bool() const { return bool(FState); }

private:
    friend class TBaseAppImpl;
    explicit TOfficeDialogWatcherStart(std::shared_ptr<TOfficeDialogWatcherState> state);
    std::shared_ptr<TOfficeDialogWatcherState> FState;
};

class IApp
{
public:
    virtual ~IApp() = default;
    virtual bool IsInternalFileSystemObj(const QString& name) const = 0;
    virtual bool IsTempFile(const QString& fileName) const = 0;
    virtual QString GetAppDescription() const = 0;
    virtual QString GetHomepageUrl(const QString& sourceTag) const = 0;
    virtual void HandleAppStarted() = 0;
    virtual bool IsHostAppMainWindow(quintptr windowHandle) const = 0;
    virtual bool CopyDocument(const QString& srcPath, const QString& destPath) = 0;
    virtual QString GetAppDataFolder() const = 0;
    virtual QString GetGlobalThemesRootFolder() const = 0;
    virtual QString GetVexmoteServerUrl() const = 0;
    virtual TCentralDbMgr& GetCentralDbMgr() = 0;
    virtual QString GetOnlineDocsUrl() const = 0;
    virtual QString GetContactUrl(const QString& sourceTag) const = 0;
    virtual bool CheckAndCorrectHostAppSettings(QString& errorText) = 0;
    virtual QString GetProjectStyleTemplateFileName() const = 0;
    /// Copies the styles of `styleFile` into every listed document (a folder stands for its default
    /// document), reporting progress on `wait` when given; the number of documents that failed, whose
    /// errors are listed in `errorText`.
    virtual int ApplyProjectStylesToDocs(const QString& styleFile, const TFileSysObjExList& docs, TWait* wait,
                                         QString& errorText, bool flag) = 0;
    virtual QString GetDefaultStyleTemplateFilePath() const = 0;
    virtual QString GetProjectStyleTemplateFilePath(const QString& projectFolder) const = 0;
    virtual bool IsTempOrInternalFileSysObj(const QString& name) const = 0;
    /// Starts the office-dialog watcher; it runs until the start answered, and every other, ends.
    [[nodiscard]] virtual TOfficeDialogWatcherStart StartThreadToBringAnyHiddenOfficeDialogsToFront() = 0;
    virtual void InitHostApp(TAppContext& context, bool lastSettingsCheckOk) = 0;
    virtual void FinalizeHostApp() = 0;
    /// Brings an opened project to the current layout (see ProjectUpgrade); true to go on opening.
    /// Without `showConfirmationDialogs` the loose top-level files are not offered a move.
    /// `showProgress` (may be empty) is told what a long step is doing, file by file.
    virtual bool UpgradeProjectIfNeeded(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder,
                                        TProjectDb& db, TSQLProjectData& row, TMetadataDbMgr& mgr,
                                        bool showConfirmationDialogs,
                                        const std::function<void(const QString&)>& showProgress) = 0;
    virtual QString GetMainDocFileExt() const = 0;
    virtual QString GetMainDocFileDialogFilter() const = 0;
    virtual QString GetMainDocTypeName() const = 0;
    virtual void AddSystemInfoToBugReport(TEndUserBug& report) = 0;
    virtual QString GetAppIdentifier() const = 0;
    virtual QString GetRegistryKeyPath() const = 0;
    virtual void RegisterDocTypeServices() = 0;
    virtual void RegisterPublishTargets() = 0;
    virtual bool IsOfficeHostApp() const = 0;
    virtual void HandleAppDeactivated(void* sender) = 0;
    virtual void HandleAppActivated(void* sender) = 0;
    /// The top-level window activated last (not owned); null when none.
    virtual void* ActiveMainForm() const = 0;
    virtual void SetActiveMainForm(void* form) = 0;
    virtual bool IsMainDocFileExt(const QString& ext) const = 0;
    virtual void ResetHostAppConnection() = 0;
    /// Starts the host application (the office the documents are edited in) when it does not run, and
    /// returns once it runs or failed to start; from any thread. A failure is not raised: the first
    /// document's open meets it and says why.
    virtual void StartHostAppIfNeeded() = 0;
    /// Whether StartHostAppIfNeeded may have a start to make (the host application is not known to
    /// run); false for a host with nothing to start. Answers at once, from any thread.
    virtual bool HostAppMayNeedStarting() const = 0;
    /// Whether showing `docPath` in the office may first have to start it: a document of the host
    /// application's own kind (IsMainDocFileExt) while the host may need starting.
    bool HostAppMayNeedStartingFor(const QString& docPath) const;
    /// The UI colour theme, made on first call and kept; null while no forms layer provides one.
    virtual std::shared_ptr<IQzUiThemeProvider> GetUiThemeProvider() = 0;
    /// The registry of named form classes; null while no forms layer provides one.
    virtual TQzFormClassProvider* GetFormClassProvider() = 0;
    /// The per-user website themes manager, made on the first call over `GetGlobalThemesRootFolder`
    /// and kept; raises when publishing is not installed.
    virtual std::shared_ptr<TGlobalWebsiteThemesMgr> GetGlobalWebsiteThemesMgr() = 0;
};

/// How the application object gets what the widget kit makes (the core links no widgets): the
/// forms layer installs these at start-up.
struct TAppUiProviderHooks
{
    std::function<std::shared_ptr<IQzUiThemeProvider>()> MakeUiThemeProvider;
    std::function<TQzFormClassProvider*()> FormClassProvider;
};

class TBaseAppImpl : public IApp
{
public:
    /// Opens the central database in the per-user data folder (raises ECantConnectToCentralDb).
    /// The registrations run from `AfterConstruction`, where the edition's overrides are in place.
    TBaseAppImpl(TQzEventBus& globalEventBus, TQzThreadPool& threadPool);
    ~TBaseAppImpl() override;

    /// Copies the program's default style template (made at build time, or installed beside the
    /// program) to `destPath` when that file is missing; true when it exists afterwards.
    static bool InstallDefaultStyleTemplate(const QString& destPath);

    /// Fills the internal names, then registers document types, publish targets, form classes and
    /// metadata subpanels, in that order.
    virtual void AfterConstruction();

    bool IsInternalFileSystemObj(const QString& name) const override;
    bool IsTempFile(const QString& fileName) const override;
    QString GetAppDescription() const override;
    QString GetHomepageUrl(const QString& sourceTag) const override;
    void HandleAppStarted() override {}
    bool IsHostAppMainWindow(quintptr) const override { return false; }
    bool CopyDocument(const QString&, const QString&) override { return false; }
    QString GetAppDataFolder() const override;
    QString GetGlobalThemesRootFolder() const override;
    QString GetVexmoteServerUrl() const override;
    TCentralDbMgr& GetCentralDbMgr() override { return *FCentralDbMgr; }
    QString GetOnlineDocsUrl() const override;
    QString GetContactUrl(const QString& sourceTag) const override;
    bool CheckAndCorrectHostAppSettings(QString& errorText) override
    {
        errorText.clear();
        return true;
    }
    QString GetProjectStyleTemplateFileName() const override { return QString(); }
    int ApplyProjectStylesToDocs(const QString&, const TFileSysObjExList&, TWait*, QString&, bool) override
    {
        return 0;
    }
    QString GetDefaultStyleTemplateFilePath() const override { return QString(); }
    QString GetProjectStyleTemplateFilePath(const QString& projectFolder) const override;
    bool IsTempOrInternalFileSysObj(const QString& name) const override;
    /// While the office works for us, its questions (a document in use, a file to repair) may come
    /// up behind the program's window, where nobody answers them and the work waits. The watcher
    /// brings them to the front every 1.5 s; starts nest, and only the first start runs one.
    [[nodiscard]] TOfficeDialogWatcherStart StartThreadToBringAnyHiddenOfficeDialogsToFront() override;
    bool IsOfficeDialogWatcherRunning() const;
    /// The window classes of the office's dialogs that the watcher brings to the front.
    virtual void GetOfficeDialogWindowClasses(QStringList& classes) const;
    void InitHostApp(TAppContext&, bool) override {}
    void FinalizeHostApp() override {}
    bool UpgradeProjectIfNeeded(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder, TProjectDb& db,
                                TSQLProjectData& row, TMetadataDbMgr& mgr, bool showConfirmationDialogs,
                                const std::function<void(const QString&)>& showProgress) override;
    /// Makes the missing special top-level entries of the project (see ProjectUpgrade).
    void EnsureNeededTopLevelFoldersExist(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder,
                                          TProjectDb& db, TMetadataDbMgr& mgr);
    QString GetMainDocFileExt() const override { return QString(); }
    QString GetMainDocFileDialogFilter() const override;
    QString GetMainDocTypeName() const override { return QString(); }
    void AddSystemInfoToBugReport(TEndUserBug&) override {}
    QString GetAppIdentifier() const override;
    QString GetRegistryKeyPath() const override;
    void RegisterDocTypeServices() override;
    /// The five publish targets, in the order the publish tab lists them; names translated now.
    void RegisterPublishTargets() override;
    bool IsOfficeHostApp() const override { return false; }
    void HandleAppDeactivated(void*) override {}
    void HandleAppActivated(void*) override {}
    void* ActiveMainForm() const override { return FActiveMainForm; }
    void SetActiveMainForm(void* form) override
    {
        if (form != FActiveMainForm)
            FActiveMainForm = form;
    }
    bool IsMainDocFileExt(const QString& ext) const override;
    void ResetHostAppConnection() override {}
    void StartHostAppIfNeeded() override {}
    bool HostAppMayNeedStarting() const override { return false; }
    std::shared_ptr<IQzUiThemeProvider> GetUiThemeProvider() override;
    TQzFormClassProvider* GetFormClassProvider() override;
    std::shared_ptr<TGlobalWebsiteThemesMgr> GetGlobalWebsiteThemesMgr() override;

    static void SetUiProviderHooks(TAppUiProviderHooks hooks);
    /// Installed by publishing at start-up.
    static void SetWebsiteThemesMgrFactory(TWebsiteThemesMgrFactory factory);

protected:
    virtual void RegisterFormClasses() {}
    /// The main document kind's metadata subpanel, under the main document extension.
    virtual void RegisterMetadataSubpanels();

    TQzEventBus& FGlobalEventBus;
    TQzThreadPool& FThreadPool;

private:
    QHash<QString, QString> FInternalFileNames; // lower-case name -> name
    std::unique_ptr<TCentralDbMgr> FCentralDbMgr;
    void* FActiveMainForm = nullptr;
    std::shared_ptr<IQzUiThemeProvider> FUiThemeProvider;
    std::mutex FThemesMgrLock;
    std::shared_ptr<TGlobalWebsiteThemesMgr> FThemesMgr;
    /// Shared with the starts, which may end after this object (a worker's pass at the program's end).
    std::shared_ptr<TOfficeDialogWatcherState> FWatcher;
};

/// The office editions' base: the host is an office suite.
class TBaseOfficeAppImpl : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    bool IsOfficeHostApp() const override { return true; }
};
