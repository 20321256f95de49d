#include "app/MainController.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppPublishHooks.h"
#include "app/FirstFrame.h"
#include "app/GlobalDataModule.h"
#include "app/QzVersionCheckerHelper.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzSingleInstance.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMain, "quire.app.main")

namespace {
TMainController* gMainForm = nullptr;
}

TCommandLineResult ParseAppCommandLine(const QStringList& args)
{
    TCommandLineResult r;
    if (args.size() <= 1)
        return r;
    // The one switch is the help; any other argument is an error that shows the usage as well.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this usage text."));
    parser.addOption(help);
    bool ok = parser.parse(args);
    QString error = ok ? QString() : parser.errorText();
    if (ok && !parser.positionalArguments().isEmpty()) {
        ok = false;
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    }
    if (ok && !parser.isSet(help))
        return r;
    // The usage lines: each option with its names and help text.
    const QString lines = QStringLiteral("  -h, --help     Show this usage text.\n");
    r.Continue = false;
    r.ShowUsage = true;
    r.UsageText = AppGlobals::AppDisplayName() + QStringLiteral(" command line options:\n\n") + lines;
    if (!ok)
        r.UsageText = error + QStringLiteral("\n\n") + r.UsageText;
    return r;
}

TMainController::TMainController(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Quirewright"));
}

TMainController::~TMainController()
{
    if (gMainForm == this) {
        gMainForm = nullptr;
        TAppGlobals::SetKnownExceptionReceiver(nullptr, {});
    }
}

TMainController* TMainController::Instance()
{
    return gMainForm;
}

void TMainController::FormCreate(TAppContext& ctx, TdmGlobal* dmGlobal, double screenPpi)
{
    FCtx = &ctx;
    gMainForm = this;
    // Each open project's auto-save timer posts its event on the global bus, where the project's open
    // editors save what they hold.
    if (ctx.ProjectDbMgr)
        ctx.ProjectDbMgr->SetOnAutoSaveProject([&ctx](const QString& projectFolder) {
            if (ctx.GlobalEventBus)
                ctx.GlobalEventBus->Post(std::make_unique<TEventAutoSaveProject>(projectFolder));
        });
    ctx.AppLogic = std::make_shared<TAppLogicImpl>(ctx);
    if (FPublishModule)
        FPublishModule->SetAppCtx(&ctx);
    std::shared_ptr<TCentralDb> central;
    try {
        central = ctx.App->GetCentralDbMgr().GetCentralDb(true);
    } catch (...) {
        StopPublishing();
        throw;
    }
    if (dmGlobal) {
        dmGlobal->SetCentralDb(central);
        dmGlobal->SetGlobalEventBus(ctx.GlobalEventBus.get());
        dmGlobal->SetApp(ctx.App);
        dmGlobal->UpdateIconSizeScale(screenPpi, 1.0);
    }
    TAppGlobals::SetKnownExceptionReceiver(
        this, [this](std::unique_ptr<TKnownExceptionInfo> info) { HandleKnownException(std::move(info)); });
    // A request for a further window through the bus opens nothing: the process keeps one window
    // that way, while "cmd_NewWin" from a later start still opens one.
    FNewWindowRequests = ctx.GlobalEventBus->Subscribe<TEventNeedOpenNewMainWindow>(
        this, [](TEventNeedOpenNewMainWindow&) {}, TThreadMode::Posting, QStringLiteral("TMainController"));
    ctx.App->HandleAppStarted();
    // The first window does not wait for the preview server's port and threads: it starts after the
    // window's first frame.
    AppFirstFrame::AfterFirstFrame(this, QStringLiteral("preview server"), [this] { StartPreviewServer(); });
    OpenNewMainWindow();
}

void TMainController::StartPreviewServer()
{
    if (FClosed || !FCtx || !FCtx->LocalHttpServerMgr || FCtx->LocalHttpServerMgr->IsServerStartedAlready())
        return;
    // Without a port the program runs on; only the preview in the browser is missing.
    if (!FCtx->LocalHttpServerMgr->StartServer(*FCtx))
        qCWarning(lcMain) << "The local preview server could not bind a port on 127.0.0.1";
}

void TMainController::AttachSingleInstance(TQzSingleInstance* instance)
{
    if (instance)
        connect(instance, &TQzSingleInstance::NewWindowRequested, this, &TMainController::OpenNewMainWindow);
}

void TMainController::OpenNewMainWindow()
{
    if (FClosed || (FCtx && FCtx->RunState.IsMainFormClosing()))
        return;
    if (FOpenWindow)
        FOpenWindow();
}

void TMainController::HandleKnownException(std::unique_ptr<TKnownExceptionInfo> info)
{
    if (!info)
        return;
    using namespace AppKnownExceptions;
    if (Classify(*info) == TKnownExceptionAction::ShowMsWordInterfaceError) {
        QzAppHooks::MsgBoxErr(AppGlobals::ReplaceAppNamePlaceholder(
            AppLang::Translate(QStringLiteral("lngMsgForMsWordInterfaceNotSupportedError"))));
        return;
    }
    // Not a failure this controller knows how to explain: it reaches the crash reporter.
    QzAppHooks::ReportException(std::make_exception_ptr(EAppBaseException(UnexpectedText(*info))),
                                QStringLiteral("known exceptions"), true);
}

bool TMainController::FormClose(const std::function<void()>& afterWrites)
{
    if (FClosed)
        return true;
    FClosed = true;
    if (!FCtx)
        return true;
    // Publishing first: a request taken while the pools wind down would queue work, and database
    // writes, that nobody runs any more.
    QElapsedTimer clock;
    clock.start();
    StopPublishing();
    if (FCtx->ProjectDbMgr)
        FCtx->ProjectDbMgr->SetOnAutoSaveProject({});
    // Quitting never waits on the network.
    TQzVersionCheckerHelper::AbortRunningCheck();
    const bool ended = FCtx->Shutdown();
    qCInfo(lcMain) << "Workers ended and queued database writes made in" << clock.restart() << "ms";
    if (afterWrites)
        afterWrites();
    FNewWindowRequests.Reset();
    // A worker still running may still use the cache; it is then left to the process's end.
    if (ended)
        FCtx->FreeDocTypeServiceCacher();
    try {
        FCtx->App->FinalizeHostApp();
    } catch (const std::exception& e) {
        qCWarning(lcMain) << "Finishing the host application failed:" << e.what();
    }
    qCInfo(lcMain) << "The host application (its offices) finished in" << clock.elapsed() << "ms";
    return ended;
}

void TMainController::StopPublishing()
{
    if (FPublishModule)
        FPublishModule->SetAppCtx(nullptr);
    if (FCtx && FCtx->LocalHttpServerMgr)
        FCtx->LocalHttpServerMgr->ShutdownAndDestroy();
}
