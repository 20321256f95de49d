#pragma once

// Suspends one event handler of an object for the life of a guard, so that code can change a control
// or an object without running its own handler. Two forms:
// - an event held in a std::function member: the guard takes the handler out and puts it back;
// - a named event of a QObject whose handler asks TQzSuspendEvent::IsSuspended(object, name) first
//   (a Qt signal cannot be silenced one handler at a time; QSignalBlocker silences all).
// Nested guards restore in reverse order.

#include <QByteArray>
#include <QPointer>
#include <QObject>
#include <functional>
#include <memory>

class TQzSuspendEvent
{
public:
    /// Takes the handler out of `event` until the guard goes.
    template <class Sig>
    explicit TQzSuspendEvent(std::function<Sig>& event)
    {
        auto saved = std::make_shared<std::function<Sig>>(std::move(event));
        event = nullptr;
        std::function<Sig>* target = &event;
        FRestore = [target, saved] { *target = std::move(*saved); };
    }
    /// Marks the named event of `object` as suspended until the guard goes.
    TQzSuspendEvent(QObject* object, const char* eventName);
    TQzSuspendEvent(const TQzSuspendEvent&) = delete;
    TQzSuspendEvent& operator=(const TQzSuspendEvent&) = delete;
    ~TQzSuspendEvent();

    /// True while a guard suspends the named event of `object`; handlers return at once then.
    static bool IsSuspended(const QObject* object, const char* eventName);

private:
    std::function<void()> FRestore;
};
