#include "app/App.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/PublishTargetGlobalsU.h"
#include "app/ProjectUpgrade.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "foundation/QzThreadUtilsU.h"
#include "foundation/QzTopWindows.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

bool IApp::HostAppMayNeedStartingFor(const QString& docPath) const
{
    return IsMainDocFileExt(QzFileUtils::ExtractFileExt(docPath)) && HostAppMayNeedStarting();
}

struct TOfficeDialogWatcherState
{
    std::mutex Lock;
    /// The starts held.
    int Count = 0;
    /// The stop signal of the running watcher; each first start makes a new one, so that a watcher
    /// told to stop never runs on beside the next.
    std::shared_ptr<TQzSignal> StopSignal;
};

TOfficeDialogWatcherStart::TOfficeDialogWatcherStart(std::shared_ptr<TOfficeDialogWatcherState> state)
    : FState(std::move(state))
{}

TOfficeDialogWatcherStart::TOfficeDialogWatcherStart(TOfficeDialogWatcherStart&& other) noexcept
    : FState(std::move(other.FState))
{}

TOfficeDialogWatcherStart& TOfficeDialogWatcherStart::operator=(TOfficeDialogWatcherStart&& other) noexcept
{
    if (this != &other) {
        Stop();
        FState = std::move(other.FState);
    }
    return *this;
}

void TOfficeDialogWatcherStart::Stop() noexcept
{
    const std::shared_ptr<TOfficeDialogWatcherState> state = std::exchange(FState, nullptr);
    if (!state)
        return;
    std::lock_guard lock(state->Lock);
    if (--state->Count == 0 && state->StopSignal)
        state->StopSignal->Signal();
}

TBaseAppImpl::TBaseAppImpl(TQzEventBus& globalEventBus, TQzThreadPool& threadPool)
    : FGlobalEventBus(globalEventBus), FThreadPool(threadPool), FWatcher(std::make_shared<TOfficeDialogWatcherState>())
{
    FCentralDbMgr = std::make_unique<TCentralDbMgr>(GetAppDataFolder());
    FCentralDbMgr->GetCentralDb(true);
}

TBaseAppImpl::~TBaseAppImpl()
{
    std::lock_guard lock(FWatcher->Lock);
    if (FWatcher->StopSignal)
        FWatcher->StopSignal->Signal();
}

namespace {
TAppUiProviderHooks& uiProviderHooks()
{
    static TAppUiProviderHooks hooks;
    return hooks;
}
} // namespace

void TBaseAppImpl::SetUiProviderHooks(TAppUiProviderHooks hooks)
{
    uiProviderHooks() = std::move(hooks);
}

std::shared_ptr<IQzUiThemeProvider> TBaseAppImpl::GetUiThemeProvider()
{
    if (!FUiThemeProvider && uiProviderHooks().MakeUiThemeProvider)
        FUiThemeProvider = uiProviderHooks().MakeUiThemeProvider();
    return FUiThemeProvider;
}

namespace {
TWebsiteThemesMgrFactory& themesMgrFactory()
{
    static TWebsiteThemesMgrFactory factory;
    return factory;
}
} // namespace

void TBaseAppImpl::SetWebsiteThemesMgrFactory(TWebsiteThemesMgrFactory factory)
{
    themesMgrFactory() = std::move(factory);
}

std::shared_ptr<TGlobalWebsiteThemesMgr> TBaseAppImpl::GetGlobalWebsiteThemesMgr()
{
    // Asked by the compiler on a worker and by forms on the UI thread.
    std::lock_guard<std::mutex> g(FThemesMgrLock);
    if (!FThemesMgr) {
        if (!themesMgrFactory())
            throw EAppBaseException(QStringLiteral("The website themes manager is not installed"));
        FThemesMgr = themesMgrFactory()(GetGlobalThemesRootFolder());
    }
    return FThemesMgr;
}

TQzFormClassProvider* TBaseAppImpl::GetFormClassProvider()
{
    return uiProviderHooks().FormClassProvider ? uiProviderHooks().FormClassProvider() : nullptr;
}

namespace {
/// What the document-type services see of the running program: its data folder, the edition's
/// project style template, and the context's metadata manager and worker pool, so that a page
/// count made in the background is saved. The context is looked up on each call because the
/// services outlive neither it nor the application object, but are made before the context is
/// complete.
class TAppDocTypeHost final : public IDocTypeHost
{
public:
    QString GetAppLocalDataFolder() const override { return AppGlobals::GetAppLocalDataFolder(); }

