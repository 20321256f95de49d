/*
 * Connects publishing to an application context and to the Qt event loop. InstallInto fills the
 * context's empty slots for the publish history manager and the preview server, then registers the
 * theme factory, the compilers and the file servers. The preview wrapper borrows the context in
 * StartServer and gives no preview URLs before that. The process module copies the context's
 * manager pointers in SetAppCtx, so a history manager has to be installed before that call to
 * reach the runs. ConnectToApplication needs an existing QCoreApplication and routes the runs'
 * reports to its thread.
 */
#include "publish/PublishStartup.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzCallbackGuard.h"
#include "publish/SingleWordDocCompilerImpl.h"
#include "publish/exports/MetadataToCsvCompilerImpl.h"
#include "publish/framework/BasePublishImpl.h"
#include "publish/framework/PublishBusBridge.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/framework/PublishProcessMgr.h"
#include "publish/website/LocalHttpServerMgrU.h"
#include "publish/website/WebsiteDocTypeHostU.h"
#include "publish/website/WebsitePublishImplU.h"
#include "publish/upload/BaseUploadImpl.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include <QCoreApplication>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPublishStart, "quire.publish.start")

// ---- the preview server ----

TAppLocalHttpServerMgr::TAppLocalHttpServerMgr() : FServer(std::make_unique<TLocalHttpServerMgr>()) {}

TAppLocalHttpServerMgr::~TAppLocalHttpServerMgr()
{
    ShutdownAndDestroy();
}

void TAppLocalHttpServerMgr::SetPorts(int preferredPort, int fallbackPortBase)
{
    FServer->SetPorts(preferredPort, fallbackPortBase);
}

bool TAppLocalHttpServerMgr::StartServer(TAppContext& ctx)
{
    // A running server keeps the context it was started with; a later call with another context
    // changes nothing.
    if (FServer->IsServerStartedAlready())
        return true;
    FCtx = &ctx;
    TPreviewServerDeps deps;
    // The bus and the managers below stay owned by the context. They are handed over as a
    // reference and raw pointers, so the context has to keep them while the server runs.
    deps.RequestPublish = PublishBusBridge::PreviewRequester(*ctx.GlobalEventBus, this);
    deps.ProjectDbMgr = ctx.ProjectDbMgr.get();
    deps.PublishHistDbMgr = ctx.PublishHistoryDbMgr.get();
    deps.MetadataDbMgr = ctx.MetadataDbMgr.get();
    deps.OnRequestServed = [](int status, const QString& path) {
        qCDebug(lcPublishStart) << "Preview" << status << path;
    };
    if (!FServer->StartServer(deps))
        return false;
    // The port is read after the start, because the search may have settled on a fallback port
    // instead of the preferred one.
    qCInfo(lcPublishStart).noquote() << "Preview server listening on 127.0.0.1:" + QString::number(FServer->Port());
    return true;
}

bool TAppLocalHttpServerMgr::IsServerStartedAlready() const
{
    return FServer->IsServerStartedAlready();
}

int TAppLocalHttpServerMgr::Port() const
{
    return FServer->Port();
}

QString TAppLocalHttpServerMgr::GetPreviewRootUrlForProject(const QString& projectFolder)
{
    // Empty until StartServer has stored a context, and also when that context has no project
    // manager.
    if (!FCtx || !FCtx->ProjectDbMgr)
        return QString();
    return FServer->GetPreviewRootUrlForProject(projectFolder, *FCtx->ProjectDbMgr);
}

void TAppLocalHttpServerMgr::ShutdownAndDestroy()
{
    // A server that is not running is left alone and nothing is logged, so the destructor can call
    // this after an explicit stop.
    if (FServer && FServer->IsServerStartedAlready()) {
        FServer->ShutdownAndDestroy();
        qCInfo(lcPublishStart) << "Preview server stopped";
    }
}

// ---- the publish process module ----

TPublishProcessModule::TPublishProcessModule() = default;

TPublishProcessModule::~TPublishProcessModule()
{
    // Members are destroyed in reverse order, FMgr before FRequests. Without this call the bus
    // subscription would still exist while the manager it serves is being destroyed.
    SetAppCtx(nullptr);
}

