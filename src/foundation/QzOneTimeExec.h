#pragma once

// Runs a procedure once after a delay on the calling thread (which runs an event loop).

#include <QObject>
#include <functional>

namespace QzOneTimeExec {

/// Runs `proc` once, about `ms` milliseconds from now. With a `context` the procedure is dropped
/// when the context is destroyed first (pass the form whose members the procedure touches).
/// Exceptions go to the crash reporter.
void ExecuteOnceAfter(std::function<void()> proc, int ms, QObject* context = nullptr);

} // namespace QzOneTimeExec
