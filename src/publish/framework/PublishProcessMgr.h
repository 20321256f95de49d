#pragma once

// The single entry point of publishing: a request (from a publish form or the preview server) is
// checked in a fixed order, recorded, and run by the publish service of its type on a worker of the
// thread pool; the service's reports come back as events for the user interface.

#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishContext.h"

#include <QString>
#include <functional>
#include <memory>

class TQzSignal;
class TQzThreadPool;
class TQzWorkerThread;
class TSQLGlobalSettings;
class TSQLPublishProcess;

/// What a request carries (the fields of the publish request event).
struct TPublishRequest
{
    const void* Sender = nullptr;
    QString ProjectFolder;
    TPublishType PublishType = TPublishType::ptWebsite;
    TFileServerProtocol UploadTarget = TFileServerProtocol::fspNone;
    bool IsPreviewRequest = false;
    TPublishStages Actions;
    bool ForceRecompile = false;
    std::shared_ptr<TQzSignal> CompileStartSignal;
};

/// What the manager asks of the application: toasts, the overwrite confirmation and the two events
/// it posts. The application installs its bus and dialogs; tests record the calls.
class IPublishProcessHost
{
public:
    enum class TNoticeKind { Error, Info };
    virtual ~IPublishProcessHost() = default;
    virtual void ShowNotification(const QString& aText, TNoticeKind aKind) = 0;
    /// The "uploading will overwrite" question; false when the user cancels.
    virtual bool ConfirmOverwrite(const QString& aText) = 0;
    /// `TEventPublishProcessLog`: state 4 reports.
    virtual void PostPublishProcessLog(const TSQLPublishProcess& aRecord, const QString& aText) = 0;
    /// `TEventPublishProcessStateChanged`: every other report.
    virtual void PostPublishProcessStateChanged(const TSQLPublishProcess& aRecord, qint32 aState,
                                                TPublishStage aStage) = 0;
};

class TdmPublishProcessMgr
{
public:
    /// `aThreadPool` null runs every run on the requesting thread.
    TdmPublishProcessMgr(std::shared_ptr<IPublishProcessHost> aHost, const TPublishContext& aContext,
                         TQzThreadPool* aThreadPool);
    ~TdmPublishProcessMgr();

    /// The request routine; true when a run was started (or a preview folded into a run under way).
    /// Refusals are notifications; none raises.
    bool HandlePublishRequest(const TPublishRequest& aRequest);
    /// The run body (on a worker, or on the calling thread with no worker).
    /// `aGlobalSettings` (may be null) are the writer's global settings the run uses (its proxy).
    void RunPublish(std::unique_ptr<TSQLPublishProcess> aRecord, TPublishStages aActions, bool aForced,
                    std::shared_ptr<TQzSignal> aTerminationSignal, std::shared_ptr<TQzSignal> aStartSignal,
                    TQzWorkerThread* aWorker, std::shared_ptr<const TSQLGlobalSettings> aGlobalSettings = nullptr);
    /// The service's state handler: state 4 becomes a log event, any other state a state event.
    void OnPublishStateChange(TPublishStage aStage, const QString& aText, qint32 aState, bool aLogFileOnly,
                              const QString& aStringData, TSQLPublishProcess* aRecord, const void* aSender);

private:
    std::shared_ptr<IPublishProcessHost> FHost;
    TPublishContext FContext;
    TQzThreadPool* FThreadPool;
    /// Gone with the manager: a run's state change queued to the UI thread that arrives later is
    /// dropped (the next program's context in the same process may be running by then).
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
