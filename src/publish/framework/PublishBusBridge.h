#pragma once

// Publishing on the application's global event bus: publish requests posted on the bus reach the
// process manager on the main thread, the manager's reports become the bus's state and log events,
// and the preview server's regeneration requests are posted there as publish requests.

#include "app/QzEventBus.h"
#include "publish/framework/PublishProcessMgr.h"

#include <QString>
#include <functional>

/// The process manager's host on the bus. Toasts and the overwrite question come from the
/// application (empty: toasts are dropped, the question is answered yes).
class TBusPublishProcessHost : public IPublishProcessHost
{
public:
    TBusPublishProcessHost(TQzEventBus& aBus, const void* aSender,
                           std::function<void(const QString&, TNoticeKind)> aNotify = {},
                           std::function<bool(const QString&)> aConfirm = {});
    void ShowNotification(const QString& aText, TNoticeKind aKind) override;
    bool ConfirmOverwrite(const QString& aText) override;
    void PostPublishProcessLog(const TSQLPublishProcess& aRecord, const QString& aText) override;
    void PostPublishProcessStateChanged(const TSQLPublishProcess& aRecord, qint32 aState,
                                        TPublishStage aStage) override;

private:
    TQzEventBus& FBus;
    const void* FSender;
    std::function<void(const QString&, TNoticeKind)> FNotify;
    std::function<bool(const QString&)> FConfirm;
};

namespace PublishBusBridge {
/// Subscribes the manager to `TEvenNeedPublishProject` (main-thread delivery); an exception of the
/// request routine goes to the application's exception reporter.
/// The subscription lasts as long as the token.
[[nodiscard]] TQzSubscriptionToken Subscribe(TQzEventBus& aBus, TdmPublishProcessMgr& aMgr);
/// The preview server's request: a preview compile of the project's website, posted on the bus.
std::function<void(const QString& aProjectFolder)> PreviewRequester(TQzEventBus& aBus, const void* aSender);
} // namespace PublishBusBridge
