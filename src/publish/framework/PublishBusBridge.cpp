/*
 * Connects the publish process manager to the event bus in both directions. Incoming publish
 * events are turned into request objects and handed to the manager on the main thread; outgoing
 * log lines and state changes are posted as events that carry a copy of the record. The preview
 * function enters by the same door, posting an event that the subscription picks up.
 */
#include "publish/framework/PublishBusBridge.h"

#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzAppHooks.h"

TBusPublishProcessHost::TBusPublishProcessHost(TQzEventBus& aBus, const void* aSender,
                                               std::function<void(const QString&, TNoticeKind)> aNotify,
                                               std::function<bool(const QString&)> aConfirm)
    : FBus(aBus), FSender(aSender), FNotify(std::move(aNotify)), FConfirm(std::move(aConfirm))
{}

void TBusPublishProcessHost::ShowNotification(const QString& aText, TNoticeKind aKind)
{
    if (FNotify)
        FNotify(aText, aKind);
}

bool TBusPublishProcessHost::ConfirmOverwrite(const QString& aText)
{
    return !FConfirm || FConfirm(aText);
}

void TBusPublishProcessHost::PostPublishProcessLog(const TSQLPublishProcess& aRecord, const QString& aText)
{
    // The event owns a snapshot, so the run can go on changing its record, or free it, before the
    // subscribers see the event.
    std::shared_ptr<TSQLPublishProcess> copy(aRecord.CloneAsNewCopy().release());
    FBus.Post(std::make_unique<TEventPublishProcessLog>(FSender, std::move(copy), PublishState::LogLineOnly, aText));
}

void TBusPublishProcessHost::PostPublishProcessStateChanged(const TSQLPublishProcess& aRecord, qint32 aState,
                                                            TPublishStage aStage)
{
    // The state and stage travel beside the copied record because they describe this one change,
    // while the record shows the run as a whole.
    std::shared_ptr<TSQLPublishProcess> copy(aRecord.CloneAsNewCopy().release());
    FBus.Post(std::make_unique<TEventPublishProcessStateChanged>(FSender, std::move(copy), aState, aStage));
}

namespace PublishBusBridge {

TQzSubscriptionToken Subscribe(TQzEventBus& aBus, TdmPublishProcessMgr& aMgr)
{
    // The lambda keeps a reference to the manager, so the returned token must be released before
    // the manager is destroyed.
    return aBus.Subscribe<TEvenNeedPublishProject>(
        &aMgr,
        [&aMgr](TEvenNeedPublishProject& e) {
            // Building the request is inside the try too, so nothing thrown here reaches the bus's
            // delivery code.
            try {
                TPublishRequest r;
                r.Sender = e.Sender;
                r.ProjectFolder = e.ProjectFolder;
                r.PublishType = e.PublishType;
                r.UploadTarget = e.UploadTarget;
                r.IsPreviewRequest = e.IsPreviewRequest;
                r.Actions = e.Actions;
                r.ForceRecompile = e.ForceRecompile;
                r.CompileStartSignal = e.CompileStartSignal;
                aMgr.HandlePublishRequest(r);
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), QStringLiteral("OnNeedPublishProject"), true);
            }
        },
        TThreadMode::Main, QStringLiteral("TdmPublishProcessMgr"));
}

std::function<void(const QString&)> PreviewRequester(TQzEventBus& aBus, const void* aSender)
{
    // The bus is held by reference and the sender as a bare pointer: the returned function must
    // not be called after the bus is gone.
    return [&aBus, aSender](const QString& aProjectFolder) {
        // Asks for the compile stage alone with no upload protocol, so a preview does not send
        // files to a server. Posting returns without waiting for the compile.
        aBus.Post(std::make_unique<TEvenNeedPublishProject>(
            aSender, aProjectFolder, TPublishType::ptWebsite, TFileServerProtocol::fspNone, true,
            TPublishStages{TPublishStage::psCompile}, false, true, nullptr));
    };
}

} // namespace PublishBusBridge
