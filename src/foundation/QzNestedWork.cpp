#include "foundation/QzNestedWork.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace QzNestedWork {

namespace {
int gDepth = 0;
/// Read by the workers of the work on the stack too (see StopRequested).
std::atomic<bool> gStopRequested{false};
/// How often a waiting call looks again.
constexpr int cRetryMs = 20;
/// A wait longer than this shows the busy cursor.
constexpr int cBusyCursorAfterMs = 150;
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

bool OnUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

TFinished::TFinished() : FDispatcher(QAbstractEventDispatcher::instance()) {}

void TFinished::Set()
{
    FSet.store(true);
    // Waking the loop is safe from any thread, and the UI thread's dispatcher outlives every worker
    // it waits for; a wake that comes before the loop blocks is not lost.
    if (FDispatcher)
        FDispatcher->wakeUp();
}

void ServeEventsUntil(const TFinished& finished, bool busyCursor)
{
    // Blocked in the loop, not on the worker: an event is served as soon as it comes, and the wake
    // of `Set` ends the wait.
    bool cursorSet = false;
    QTimer busy;
    busy.setSingleShot(true);
    QObject::connect(&busy, &QTimer::timeout, &busy,
                     QzCallbackGuard::Guard(QStringLiteral("QzNestedWork.ServeEventsUntil"),
                                            [&cursorSet] { cursorSet = QzAppHooks::SetScreenBusyCursor(true); }));
    if (busyCursor)
        busy.start(cBusyCursorAfterMs);
    while (!finished.IsSet())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    busy.stop();
    if (cursorSet)
        QzAppHooks::SetScreenBusyCursor(false);
}

void RequestStop()
{
    gStopRequested = true;
}

bool StopRequested()
{
    return gStopRequested;
}

void ClearStopRequest()
{
    gStopRequested = false;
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
