#pragma once

// A small pool of reusable worker threads with critical and uncritical items, cancellation tokens,
// hooks around every worker and item, and an orderly stop.
//
// Ownership: the pool holds every queued item through a shared pointer. When the pool lets go of an
// item (after running it, or when it is dropped unrun) it sets the item's cancellation token, so
// whoever waits on the token learns that the item is finished with. Callers may keep the returned
// pointer to cancel the item; it stays valid for as long as they hold it.

#include "foundation/QzQueue.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TQzSignal;
class TQzThreadPool;
class TQzWorkerThread;
class TQzWorkItem;

/// What a running item sees of the worker that runs it.
class TQzWorkerContext
{
public:
    TQzWorkerContext(TQzWorkerThread& thread, TQzWorkItem& item) : FThread(thread), FItem(item) {}

    TQzWorkerThread& Thread() const { return FThread; }
    TQzWorkItem& Item() const { return FItem; }
    /// True once the pool has asked this worker to stop (the pool is shutting down).
    bool IsStopped() const;
    /// True when the item's cancellation token is set.
    bool IsCancelled() const;
    /// The item's cancellation token; null when the item was queued without one.
    const std::shared_ptr<TQzSignal>& CancellationToken() const;

private:
    TQzWorkerThread& FThread;
    TQzWorkItem& FItem;
};
using WorkerContext = TQzWorkerContext;

/// One unit of work. The pool never interrupts an item: the work decides whether and when it looks
/// at its token or at `TQzWorkerContext::IsStopped`.
class TQzWorkItem
{
public:
    explicit TQzWorkItem(bool isCritical = false, bool createCancellationToken = false);
    /// Sets the cancellation token, so that waiters are released when the item goes.
    virtual ~TQzWorkItem();
    TQzWorkItem(const TQzWorkItem&) = delete;
    TQzWorkItem& operator=(const TQzWorkItem&) = delete;

    bool IsCritical() const { return FIsCritical.load(); }
    void SetIsCritical(bool value) { FIsCritical.store(value); }

    /// The token, or null when none was asked for.
    const std::shared_ptr<TQzSignal>& CancellationToken() const { return FCancellationToken; }
    /// True when the item has a token and it is set.
    bool IsCancellationTokenSignaled() const;
    /// Sets the token when there is one.
    void SignalCancellationToken();

    /// The work itself; runs on a worker thread.
    virtual void Execute(TQzWorkerContext& context) = 0;

private:
    std::atomic<bool> FIsCritical;
    std::shared_ptr<TQzSignal> FCancellationToken;
};

/// A method with a context object (not owned) and the worker that runs it.
using TQzWorkItemExecuteProc = std::function<void(void* context, TQzWorkerThread& thread)>;
/// A procedure without arguments.
using TQzThreadProc = std::function<void()>;
/// A procedure that receives the worker's context (stop request, the item's token).
using TQzWorkerProc = std::function<void(TQzWorkerContext& context)>;

/// An item that calls a method with its context object and the worker.
class TQzExecProcWorkItem : public TQzWorkItem
{
public:
    TQzExecProcWorkItem(void* context, TQzWorkItemExecuteProc proc, bool isCritical = false,
                        bool createCancellationToken = false);
    void Execute(TQzWorkerContext& context) override;
    void* Context() const { return FContext; }

private:
    void* FContext;
    TQzWorkItemExecuteProc FProc;
};

/// An item that calls a procedure.
class TQzAnonymousWorkItem : public TQzWorkItem
{
public:
    TQzAnonymousWorkItem(TQzWorkerProc proc, bool isCritical = false, bool createCancellationToken = false);
    TQzAnonymousWorkItem(TQzThreadProc proc, bool isCritical = false, bool createCancellationToken = false);
    void Execute(TQzWorkerContext& context) override;

private:
    TQzWorkerProc FProc;
};

/// One worker of a pool. It runs one item at a time and, when it finishes one, takes the next
/// pending item of its pool in the same step, so no queued item is ever left behind.
class TQzWorkerThread
{
public:
    explicit TQzWorkerThread(TQzThreadPool& pool);
    /// Stops the worker and waits for its thread (2 s, then a log line and no limit).
    virtual ~TQzWorkerThread();
    TQzWorkerThread(const TQzWorkerThread&) = delete;
    TQzWorkerThread& operator=(const TQzWorkerThread&) = delete;