    QString GetProjectStyleTemplatePath(const QString& projectFolder) const override
    {
        if (TAppContext* ctx = AppCtxOrNull(); ctx && ctx->App) {
            const QString path = ctx->App->GetProjectStyleTemplateFilePath(projectFolder);
            if (!path.isEmpty() && !ctx->App->GetProjectStyleTemplateFileName().isEmpty())
                return path;
        }
        return IDocTypeHost::GetProjectStyleTemplatePath(projectFolder);
    }

    TMetadataDbMgr* MetadataDbMgr() const override
    {
        TAppContext* ctx = AppCtxOrNull();
        return ctx ? ctx->MetadataDbMgr.get() : nullptr;
    }

    QString GetProjectFolderOfFile(const QString& path) const override
    {
        TAppContext* ctx = AppCtxOrNull();
        return ctx && ctx->ProjectDbMgr ? ctx->ProjectDbMgr->FindProjectFolderByFilePath(path) : QString();
    }

    TQzThreadPool* ThreadPool() const override
    {
        TAppContext* ctx = AppCtxOrNull();
        return ctx ? ctx->ThreadPool.get() : nullptr;
    }
};
} // namespace

void TBaseAppImpl::RegisterDocTypeServices()
{
    // A registry made earlier (a tool or a test) is kept; the registrations are made again on it.
    TDocTypeServiceProvider::InitInst(std::make_shared<TAppDocTypeHost>());
    RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
}

void TBaseAppImpl::RegisterPublishTargets()
{
    struct TRow
    {
        const char* NameKey;
        const char* FormClass;
        TPublishType Type;
        TFileServerProtocol Protocol;
        int ImageIndex;
    };
    static const TRow rows[] = {
        {"lngPublishName_AsWebsiteToLocalFolder", "TfrmLocalFolderWebsitePublish", TPublishType::ptWebsite,
         TFileServerProtocol::fspNone, 204},
        {"lngPublishName_AsWebsiteToSftp", "TfrmSftpWebsitePublish", TPublishType::ptWebsite,
         TFileServerProtocol::fspSFTP, 204},
        {"lngPublishName_AsWebsiteToFtp", "TfrmFtpWebsitePublish", TPublishType::ptWebsite, TFileServerProtocol::fspFTP,
         204},
        {"lngPublishName_AsCombinedDoc", "TfrmSingleWordDocPublish", TPublishType::ptCombinedWordDoc,
         TFileServerProtocol::fspNone, 64},
        {"lngPublishName_MetadataToExcel", "TfrmMetadataToExcelPublish", TPublishType::ptMetadataToExcel,
         TFileServerProtocol::fspNone, 206},
    };
    for (const TRow& r : rows) {
        TPublishTarget t;
        t.TargetName = AppLang::Translate(QString::fromLatin1(r.NameKey));
        t.PublishFormClass = QString::fromLatin1(r.FormClass);
        t.PublishType = r.Type;
        t.UploadProtocol = r.Protocol;
        t.ImageIndex = r.ImageIndex;
        GetPublishTargetList().Add(t);
    }
}

void TBaseAppImpl::RegisterMetadataSubpanels()
{
    const QString ext = GetMainDocFileExt();
    if (!ext.isEmpty())
        TMetadataFormClassProvider::GetInst().RegisterFormClass(ext, QStringLiteral("TfrmMainDocMetadataSubpanel"));
}

void TBaseAppImpl::AfterConstruction()
{
    // The database file names of the central, project and folder metadata databases.
    const QString names[] = {QStringLiteral("UserCentralDB.metad"), QStringLiteral("project.metad"),
                             QStringLiteral("file.metad")};
    for (const QString& name : names)
        FInternalFileNames.insert(name.toLower(), name);
    RegisterDocTypeServices();
    RegisterPublishTargets();
    RegisterFormClasses();
    RegisterMetadataSubpanels();
}

bool TBaseAppImpl::IsInternalFileSystemObj(const QString& name) const
{
    return FInternalFileNames.contains(name.toLower());
}