void TPublishProcessModule::SetAppCtx(TAppContext* ctx)
{
    if (ctx == FCtx)
        return;
    // The subscription ends first, before FMgr can be replaced below, since its requests are
    // delivered to that manager.
    FRequests.Reset();
    FBus = nullptr;
    FCtx = ctx;
    if (!ctx)
        return;
    TPublishContext publishCtx;
    publishCtx.PublishHistoryDbMgr = ctx->PublishHistoryDbMgr.get();
    publishCtx.MetadataDbMgr = ctx->MetadataDbMgr.get();
    publishCtx.ProjectDbMgr = ctx->ProjectDbMgr.get();
    // The weak pointer keeps the manager from prolonging the application's life. A caller gets
    // null once the application is gone or has no settings.
    publishCtx.GlobalSettings = [app = std::weak_ptr<IApp>(ctx->App)]() -> std::shared_ptr<const TSQLGlobalSettings> {
        const std::shared_ptr<IApp> a = app.lock();
        const std::shared_ptr<TSQLGlobalSettings> current = a ? a->GetCentralDbMgr().GlobalSettings() : nullptr;
        if (!current)
            return nullptr;
        // A run receives a fresh copy, so it does not share the live settings object.
        auto copy = std::make_shared<TSQLGlobalSettings>();
        copy->AssignPublishedPropsFrom(*current);
        return copy;
    };
    std::shared_ptr<ISystem> sys = ctx->Sys;
    auto host = std::make_shared<TBusPublishProcessHost>(
        *ctx->GlobalEventBus, this,
        [sys](const QString& text, IPublishProcessHost::TNoticeKind kind) {
            if (sys)
                sys->ShowAlert(
                    text, kind == IPublishProcessHost::TNoticeKind::Error ? TAlertType::atError : TAlertType::atInfo);
        },
        [sys](const QString& text) {
            // With no system object to ask, the question counts as answered with OK.
            return !sys || sys->ShowDlg(text, TMsgDlgType::mtConfirmation, mbOK | mbCancel) == mrOk;
        });
    FMgr = std::make_unique<TdmPublishProcessMgr>(host, publishCtx, ctx->ThreadPool.get());
    FBus = ctx->GlobalEventBus.get();
    // Subscribing comes last, when the manager that answers the requests exists.
    FRequests = PublishBusBridge::Subscribe(*FBus, *FMgr);
}

// ---- start-up ----

namespace PublishStartup {

// History manager and server already in the context are kept, while the factory and the
// registrations below are set again on each call.
void InstallInto(TAppContext& ctx)
{
    if (!ctx.PublishHistoryDbMgr)
        ctx.PublishHistoryDbMgr = std::make_shared<TPublishHistoryDbMgr>(ctx.DbThreadPool.get());
    if (!ctx.LocalHttpServerMgr) {
        auto server = std::make_shared<TAppLocalHttpServerMgr>();
        bool ok = false;
        const int port = qEnvironmentVariableIntValue(cPreviewPortVariable, &ok);
        // A missing, non-numeric or out-of-range value leaves the server's own ports in place.
        // With 9000, port 9000 is preferred and the fallback search starts at 9001.
        if (ok && port > 0 && port <= 65535)
            server->SetPorts(port, port + 1);
        ctx.LocalHttpServerMgr = std::move(server);
    }
    TBaseAppImpl::SetWebsiteThemesMgrFactory(
        [](const QString& root) { return std::make_shared<TGlobalWebsiteThemesMgr>(root); });
    QString themesRoot;
    if (ctx.App) {
        themesRoot = ctx.App->GetGlobalThemesRootFolder();
        const int copied = WebsiteThemeMgrU::InstallMissingThemes(WebsiteThemeMgrU::BundledThemesFolder(), themesRoot);
        if (copied > 0)
            qCInfo(lcPublishStart) << "Website themes installed:" << copied;
    }
    // A host per run: the office a run converts its documents with ends with that run.
    WebsitePublishing::Register([themesRoot]() -> std::shared_ptr<IWebsiteCompilerHost> {
        return std::make_shared<TDocTypeServiceCompilerHost>(themesRoot);
    });
    SingleWordDocPublishing::Register();
    FileServers::Register();
    MetadataExportPublishing::Register();
}

void ConnectToApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Clears the closing flag that aboutToQuit sets below, so runs can report and start under this
    // application.
    TBasePublishImpl::SetAppClosing(false);
    // A report queued to an application that is gone is dropped with it.
    TBasePublishImpl::SetMainThreadInvoker([](std::function<void()> aCall) {
        // The application is looked up at each report instead of being captured, and the queued
        // call lets a worker go on without waiting for the main thread.
        if (QCoreApplication* a = QCoreApplication::instance())
            QMetaObject::invokeMethod(a, QzCallbackGuard::Guard(QStringLiteral("PublishStartup"), std::move(aCall)),
                                      Qt::QueuedConnection);
    });
    QObject::connect(
        app, &QCoreApplication::aboutToQuit, app,
        QzCallbackGuard::Guard(QStringLiteral("PublishStartup"), [] { TBasePublishImpl::SetAppClosing(true); }));
}

} // namespace PublishStartup
