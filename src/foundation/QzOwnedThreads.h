#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

/// Threads of work the program starts outside its pools: a download, an upload, a backup, an event
/// handled in the background. Each is joined before the program ends, so that it ends its work, lets go
/// of what it holds and runs its libraries' thread clean-up (the TLS library's error state, say) while
/// those libraries are still there. A detached thread still running at the end would outlive them.
namespace QzOwnedThreads {

/// Runs aWork on a thread of its own. aStop, when given, is set when the program ends, so that the
/// work can break off (a transfer's abort flag); the program's end then waits for the thread.
void Start(const QString& aName, std::function<void()> aWork, std::shared_ptr<std::atomic<bool>> aStop = {});

/// Sets every running thread's stop flag and joins them all. Runs by itself when the application
/// object ends (and at the process's normal exit when there was none); safe to call more than once.
/// A thread started after this call is joined by the next one.
void StopAndJoinAll();

} // namespace QzOwnedThreads
