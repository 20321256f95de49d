#pragma once

// Work that keeps serving events while it runs (a project's open walking its folders on a worker, a
// modal question) holds the objects it uses on the UI thread's stack. A close or quit that arrives in
// one of those nested turns must not free them: it waits until the stack has unwound.

#include <QObject>
#include <functional>

namespace QzNestedWork {

/// Marks such work for as long as it lives. UI thread only.
class TScope
{
public:
    TScope();
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
};

/// True while a scope is alive or a nested event loop (a modal dialog's) runs on the UI thread.
bool Busy();

/// Asks the work now on the stack to wind down at its next step: a close or quit waits for it.
void RequestStop();
/// True from `RequestStop` until the waiting call of `WhenIdle` has run.
bool StopRequested();

/// Runs `fn` once on the UI thread after the current event, as soon as nothing is busy; dropped when
/// `context` goes first.
void WhenIdle(QObject* context, std::function<void()> fn);

} // namespace QzNestedWork
