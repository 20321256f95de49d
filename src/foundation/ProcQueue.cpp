#include "foundation/ProcQueue.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QPointer>
#include <QThread>

#include <memory>

namespace ProcQueue {

namespace {

// The long-lived object of a thread that stands in for a missing owner. Qt posts calls to it in
// the thread's own event queue, which keeps them in arrival order with every other owner's.
QObject* threadAnchor()
{
    thread_local std::unique_ptr<QObject> anchor;
    if (!anchor)
        anchor = std::make_unique<QObject>();
    return anchor.get();
}

void runProc(const TProc& proc, const QString& callStack)
{
    QString context = QStringLiteral("ProcQueue");
    if (!callStack.isEmpty())
        context += QStringLiteral(" [Original Callstack in ProcQueue.Enqueue]: ") + callStack;
    QzCallbackGuard::Invoke(context, proc);
}

} // namespace

void Enqueue(TProc proc, QObject* owner, bool handleException)
{
    const QString callStack = handleException ? QzAppHooks::CallStackText() : QString();
    if (owner && owner->thread() == QThread::currentThread()) {
        // The owner is the call's context: Qt removes the posted call with the owner.
        QMetaObject::invokeMethod(
            owner,
            QzCallbackGuard::Guard(QStringLiteral("ProcQueue"),
                                   [proc = std::move(proc), callStack]() mutable { runProc(proc, callStack); }),
            Qt::QueuedConnection);
        return;
    }
    // An owner of another thread cannot be the context (the call would run there): watch it.
    QPointer<QObject> watched(owner);
    const bool hasOwner = owner != nullptr;
    QMetaObject::invokeMethod(threadAnchor(),
                              QzCallbackGuard::Guard(QStringLiteral("ProcQueue"),
                                                     [proc = std::move(proc), callStack, watched, hasOwner]() mutable {
                                                         if (hasOwner && !watched)
                                                             return;
                                                         runProc(proc, callStack);
                                                     }),
                              Qt::QueuedConnection);
}

} // namespace ProcQueue
