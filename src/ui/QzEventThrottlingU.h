#pragma once

// Limits how often a change handler runs: the first call after a quiet interval goes through at
// once, and a burst collapses into one trailing call (with the newest sender) one interval after
// the last delivery. Time comes from a monotonic clock, so a clock set back stalls nothing. An
// owner forces pending calls before it closes, or they are lost with the throttler.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TEventThrottling : public QObject
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    /// Milliseconds of a monotonic clock.
    using TClock = std::function<std::int64_t()>;

    TEventThrottling(QObject* AOwner, TNotifyEvent ASourceEvent, int AInterval);
    /// A throttler owned by AOwner, as a handler to use in place of ASourceEvent.
    static TNotifyEvent Wrap(TNotifyEvent ASourceEvent, int AInterval, QObject* AOwner);

    void DebouncedEvent(QObject* Sender);
    /// Fires now when a call is pending; nothing otherwise.
    void ForcePendingCall();
    bool HasPendingCall() const { return FTimer.isActive() && FPendingSender; }
    int Interval() const { return FInterval; }
    /// Replaces the clock (tests).
    void SetClock(TClock clock) { FClock = std::move(clock); }

private:
    void fire(QObject* sender);
    void timerTick();
    TNotifyEvent FSourceEvent;
    int FInterval;
    QTimer FTimer;
    QObject* FPendingSender = nullptr;
    bool FHasLastCall = false;
    std::int64_t FLastCallMs = 0;
    TClock FClock;
};

class TEventThrottlingList
{
public:
    void Add(TEventThrottling* t) { FItems.push_back(t); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TEventThrottling* GetItem(int i) const { return FItems.at(i); }
    void SetItem(int i, TEventThrottling* t) { FItems.at(i) = t; }
    void ForcePendingCalls();

private:
    std::vector<TEventThrottling*> FItems; ///< not owned: each throttler belongs to its owner
};