    TQzThreadPool& Pool() const { return FPool; }
    /// True from the hand-over of an item to the end of its run.
    bool IsBusy() const { return FIsBusy.load(); }
    /// True once the pool has asked the worker to stop.
    bool IsStopped() const { return FIsStopped.load(); }
    /// The item being run (or handed over), null when idle.
    std::shared_ptr<TQzWorkItem> WorkItem() const;
    /// The worker's thread id (empty before it started).
    std::thread::id ThreadId() const;
    /// Asks the worker to stop: an item it is running finishes first.
    void Stop();

protected:
    /// The thread's body: runs the worker loop. A worker supplied through the pool's create hook may
    /// wrap per-thread set-up and tear-down (its own database connection) around it.
    virtual void Execute();
    /// The worker loop; see the class comment.
    void RunWorkLoop();

private:
    friend class TQzThreadPool;

    void Start();
    void ThreadMain();
    // The following run under the pool lock.
    void Perform(std::shared_ptr<TQzWorkItem> item);
    void StopLocked();
    // Waits for the thread to end; never called under the pool lock.
    void Join();

    TQzThreadPool& FPool;
    std::thread FThread;
    std::thread::id FThreadId;
    std::shared_ptr<TQzWorkItem> FWorkItem; // guarded by the pool lock
    std::atomic<bool> FIsBusy{false};
    std::atomic<bool> FIsStopped{false};
    std::atomic<bool> FEnded{false};
    std::condition_variable_any FWake; // waits on the pool lock
};

/// May supply the new worker (constructed with the pool); left empty, the pool makes a plain one.
using TQzCreateWorkerThreadEvent = std::function<void(TQzThreadPool& sender, std::unique_ptr<TQzWorkerThread>& thread)>;
/// An item was queued (in the queuing thread, before the pool lock is taken).
using TQzWorkItemEvent = std::function<void(TQzThreadPool& sender, TQzWorkItem& item)>;
/// A worker is about to run the item.
using TQzRunWorkItemEvent = std::function<void(TQzThreadPool& sender, TQzWorkItem& item, TQzWorkerThread& thread)>;
/// A worker ran the item; `terminated` tells whether the worker has been asked to stop.
using TQzFinishWorkItemEvent =
    std::function<void(TQzThreadPool& sender, TQzWorkItem& item, TQzWorkerThread& thread, bool terminated)>;
/// A worker is ending.
using TQzTerminateWorkerThreadEvent = std::function<void(TQzThreadPool& sender, const TQzWorkerThread& thread)>;

/// The worker pool.
class TQzThreadPool
{
public:
    TQzThreadPool();
    /// `Stop(true)`, waits up to 5 s for the workers, then joins them; items still queued are dropped
    /// (their tokens set).
    virtual ~TQzThreadPool();
    TQzThreadPool(const TQzThreadPool&) = delete;
    TQzThreadPool& operator=(const TQzThreadPool&) = delete;

    /// A name for log lines ("DbThreadPool").
    QString Name() const;
    void SetName(const QString& name);

    int MinRunningThreadCount() const;
    /// Accepts 1 to 64; other values are ignored.
    void SetMinRunningThreadCount(int value);
    int MaxThreadCount() const;
    /// Accepts 1 to 64; other values are ignored.
    void SetMaxThreadCount(int value);

    // The five hooks; each may be read and replaced while workers run.
    TQzCreateWorkerThreadEvent OnCreateWorkerThread() const;
    void SetOnCreateWorkerThread(TQzCreateWorkerThreadEvent fn);
    TQzWorkItemEvent OnQueueWorkItem() const;
    void SetOnQueueWorkItem(TQzWorkItemEvent fn);
    TQzRunWorkItemEvent OnRunWorkItem() const;
    void SetOnRunWorkItem(TQzRunWorkItemEvent fn);
    TQzFinishWorkItemEvent OnFinishWorkItem() const;
    void SetOnFinishWorkItem(TQzFinishWorkItemEvent fn);
    TQzTerminateWorkerThreadEvent OnTerminatingWorkerThread() const;
    void SetOnTerminatingWorkerThread(TQzTerminateWorkerThreadEvent fn);

