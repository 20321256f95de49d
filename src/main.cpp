// Quirewright's program body: one running copy per user, the application context, the data module,
// the first window, and an ordered end that loses no queued database write.

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/EndUserBug.h"
#include "app/FirstFrame.h"
#include "app/GlobalDataModule.h"
#include "app/MainController.h"
#include "app/QzCrashReporter.h"
#include "app/QzUiCipher.h"
#include "app/IssueUpload.h"
#include "app/forms/AppActions.h"
#include "app/forms/AppQuit.h"
#include "app/forms/AppForms.h"
#include "app/forms/IssueUploadForm.h"
#include "app/forms/SingleInstanceAlert.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzMemoryUse.h"
#include "foundation/QzSingleInstance.h"
#include "foundation/QzSysUtils.h"
#include "foundation/QzCallbackGuard.h"
#include "publish/PublishStartup.h"
#include "publish/forms/ProgramComposition.h"
#include "ui/QzUiDesktop.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gQuitPipe[2] = {-1, -1};
/// How long a quit signal waits for the program's thread to end its event loop (the orderly end
/// begins there) before the program ends without it.
constexpr int cSignalWatchdogMs = 2000;
std::atomic<int> gQuitSignals{0}; // lock-free: safe in a signal handler

void quitSignalHandler(int sig)
{
    // The third signal finds the program unable to take the first two (its thread does not come
    // back to its loop): the offices it started end with it, at once.
    if (gQuitSignals.fetch_add(1) + 1 >= 3) {
        QzSysUtils::EndChildProcessesFromSignalHandler();
        ::_exit(128 + sig);
    }
    const char c = 1;
    (void)!::write(gQuitPipe[1], &c, 1);
    TAppQuit::NoteSignalFromHandler(sig);
}

/// SIGTERM and SIGINT end the program the same way as closing the window; each one is taken, a second one
/// ends the program even when a window refuses to close.
void installQuitSignals(QObject* context, std::function<void()> quit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gQuitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gQuitPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     QzCallbackGuard::Guard(QStringLiteral("quit signal"), [quit] {
                         char c;
                         (void)!::read(gQuitPipe[0], &c, 1);
                         quit();
                     }));
    // The program ends soon after a signal even when its thread cannot come back to take it.
    TAppQuit::StartSignalWatchdog(cSignalWatchdogMs);
    struct sigaction sa
    {};
    sa.sa_handler = &quitSignalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

/// Once the queued database writes are made, the rest of the end (the offices, the workers' last
/// steps) gets this long before the process ends without it.
constexpr int cQuitWatchdogMs = 10000;

