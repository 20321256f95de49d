#include "app/FirstFrame.h"

#include "foundation/QzCallbackGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace AppFirstFrame {

namespace {

struct TWork
{
    QPointer<QObject> Context;
    QString Where;
    std::function<void()> Fn;
};

bool gHeld = false;
std::vector<TWork> gWork;

} // namespace

void HoldUntilFirstFrame(int maxWaitMs)
{
    if (gHeld || !QCoreApplication::instance())
        return;
    gHeld = true;
    QTimer::singleShot(std::max(0, maxWaitMs), QCoreApplication::instance(),
                       QzCallbackGuard::Guard(QStringLiteral("first frame"), [] { FirstFramePainted(); }));
}

void FirstFramePainted()
{
    if (!gHeld)
        return;
    gHeld = false;
    // Queued, not run here: the painting pass that calls this ends first, and its frame reaches the
    // screen before the held work starts.
    for (TWork& w : std::exchange(gWork, {}))
        if (w.Context)
            QzCallbackGuard::Later(w.Context.data(), w.Where, std::move(w.Fn));
}

bool IsHeld()
{
    return gHeld;
}

bool AfterFirstFrame(QObject* context, const QString& where, std::function<void()> fn)
{
    if (!context || !fn)
        return false;
    if (!gHeld)
        return QzCallbackGuard::Later(context, where, std::move(fn));
    gWork.push_back({QPointer<QObject>(context), where, std::move(fn)});
    return true;
}

} // namespace AppFirstFrame
