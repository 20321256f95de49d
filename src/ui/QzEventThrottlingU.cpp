/*
 * Passes a call on at once or parks it on a single-shot timer, depending on the time since the
 * last delivery. Immediate, timed and forced calls all end in fire(), which stamps that time.
 */
#include "ui/QzEventThrottlingU.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {
std::int64_t monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

TEventThrottling::TEventThrottling(QObject* AOwner, TNotifyEvent ASourceEvent, int AInterval)
    : QObject(AOwner), FSourceEvent(std::move(ASourceEvent)), FInterval(AInterval), FClock(&monotonicMs)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(AInterval);
    connect(&FTimer, &QTimer::timeout, this, &TEventThrottling::timerTick);
}

TEventThrottling::TNotifyEvent TEventThrottling::Wrap(TNotifyEvent ASourceEvent, int AInterval, QObject* AOwner)
{
    // The returned handler holds a guarded pointer, so it does nothing once the owner has deleted
    // the throttler.
    QPointer<TEventThrottling> t = new TEventThrottling(AOwner, std::move(ASourceEvent), AInterval);
    return [t](QObject* sender) {
        if (t)
            t->DebouncedEvent(sender);
    };
}

void TEventThrottling::DebouncedEvent(QObject* Sender)
{
    // With interval 200 and a delivery at 1000, a call at 1050 waits 150 and one at 1120 waits 80:
    // both aim at 1200.
    const std::int64_t elapsed = FHasLastCall ? FClock() - FLastCallMs : FInterval;
    if (elapsed >= FInterval) {
        fire(Sender);
        return;
    }
    FTimer.stop();
    FTimer.setInterval(static_cast<int>(FInterval - elapsed));
    FPendingSender = Sender;
    FTimer.start();
}

void TEventThrottling::ForcePendingCall()
{
    if (!HasPendingCall())
        return;
    FTimer.stop();
    fire(FPendingSender);
}

void TEventThrottling::timerTick()
{
    FTimer.stop();
    fire(FPendingSender);
}

void TEventThrottling::fire(QObject* sender)
{
    if (!sender)
        return;
    // Stamped before the handler runs, so a handler that triggers itself is delayed instead of
    // recursing.
    FHasLastCall = true;
    FLastCallMs = FClock();
    if (FSourceEvent)
        FSourceEvent(sender);
}

void TEventThrottlingList::ForcePendingCalls()
{
    for (TEventThrottling* t : FItems)
        if (t)
            t->ForcePendingCall();
}
