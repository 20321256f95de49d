#pragma once

// The application's controller (a window that is never shown in the original design): wires the
// context at start-up, answers "cmd_NewWin" from later starts, shows known office failures as one
// message, and runs the ordered shutdown. No widgets: windows are opened through a hook the forms
// install.

#include "app/QzEventBus.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class IPublishProcessModule;
class TAppContext;
class TdmGlobal;
class TKnownExceptionInfo;
class TQzSingleInstance;

/// The outcome of reading the command line.
struct TCommandLineResult
{
    bool Continue = true;   ///< false: end the program at once
    bool ShowUsage = false; ///< show `UsageText` to the user
    QString UsageText;
};

/// Reads the command line (`args[0]` is the program). No parameters: go on without parsing. "--help",
/// "-h", an option the program does not know or any other argument: the usage text and end.
TCommandLineResult ParseAppCommandLine(const QStringList& args);

class TMainController : public QObject
{
    Q_OBJECT
public:
    /// Opens one more top-level window.
    using TOpenWindowFn = std::function<void()>;

    explicit TMainController(QObject* parent = nullptr);
    ~TMainController() override;

    static TMainController* Instance();

    void SetOpenWindowFn(TOpenWindowFn fn) { FOpenWindow = std::move(fn); }
    /// The publish process module that `FormCreate` hands the context to (none: no publishing).
    void SetPublishProcessModule(std::shared_ptr<IPublishProcessModule> module) { FPublishModule = std::move(module); }
    /// Wires the context: the publish module, central database, bus, icon sizes, the host's start
    /// hook, the known failure receiver; then opens the first window. The preview server starts
    /// once the event loop runs, after the window is shown (a preview asked for sooner starts it
    /// itself; a close before then leaves it unstarted). Raises when the central database cannot be
    /// opened (publishing is stopped again first).
    void FormCreate(TAppContext& ctx, TdmGlobal* dmGlobal, double screenPpi);
    /// Listens for "cmd_NewWin" from later starts.
    void AttachSingleInstance(TQzSingleInstance* instance);
    void OpenNewMainWindow();

    /// Shows or raises a known failure (UI thread).
    void HandleKnownException(std::unique_ptr<TKnownExceptionInfo> info);

    /// The ordered shutdown: publishing stops taking work (bus requests and the preview server), a
    /// version check still asking the network is broken off, the pools end and the database pool
    /// writes what it has queued (then `afterWrites` runs), then the host finishes. Answers whether
    /// every worker ended.
    bool FormClose(const std::function<void()>& afterWrites = {});
    bool IsClosed() const { return FClosed; }

private:
    TAppContext* FCtx = nullptr;
    TOpenWindowFn FOpenWindow;
    std::shared_ptr<IPublishProcessModule> FPublishModule;
    bool FClosed = false;
    TQzSubscriptionToken FNewWindowRequests;

    void StopPublishing();
    void StartPreviewServer();
};
