#pragma once

// The one way a callback that Qt calls (a slot, a timer, a queued call) is kept from letting an
// exception reach the event loop, which would end the program: the exception is handed to the crash
// reporter instead (QzAppHooks::ReportException), named after where it happened.

#include "foundation/QzAppHooks.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace QzCallbackGuard {

/// Runs `fn(args...)`; an exception it throws goes to the crash reporter as one the program survives.
/// True when nothing was thrown.
template <typename F, typename... Args>
bool Invoke(const QString& where, F& fn, Args&&... args) noexcept
{
    try {
        std::invoke(fn, std::forward<Args>(args)...);
        return true;
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), where);
        return false;
    }
}

/// A callable that runs its function through `Invoke`. It takes only the leading arguments the function
/// accepts, so Qt hands it as many of a signal's arguments as the function wants.
template <typename F>
class TGuarded
{
public:
    TGuarded(QString where, F fn) : FWhere(std::move(where)), FFn(std::move(fn)) {}

    template <typename... Args>
        requires std::invocable<F&, Args...>
    void operator()(Args&&... args) noexcept { Invoke(FWhere, FFn, std::forward<Args>(args)...); }

private:
    QString FWhere;
    F FFn;
};

/// `fn` wrapped for connect(), QTimer::singleShot() or QMetaObject::invokeMethod(); `where` names the
/// callback in the crash report.
template <typename F>
TGuarded<F> Guard(QString where, F fn)
{
    return TGuarded<F>(std::move(where), std::move(fn));
}

/// A guarded lambda slot in one call, with its context object:
/// `QzCallbackGuard::Connect(button, &QPushButton::clicked, this, "Save", [this] { Save(); });`
/// The connection ends with the sender or the context.
template <typename Sender, typename Signal, typename F>
QMetaObject::Connection Connect(const Sender* sender, Signal signal, const QObject* context, QString where, F fn)
{
    return QObject::connect(sender, signal, context, Guard(std::move(where), std::move(fn)));
}

/// Runs `fn` later on the thread of `context`, guarded: `QzCallbackGuard::Later(this, "Refresh", [this] {...});`
/// Nothing runs when the context is gone by then. False when there is no context.
template <typename F>
bool Later(QObject* context, QString where, F fn)
{
    if (!context)
        return false;
    return QMetaObject::invokeMethod(context, Guard(std::move(where), std::move(fn)), Qt::QueuedConnection);
}

} // namespace QzCallbackGuard
