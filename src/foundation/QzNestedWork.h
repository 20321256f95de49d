#pragma once

// Work that keeps serving events while it runs (a project's open walking its folders on a worker, a
// modal question) holds the objects it uses on the UI thread's stack. A close or quit that arrives in
// one of those nested turns must not free them: it waits until the stack has unwound.

#include <QObject>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

class QAbstractEventDispatcher;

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
/// True from `RequestStop` until the waiting call of `WhenIdle` has run, or `ClearStopRequest`. Any
/// thread: the worker of the work on the stack asks it between its steps (a folder, say) and ends
/// early, so that the close or quit waiting for it goes on at once.
bool StopRequested();
/// The stop has been taken (nothing nested is on the stack any more): work started later runs.
void ClearStopRequest();

/// Runs `fn` once on the UI thread after the current event, as soon as nothing is busy; dropped when
/// `context` goes first.
void WhenIdle(QObject* context, std::function<void()> fn);

/// True on the application's thread (an application exists).
bool OnUiThread();

/// The end of a worker's work, told to the UI thread that waits for it in its loop. Made on the UI
/// thread; `Set` from any thread.
class TFinished
{
public:
    TFinished();
    /// Marks the work ended and wakes the UI thread's loop.
    void Set();
    bool IsSet() const { return FSet.load(); }

    /// Sets `finished` when it goes, however the work ended (a result or an exception).
    struct TOnExit
    {
        std::shared_ptr<TFinished> Finished;
        ~TOnExit() { Finished->Set(); }
    };

private:
    std::atomic<bool> FSet{false};
    QAbstractEventDispatcher* FDispatcher = nullptr; ///< the UI thread's, woken by `Set`
};

/// Starts `work` on a thread of its own; `finished` is set when it ends, however it ends.
template <typename F>
auto StartOnWorker(F work, std::shared_ptr<TFinished> finished) -> std::future<decltype(work())>
{
    return std::async(std::launch::async, [work = std::move(work), finished = std::move(finished)]() mutable {
        const TFinished::TOnExit end{finished};
        return work();
    });
}

/// The UI thread waits in its event loop, serving each event (the writer's input too) the moment it
/// comes, until `finished` is set. With `busyCursor`, the busy cursor shows once the wait takes longer
/// than a moment. UI thread only.
void ServeEventsUntil(const TFinished& finished, bool busyCursor = true);

/// Gives what the work started by StartOnWorker with `finished` gave or threw; on the UI thread it
/// waits in its event loop meanwhile, as nested work (see TScope).
template <typename T>
T AwaitServingEvents(std::future<T>& running, const TFinished& finished)
{
    if (OnUiThread()) {
        const TScope nested;
        ServeEventsUntil(finished);
    }
    return running.get();
}

/// Runs `work` (a walk of a folder tree, say: seconds for a large tree, or one read from the disk
/// after another when the tree is not in the system's cache) on a thread of its own while the UI
/// thread keeps painting and serving the writer's input; a close that comes meanwhile waits for the
/// work (and may ask the caller to stop: `StopRequested`). On any other thread, or without an
/// application, `work` runs here. Gives what `work` gave or threw.
template <typename F>
auto RunServingEvents(F work) -> decltype(work())
{
    if (!OnUiThread())
        return work();
    const auto finished = std::make_shared<TFinished>();
    auto result = StartOnWorker(std::move(work), finished);
    return AwaitServingEvents(result, *finished);
}

} // namespace QzNestedWork
