#pragma once

// Runs a procedure later on the thread that queued it, after the current event has been handled:
// one procedure per posted event, oldest first, never re-entrantly. A procedure tied to an owner
// is dropped, never run, when the owner is destroyed before its turn.

#include <QObject>
#include <functional>

namespace ProcQueue {

using TProc = std::function<void()>;

/// Queues `proc` on the calling thread, which must run an event loop. With an `owner` the
/// procedure is dropped when the owner is destroyed first. With `handleException` a failure is
/// reported together with the call stack of the queuing place (when the crash reporter gives one).
/// Exceptions never leave the event loop: they go to the crash reporter.
void Enqueue(TProc proc, QObject* owner = nullptr, bool handleException = false);

} // namespace ProcQueue