bool TBaseAppImpl::IsTempFile(const QString& fileName) const
{
    if (fileName.startsWith(QLatin1String("~$")))
        return true;
    const int dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot);
    for (const char* e : {".tmp", ".bak", ".wbk"}) {
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* e : {"-journal", "-wal", "-shm"}) {
        if (ext.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString TBaseAppImpl::GetAppDescription() const
{
    return QStringLiteral("Project-based writing and website authoring");
}

static QString withSourceTag(const QString& url, const QString& tag)
{
    return tag.isEmpty() ? url : url + QStringLiteral("?utm_source=") + tag;
}

QString TBaseAppImpl::GetHomepageUrl(const QString& sourceTag) const
{
    return withSourceTag(QStringLiteral("https://quirewright.invalid/"), sourceTag);
}

QString TBaseAppImpl::GetAppDataFolder() const
{
    return AppGlobals::GetAppLocalDataFolder();
}

QString TBaseAppImpl::GetGlobalThemesRootFolder() const
{
    return GetAppDataFolder() + QStringLiteral("/Themes");
}

QString TBaseAppImpl::GetVexmoteServerUrl() const
{
    return AppGlobals::GetVexmoteServerUrl();
}

QString TBaseAppImpl::GetOnlineDocsUrl() const
{
    return QStringLiteral("https://quirewright.invalid/docs/");
}

QString TBaseAppImpl::GetContactUrl(const QString& sourceTag) const
{
    return withSourceTag(QStringLiteral("https://quirewright.invalid/contact/"), sourceTag);
}

QString TBaseAppImpl::GetProjectStyleTemplateFilePath(const QString& projectFolder) const
{
    QString folder = projectFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + GetProjectStyleTemplateFileName();
}

bool TBaseAppImpl::IsTempOrInternalFileSysObj(const QString& name) const
{
    return IsTempFile(name) || IsInternalFileSystemObj(name);
}

namespace {

/// Whether the window in front is this program's or the office's, or none is: the office's question
/// may then come over it. Another program's window in front keeps the keyboard it was given.
bool OursInFront(QzTopWindows::TDisplay& display, const std::vector<QzTopWindows::TTopWindow>& shown,
                 const QStringList& classes)
{
    const quint32 front = display.FrontWindow();
    if (front == 0)
        return true;
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const QzTopWindows::TTopWindow& w : shown)
        if (w.Id == front)
            return w.Pid == ownPid || std::any_of(classes.begin(), classes.end(), [&w](const QString& c) {
                       return QzTopWindows::ClassMatches(c, w);
                   });
    return false;
}

/// The watcher's loop: every 1.5 s, each shown dialog of the office (by its window class) and each
/// dialog titled as the office itself is brought to the front, unless it is in front already, until
/// it is told to stop or the pool shuts down. Only while the window in front is the program's (or the
/// office's): a writer who went to another program keeps the keyboard there, and the question comes
/// in front again once they are back in the program's window.
void WatchOfficeDialogs(const QStringList& classes, const QStringList& titles, const TQzSignal& stop,
                        const TQzWorkerContext& worker)
{
    QzTopWindows::TDisplay display;
    if (!display.IsOpen())
        return; // no X display: the office shows nothing we could raise
    constexpr int cPeriodMs = 1500, cSliceMs = 250;
    while (!stop.IsSignaled() && !worker.IsStopped()) {
        std::vector<quint32> found; // bottom first
        QString foundTitle;         // the topmost's
        const std::vector<QzTopWindows::TTopWindow> shown = display.List();
        for (const QzTopWindows::TTopWindow& w : shown) {
            // Only dialogs: the office's document windows share its class, and its start centre has
            // its name for a title; neither is a question waiting for the writer.
            if (!w.IsDialog)
                continue;
            const bool byClass = std::any_of(classes.begin(), classes.end(),
                                             [&w](const QString& c) { return QzTopWindows::ClassMatches(c, w); });
            if (byClass || titles.contains(w.Title)) {
                found.push_back(w.Id);
                foundTitle = w.Title;
            }
        }
        // Each in turn, so that the topmost (a question asked from another) ends in front; nothing
        // moves while that one is in front already.
        if (!found.empty() && !display.IsInFront(found.back()) && OursInFront(display, shown, classes)) {
            qInfo().noquote() << "Bringing the office's dialog" << foundTitle << "to the front";
            for (quint32 id : found)
                display.BringToFront(id);
        }
        for (int waited = 0; waited < cPeriodMs && !worker.IsStopped(); waited += cSliceMs)
            if (stop.WaitFor(cSliceMs))
                return;
    }
}

} // namespace

void TBaseAppImpl::GetOfficeDialogWindowClasses(QStringList& classes) const
{
    // LibreOffice's windows (its X11 plug-in) give "libreoffice" as their instance name, and a class
    // name that carries the version or the module ("LibreOffice 7.4", "libreoffice-writer").
    classes << QStringLiteral("libreoffice") << QStringLiteral("soffice");
}

TOfficeDialogWatcherStart TBaseAppImpl::StartThreadToBringAnyHiddenOfficeDialogsToFront()
{
    std::lock_guard lock(FWatcher->Lock);
    if (++FWatcher->Count != 1)
        return TOfficeDialogWatcherStart(FWatcher);
    QStringList classes;
    GetOfficeDialogWindowClasses(classes);
    // The office's own message boxes carry its name as their title.
    const QStringList titles{QStringLiteral("LibreOffice")};
    FWatcher->StopSignal = std::make_shared<TQzSignal>();
    FThreadPool.QueueAnonymousMethod(
        [classes, titles, stop = FWatcher->StopSignal](TQzWorkerContext& worker) {
            WatchOfficeDialogs(classes, titles, *stop, worker);
        },
        false, false);
    return TOfficeDialogWatcherStart(FWatcher);
}

bool TBaseAppImpl::IsOfficeDialogWatcherRunning() const
{
    std::lock_guard lock(FWatcher->Lock);
    return FWatcher->Count >= 1;
}

QString TBaseAppImpl::GetMainDocFileDialogFilter() const
{
    if (GetMainDocFileExt().isEmpty())
        return QString();
    return GetMainDocTypeName() + QStringLiteral("|*") + GetMainDocFileExt();
}

QString TBaseAppImpl::GetAppIdentifier() const
{
    return AppGlobals::AppDisplayName();
}

QString TBaseAppImpl::GetRegistryKeyPath() const
{
    return QStringLiteral("Software\\Quirewright\\%1\\").arg(GetAppIdentifier());
}

bool TBaseAppImpl::IsMainDocFileExt(const QString& ext) const
{
    if (ext.isEmpty())
        return false;
    return ext.compare(GetMainDocFileExt(), Qt::CaseInsensitive) == 0;
}

bool TBaseAppImpl::UpgradeProjectIfNeeded(TAppContext& ctx, TWorkSpaceContext& ws, const QString& projectFolder,
                                          TProjectDb& db, TSQLProjectData& row, TMetadataDbMgr& mgr,
                                          bool showConfirmationDialogs, const std::function<void(const QString&)>&)
{
    ProjectUpgrade::UpgradeProjectIfNeeded(*this, ctx, ws, projectFolder, db, row, mgr, showConfirmationDialogs);
    return true;
}

void TBaseAppImpl::EnsureNeededTopLevelFoldersExist(TAppContext& ctx, TWorkSpaceContext& ws,
                                                    const QString& projectFolder, TProjectDb& db, TMetadataDbMgr& mgr)
{
    ProjectUpgrade::EnsureNeededTopLevelFoldersExist(*this, ctx, ws, projectFolder, db, mgr);
}

bool TBaseAppImpl::InstallDefaultStyleTemplate(const QString& destPath)
{
    if (destPath.isEmpty())
        return false;
    if (QFileInfo::exists(destPath))
        return true;
    QStringList sources;
    if (QCoreApplication::instance())
        sources << QCoreApplication::applicationDirPath()
                + QStringLiteral("/../share/quirewright/DefaultGlobalStyles.dotx");
#ifdef QUIRE_INSTALL_DATA_DIR
    sources << QStringLiteral(QUIRE_INSTALL_DATA_DIR "/DefaultGlobalStyles.dotx");
#endif
#ifdef QUIRE_BUILD_DEFAULT_TEMPLATE
    sources << QStringLiteral(QUIRE_BUILD_DEFAULT_TEMPLATE);
#endif
    for (const QString& src : std::as_const(sources)) {
        if (!QFileInfo(src).isFile())
            continue;
        QDir().mkpath(QFileInfo(destPath).path());
        if (QFile::copy(src, destPath)) {
            QFile::setPermissions(destPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return true;
        }
    }
    return false;
}
