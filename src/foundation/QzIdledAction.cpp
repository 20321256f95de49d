#include "foundation/QzIdledAction.h"

#include "foundation/QzCallbackGuard.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

TIdleQueue::TIdleQueue() : FTimer(new QTimer(this))
{
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TIdleQueue::onIdle);
}

TIdleQueue& TIdleQueue::Instance()
{
    // Lives with the application object, so that nothing queued outlives the event loop.
    static QPointer<TIdleQueue> instance;
    if (!instance) {
        instance = new TIdleQueue();
        if (QCoreApplication* app = QCoreApplication::instance())
            instance->setParent(app);
    }
    return *instance;
}

void TIdleQueue::Enqueue(TProc proc)
{
    // The queue has no lock: it belongs to the UI thread.
    Q_ASSERT(thread() == QThread::currentThread());
    FQueue.enqueue(std::move(proc));
    if (!FTimer->isActive())
        FTimer->start();
}

void TIdleQueue::AppIdleHandler(bool& done)
{
    if (!FQueue.isEmpty()) {
        const TProc proc = FQueue.dequeue();
        QzCallbackGuard::Invoke(QStringLiteral("idle action"), proc);
    }
    done = FQueue.isEmpty();
}

void TIdleQueue::onIdle()
{
    bool done = false;
    AppIdleHandler(done);
    if (done)
        FTimer->stop();
}

namespace QzIdledAction {

void QueueIdleAction(std::function<void()> proc)
{
    TIdleQueue::Instance().Enqueue(std::move(proc));
}

} // namespace QzIdledAction
