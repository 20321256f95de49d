#include "foundation/QzOneTimeExec.h"

#include "foundation/QzCallbackGuard.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace QzOneTimeExec {

namespace {

QObject* threadAnchor()
{
    thread_local std::unique_ptr<QObject> anchor;
    if (!anchor)
        anchor = std::make_unique<QObject>();
    return anchor.get();
}

} // namespace

void ExecuteOnceAfter(TOnTimerProc proc, int ms, QObject* context)
{
    QObject* target = context && context->thread() == QThread::currentThread() ? context : threadAnchor();
    // A context of another thread cannot carry the timer (it would fire there): watch it instead.
    const QPointer<QObject> watched(context);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(
        std::max(ms, 0), target,
        QzCallbackGuard::Guard(QStringLiteral("one-time timer"), [proc = std::move(proc), watched, hasContext]() {
            if (hasContext && !watched)
                return;
            proc();
        }));
}

} // namespace QzOneTimeExec