    /// Hands the item to an idle worker, a new one (up to the maximum), or the pending queue. After
    /// `Stop` the item is not run: it is dropped at once and its token set.
    void QueueWorkItem(std::shared_ptr<TQzWorkItem> item, bool isCritical = false);
    /// Queues a method with its context object; answers the item.
    std::shared_ptr<TQzWorkItem> QueueWorkItem(void* context, TQzWorkItemExecuteProc proc, bool isCritical = false,
                                               bool createCancellationToken = false);
    /// Queues a procedure; answers the item.
    std::shared_ptr<TQzWorkItem> QueueAnonymousMethod(TQzThreadProc proc, bool isCritical = false,
                                                      bool createCancellationToken = false);
    /// Queues a procedure that receives the worker's context; answers the item.
    std::shared_ptr<TQzWorkItem> QueueAnonymousMethod(TQzWorkerProc proc, bool isCritical = false,
                                                      bool createCancellationToken = false);

    /// Stops the pool. Pending items are dropped, except, with `keepCriticalItems`, the critical
    /// ones: they stay queued in their order and the workers run them before they end. Items already
    /// running finish. Every worker is asked to stop; items queued afterwards are not run.
    void Stop(bool keepCriticalItems);
    /// Drops every pending item.
    void DeleteAllQueuedItems();
    /// Drops the pending items that are not critical; the others keep their order.
    void DeleteAllQueuedUnCriticalItems();

    /// Number of workers whose thread has not ended yet.
    int GetRunningThreadCount() const;
    /// Number of items waiting for a worker.
    int GetQueuedItemCount() const;
    /// True once `Stop` was called.
    bool IsStopped() const;

    /// Waits until no worker runs (checked every 20 ms, and at once when a worker ends) or `seconds`
    /// have passed; answers whether all have ended.
    bool WaitForThreadsToTerminate(int seconds);
    /// Waits until no item is queued or running, or `timeoutMs` has passed (negative: no limit); logs
    /// what it waited for and what is left on time-out. Answers whether the pool is idle. Shutdown
    /// calls this before `Stop` so that no queued write is lost. Not for an item of the same pool
    /// (its own worker is busy) nor inside a hook that runs under the pool lock.
    bool WaitUntilIdle(int timeoutMs);

protected:
    /// Creates a worker, appends it to the list and starts it. Runs under the pool lock.
    virtual TQzWorkerThread* CreateWorkerThread();
    /// Counts the new worker and fires the create hook, which may supply it. Runs under the pool lock.
    virtual std::unique_ptr<TQzWorkerThread> DoCreateWorkerThread();
    /// Fires the queue hook, in the caller's thread before the pool lock is taken.
    virtual void DoQueueWorkItem(TQzWorkItem& item);
    /// Fires the run hook, in the worker's thread.
    virtual void DoRunWorkItem(TQzWorkItem& item, TQzWorkerThread& thread);
    /// Fires the finish hook, in the worker's thread.
    virtual void DoFinishWorkItem(TQzWorkItem& item, TQzWorkerThread& thread, bool terminated);
    /// Fires the terminating hook, then uncounts the ending worker, in the worker's thread.
    virtual void DoTerminatingWorkerThread(TQzWorkerThread& thread);

private:
    friend class TQzWorkerThread;

    struct Hooks
    {
        TQzCreateWorkerThreadEvent create;
        TQzWorkItemEvent queue;
        TQzRunWorkItemEvent run;
        TQzFinishWorkItemEvent finish;
        TQzTerminateWorkerThreadEvent terminating;
    };
    template <typename Fn>
    Fn hook(Fn Hooks::*member) const;
    template <typename Fn>
    void setHook(Fn Hooks::*member, Fn fn);

    using ItemList = std::deque<std::shared_ptr<TQzWorkItem>>;
    // Under the pool lock: a worker that finished an item takes the oldest pending one.
    void takeNextLocked(TQzWorkerThread& worker);
    // Under the pool lock: moves the pending items that `drop` selects to the answer; the others
    // keep their order.
    ItemList extractPendingLocked(const std::function<bool(const TQzWorkItem&)>& drop);
    bool isIdleLocked() const;
    bool runsAfterStopLocked(const TQzWorkItem& item) const;
    QString logName() const;
    static void release(std::shared_ptr<TQzWorkItem>& item);

    mutable std::recursive_mutex FLock;
    std::condition_variable_any FStateChanged; // a worker went idle or ended
    QString FName;
    int FMinRunningThreadCount = 1;
    int FMaxThreadCount = 5;
    Hooks FHooks;
    std::vector<std::unique_ptr<TQzWorkerThread>> FWorkers; // in creation order
    TQzQueue<std::shared_ptr<TQzWorkItem>> FPending;        // pending items
    int FRunningCount = 0;
    bool FStopped = false;
    bool FKeepCritical = false;
    bool FRefusalLogged = false;
};