/// Catches at the event-dispatch boundary: an exception that leaves a handler goes to the crash
/// reporter (and the error report dialog) instead of ending the program.
class TQuireApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            QzAppHooks::ReportException(std::current_exception(), QStringLiteral("event dispatch"), true);
            return false;
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // What runs before anything else: the program's name (the user's data folder under the XDG data
    // directory is named after it, and nothing else), the texts, the per-user folders, the cipher's
    // key part.
    QzSysUtils::PinLocalTimeZone();         // before any thread reads the environment
    QzMemoryUse::KeepFreedMemoryForReuse(); // before any thread allocates
    // A project keeps a metadata database open for each of its folders: the usual soft limit of a
    // desktop session (1024) is below what a large project needs.
    QzSysUtils::RaiseOpenFileLimit();
    QCoreApplication::setApplicationName(AppGlobals::AppDisplayName());
    // The program's one host answers the lower layers from here on: its texts at once, its boxes once
    // the application object exists (until then they go to the log).
    const auto host = std::make_shared<TProgramHost>();
    QzAppHost::Install(host);
    AppGlobals::InitAppGlobals();
    QzUiCipher::SetKey(QStringLiteral("Quire") + QStringLiteral("wright") + QString::number(0x5a17, 16));

    // The command line is read first; a message box for the usage text needs the application object.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TCommandLineResult cmd = ParseAppCommandLine(args);
    if (!cmd.Continue && cmd.ShowUsage) {
        // Printed as well, for the terminal it was typed in; and where no display can be reached,
        // only printed: the box would have nowhere to go.
        std::fputs(qPrintable(cmd.UsageText), stdout);
        std::fflush(stdout);
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return 0;
    }

    // The system's font configuration and the program's texts are read meanwhile: every window needs them.
    if (cmd.Continue) {
        QzUiDesktop::LoadFontConfigurationInBackground();
        AppLang::ReadTextsInBackground();
    }
    TQuireApplication app(argc, argv);
    // No display name of its own: Qt would add it to every window title, which names the program
    // already (boxes take the application's name in its place).
    QApplication::setQuitOnLastWindowClosed(false);
    if (!cmd.Continue) {
        if (cmd.ShowUsage)
            AppForms::ShowUsage(cmd.UsageText);
        return 0;
    }

    // Before anything else that takes time: the first window waits for this connection.
    QzUiDesktop::ConnectSessionBusInBackground();
    QzUiDesktop::LoadImageFormatsInBackground();
    // The system's font list, read once before any text is drawn, meanwhile on a worker.
    TdmGlobal::ReadFontsInBackground();
    QzUiDesktop::WatchProgramClosing();
    QzUiDesktop::IgnoreStrayDoubleClicks();
    ProgramComposition::RegisterAll(host);
    QzCrashReporter::Install();

    TQzSingleInstance single(QString::fromLatin1(AppGlobals::MutexName));
    bool primary = false;
    try {
        primary = single.TryAcquire();
    } catch (const std::exception& e) {
        // The lock's folder is not one we may trust (a symbolic link, another owner): say so and
        // end, rather than let the exception end the program unexplained.
        const QString message = QString::fromUtf8(e.what());
        std::fprintf(stderr, "%s: %s\n", qPrintable(AppGlobals::AppDisplayName()), qPrintable(message));
        std::fflush(stderr);
        AppForms::ShowError(message);
        return 1;
    }
    if (!primary) {
        TfrmSingleInstanceAlert alert(nullptr, AppGlobals::AppDisplayName());
        alert.exec();
        return 0;
    }

    for (const TCrashReport& r : QzCrashReporter::CollectPendingReports())
        AppForms::OfferCrashReport(r.FilePath, r.ExceptionClassName + QStringLiteral(": ") + r.ExceptionMsg);

    TdmGlobal dmGlobal;
    QzCrashReporter::InstallExceptionHook([&dmGlobal](const TCrashReport& r, bool isMainThread, bool) {
        TExceptionIdentity id{r.ProdVerDigits, r.ExceptionClassName, r.ExceptionMsg, r.ExceptionLocationCrc,
                              r.CallStackCrc};
        auto report = std::make_shared<TEndUserBug>(r.ExceptionMsg, QString(), r.ProdVerDigits, r.Text);
        report->ExceptionClassName = r.ExceptionClassName;
        report->ErrorMsg = r.ExceptionMsg;
        report->ExceptionLocationCrc = qint32(r.ExceptionLocationCrc);
        report->CallStackCrc = qint32(r.CallStackCrc);
        QMetaObject::invokeMethod(
            &dmGlobal,
            QzCallbackGuard::Guard(QStringLiteral("issue report"),
                                   [&dmGlobal, id, isMainThread, report] {
                                       if (dmGlobal.HandleCaughtException(id, isMainThread, report.get()))
                                           return;
                                       IssueUploadForm::ShowIssueUploadDialog(report);
                                   }),
            Qt::QueuedConnection);
    });

    // Issue reports: where they go, and each one sent is counted in the central database.
    TIssueUploadGlobalSettings::Init();
    TIssueUploadGlobalSettings::ServerUri = AppGlobals::GetIssueServiceUrl();
    TIssueUploadGlobalSettings::SupportEmail = AppGlobals::GetSupportEmail();
    TIssueUploadGlobalSettings::ApiKey = AppGlobals::GetIssueUploadApiKey();
    TIssueUploadThread::SetOnAfterBugUploaded(
        [&dmGlobal](bool ok, const TEndUserBug& bug) { dmGlobal.OnReportSubmitted(bug, ok, false); });

    // The application's actions, in the main menus of the start page and of the project tabs.
    TdmAppActions appActions;

    // The publish process module comes after the data module, before the controller that hands it
    // the context (and takes it back before the pools end).
    auto publishModule = std::make_shared<TPublishProcessModule>();

    TMainController controller;
    controller.AttachSingleInstance(&single);
    controller.SetPublishProcessModule(publishModule);
    // Every way of quitting ends the event loop first; the windows close once nothing of theirs is
    // on the stack any more (see TAppQuit).
    TAppQuit quit;
    controller.SetOpenWindowFn([&controller, &quit] {
        auto* window = TfrmMainTabs::OpenNewMainWindow(&GetAppCtx());
        QObject::connect(window, &TfrmMainTabs::closed, &controller,
                         QzCallbackGuard::Guard(QStringLiteral("main"), [&quit] { quit.Request(); }));
    });
    installQuitSignals(&controller, [&quit] { quit.RequestFromSignal(); });
    // However the last main window went (a window that closed without saying so, say), the program
    // does not stay without one.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &controller,
                     QzCallbackGuard::Guard(QStringLiteral("main"), [&quit] {
                         for (QWidget* w : QApplication::topLevelWidgets())
                             if (qobject_cast<TfrmMainTabs*>(w) && w->isVisible())
                                 return;
                         quit.Request();
                     }));

    // The icon font as late as the first window allows: the font list is read on a worker until then.
    ProgramComposition::StartDataModule(dmGlobal);
    // What the first frame does not need (the preview server, say) waits until it is painted.
    AppFirstFrame::HoldUntilFirstFrame();

    try {
        TAppContext& ctx = GetAppCtx();
        ProgramComposition::CompleteContext(ctx);
        const double ppi =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96.0;
        appActions.SetAppCtx(&ctx);
        controller.FormCreate(ctx, &dmGlobal, ppi);
    } catch (const std::exception& e) {
        AppForms::ShowError(QString::fromUtf8(e.what()));
        return 1;
    }

    const int rc = quit.Exec();
    const bool allEnded = controller.FormClose([rc] { TAppQuit::StartWatchdog(cQuitWatchdogMs, rc); });
    TIssueUploadThread::SetOnAfterBugUploaded({});
    QzCrashReporter::InstallExceptionHook({});
    single.Release();
    if (!allEnded) {
        // A worker is still running: end here rather than free what it may still touch, and the
        // offices it may still use with it.
        QzSysUtils::EndChildProcessesFromSignalHandler();
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    // The context lives until the process ends; it is not freed.
    return rc;
}
