#include "foundation/QzNestedWork.h"

#include "foundation/QzCallbackGuard.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace QzNestedWork {

namespace {
int gDepth = 0;
bool gStopRequested = false;
/// How often a waiting call looks again.
constexpr int cRetryMs = 20;
} // namespace

TScope::TScope()
{
    ++gDepth;
}

TScope::~TScope()
{
    --gDepth;
}

bool Busy()
{
    if (gDepth > 0)
        return true;
    // The application's own loop is level 1; a dialog's exec() runs one more.
    QThread* t = QThread::currentThread();
    return t && t->loopLevel() > 1;
}

void RequestStop()
{
    gStopRequested = true;
}

bool StopRequested()
{
    return gStopRequested;
}

void WhenIdle(QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context,
                     QzCallbackGuard::Guard(QStringLiteral("QzNestedWork.WhenIdle"), [timer, fn] {
                         if (Busy())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         gStopRequested = false;
                         fn();
                     }));
    timer->start(cRetryMs);
}

} // namespace QzNestedWork
