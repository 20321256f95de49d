#pragma once

// Runs a procedure once after a delay on the calling thread (which runs an event loop).

#include <QObject>
#include <functional>

namespace QzOneTimeExec {

/// The procedure a one-shot timer runs.
using TOnTimerProc = std::function<void()>;

/// Runs `proc` once, about `ms` milliseconds from now. With a `context` the procedure is dropped
/// when the context is destroyed first (pass the form whose members the procedure touches).
/// Exceptions go to the crash reporter.
void ExecuteOnceAfter(TOnTimerProc proc, int ms, QObject* context = nullptr);

} // namespace QzOneTimeExec
