#pragma once

// The thread base of the program's own long-running threads and the signals with which long work is
// asked to stop or reports that it has ended.

#include "foundation/AppBaseException.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class TQzBaseThread;

/// A manual-reset event: once set it stays set until `Reset`. Created unset. Any thread may set,
/// reset, test and wait on it.
class TQzSignal
{
public:
    TQzSignal() = default;
    virtual ~TQzSignal() = default;
    TQzSignal(const TQzSignal&) = delete;
    TQzSignal& operator=(const TQzSignal&) = delete;

    /// Sets the event and releases every waiter.
    void Signal();
    /// Clears the event.
    void Reset();
    /// True when the event is set (a wait of 0 ms).
    bool IsSignaled() const;
    /// Waits until the event is set or `timeoutMs` has passed (negative: no limit); answers whether
    /// it is set.
    bool WaitFor(int timeoutMs = -1) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FCond;
    bool FSet = false;
};

/// A signal tied to a thread (null when none).
class TTerminationEvent : public TQzSignal
{
public:
    TTerminationEvent() = default;
    TQzBaseThread* ParentThread() const { return FParentThread.load(); }
    void SetParentThread(TQzBaseThread* thread) { FParentThread.store(thread); }

private:
    std::atomic<TQzBaseThread*> FParentThread{nullptr};
};

/// A call a thread hands back to the main thread: message id, data, whether the main thread frees it.
using TMainThreadCallBackProc = std::function<void(int msgId, QObject* msgData, bool mainThreadFreeData)>;

QUIRE_DECLARE_EXCEPTION(EQzDuplicateThread, EAppBaseException)

/// The lock-protected list of live base threads. Refuses a thread that is already listed.
class TQzBaseThreadList
{
public:
    /// Raises `EQzDuplicateThread` when the thread is already listed.
    void Add(TQzBaseThread* thread);
    /// Removes the thread when listed.
    void Remove(TQzBaseThread* thread);
    int Count() const;
    /// Number of listed threads of type T or a descendant.
    template <typename T>
    int GetCountByThreadType() const;
    /// Sets the termination request of every listed thread.
    void TerminateAll();
    /// Waits until the list is empty or the deadline passes; answers whether it is empty.
    bool WaitUntilEmpty(std::chrono::steady_clock::time_point deadline) const;

private:
    int countIf(const std::function<bool(const TQzBaseThread&)>& match) const;

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::vector<TQzBaseThread*> FItems;
};

/// A thread whose body runs as overridable steps: `DoExecute`, then `DoAfterExecute`, with an
/// exception of the body passed to `DoHandleException`. While it runs it is listed in one
/// process-wide list, so that the whole program can ask every such thread to end and wait for them.
///
/// The thread starts with `Start`, not in the constructor: the body's overrides do not exist before
/// the derived constructor has finished. A derived class that may be destroyed while its thread runs
/// calls `Terminate` and `WaitFor` in its own destructor.
class TQzBaseThread
{
public:
    TQzBaseThread();
    /// Asks the thread to end and waits for it, unless it frees itself.
    virtual ~TQzBaseThread();
    TQzBaseThread(const TQzBaseThread&) = delete;
    TQzBaseThread& operator=(const TQzBaseThread&) = delete;

    /// Starts the thread. A thread set to free itself must not be touched once started.
    void Start();
    /// Sets the termination request; the body decides when to look at `Terminated`.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    /// True once the thread's end-of-thread handling has run.
    bool Finished() const;
    /// Waits until the thread has ended or `timeoutMs` has passed (negative: no limit).
    bool WaitFor(int timeoutMs = -1);

    /// When set before `Start`, the thread deletes itself after its end-of-thread handling.
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
    /// Called in the thread at its end, after it has left the list.
    void SetOnTerminate(std::function<void(TQzBaseThread&)> fn) { FOnTerminate = std::move(fn); }

    const TMainThreadCallBackProc& MainThreadCallback() const { return FMainThreadCallback; }
    void SetMainThreadCallback(TMainThreadCallBackProc fn) { FMainThreadCallback = std::move(fn); }
    /// Signals of upstream threads this one watches; not owned.
    std::vector<TTerminationEvent*>& UpstreamThreadTerminationFlags() { return FUpstreamThreadTerminationFlags; }

    /// The process-wide list of running base threads.
    static TQzBaseThreadList& ThreadList();
    /// Number of listed threads.
    static int GetThreadCount();
    /// Asks every listed thread to end; with a positive `milliseconds`, then waits in 50 ms steps
    /// until none is listed or the steps add up to at least that many milliseconds.
    static void NotifyAllThreadsToTerminate(int milliseconds);

protected:
    /// The thread's steps: lists the thread, runs `DoExecute` (an exception derived from
    /// std::exception goes to `DoHandleException`; anything else ends the steps at once), then
    /// `DoAfterExecute`.
    virtual void Execute();
    /// The body; empty here.
    virtual void DoExecute() {}
    /// Runs after the body, also after a handled exception; empty here.
    virtual void DoAfterExecute() {}
    /// Receives an exception that escaped the body; empty here.
    virtual void DoHandleException(const std::exception& error) {}
    /// End-of-thread handling: leaves the list, then calls the terminate callback.
    virtual void DoTerminate();
    /// Called in the requesting thread when termination is requested.
    virtual void TerminatedSet() {}

private:
    void ThreadMain();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    bool FFreeOnTerminate = false;
    std::function<void(TQzBaseThread&)> FOnTerminate;
    TMainThreadCallBackProc FMainThreadCallback;
    std::vector<TTerminationEvent*> FUpstreamThreadTerminationFlags;
    mutable std::mutex FStateLock;
    std::condition_variable FStateChanged;
    bool FFinished = false;
};

template <typename T>
int TQzBaseThreadList::GetCountByThreadType() const
{
    return countIf([](const TQzBaseThread& t) { return dynamic_cast<const T*>(&t) != nullptr; });
}

namespace QzThreadUtilsU {

/// True for no signal, else whether the signal is set.
bool IsSignaledOrNil(const TQzSignal* signal);

/// Runs `work` on the calling thread and on up to `threads` - 1 helper threads at once, and returns
/// when every one has ended. `work` takes its items from a shared source until none is left; where
/// no thread is to be had, fewer run it.
void RunOnThreads(int threads, const std::function<void()>& work);

} // namespace QzThreadUtilsU
