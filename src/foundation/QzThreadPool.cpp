/*
 * Runs queued work items on worker threads whose number is adjusted between a minimum and a
 * maximum as items are queued. QueueWorkItem hands an item to an idle worker, starts a new worker
 * or leaves the item pending; a worker that finishes takes the next pending item itself. Queue,
 * worker list and worker state share the pool's one recursive lock, and FStateChanged wakes those
 * who wait for idleness or for workers to end. Stop refuses new items but does not wait;
 * WaitForThreadsToTerminate and the destructor do. An item's token is signalled once the pool has
 * finished with it, run or not.
 */
#include "foundation/QzThreadPool.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzThreadUtilsU.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace {

constexpr int kMinLimit = 1;
constexpr int kMaxLimit = 64;
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr auto kWorkerJoinGrace = std::chrono::milliseconds(2000);
constexpr int kDestroyWaitSeconds = 5;

using Lock = std::unique_lock<std::recursive_mutex>;

} // namespace

// ---------------------------------------------------------------------------------------------------
// TQzWorkerContext

bool TQzWorkerContext::IsStopped() const
{
    return FThread.IsStopped();
}

// False for an item made without a token. The token is also signalled when the pool is done with
// the item, so a signal means a cancel only while the item is still running.
bool TQzWorkerContext::IsCancelled() const
{
    return FItem.IsCancellationTokenSignaled();
}

const std::shared_ptr<TQzSignal>& TQzWorkerContext::CancellationToken() const
{
    return FItem.CancellationToken();
}

// ---------------------------------------------------------------------------------------------------
// Work items

TQzWorkItem::TQzWorkItem(bool isCritical, bool createCancellationToken)
    : FIsCritical(isCritical), FCancellationToken(createCancellationToken ? std::make_shared<TQzSignal>() : nullptr)
{}

TQzWorkItem::~TQzWorkItem()
{
    SignalCancellationToken();
}

bool TQzWorkItem::IsCancellationTokenSignaled() const
{
    return FCancellationToken && FCancellationToken->IsSignaled();
}

void TQzWorkItem::SignalCancellationToken()
{
    if (FCancellationToken)
        FCancellationToken->Signal();
}

TQzExecProcWorkItem::TQzExecProcWorkItem(void* context, TQzWorkItemExecuteProc proc, bool isCritical,
                                         bool createCancellationToken)
    : TQzWorkItem(isCritical, createCancellationToken), FContext(context), FProc(std::move(proc))
{}

void TQzExecProcWorkItem::Execute(TQzWorkerContext& context)
{
    if (FProc)
        FProc(FContext, context.Thread());
}

TQzAnonymousWorkItem::TQzAnonymousWorkItem(TQzWorkerProc proc, bool isCritical, bool createCancellationToken)
    : TQzWorkItem(isCritical, createCancellationToken), FProc(std::move(proc))
{}

TQzAnonymousWorkItem::TQzAnonymousWorkItem(TQzThreadProc proc, bool isCritical, bool createCancellationToken)
    : TQzWorkItem(isCritical, createCancellationToken)
{
    // Tested before wrapping: the lambda around an empty procedure would itself not be empty, so
    // Execute would go on to call it.
    if (proc)
        FProc = [p = std::move(proc)](TQzWorkerContext&) { p(); };
}

void TQzAnonymousWorkItem::Execute(TQzWorkerContext& context)
{
    if (FProc)
        FProc(context);
}

// ---------------------------------------------------------------------------------------------------
// TQzWorkerThread

TQzWorkerThread::TQzWorkerThread(TQzThreadPool& pool) : FPool(pool) {}

TQzWorkerThread::~TQzWorkerThread()
{
    Join();
}

std::shared_ptr<TQzWorkItem> TQzWorkerThread::WorkItem() const
{
    Lock lk(FPool.FLock);
    return FWorkItem;
}

std::thread::id TQzWorkerThread::ThreadId() const
{
    Lock lk(FPool.FLock);
    return FThreadId;
}

void TQzWorkerThread::Stop()
{
    Lock lk(FPool.FLock);
    StopLocked();
}

// The caller must hold the pool lock. The loop tests the flag under the same lock, so the request
// cannot slip in between its test and its wait.
void TQzWorkerThread::StopLocked()
{
    FIsStopped.store(true);
    FWake.notify_all();
}

// Called with the pool lock held. The new thread first asks for the pool's name, which needs that
// lock, so it cannot go on until both fields are set and an item it was started for has been
// handed over.
void TQzWorkerThread::Start()
{
    FThread = std::thread([this] { ThreadMain(); });
    FThreadId = FThread.get_id();
}

// Needs the pool lock and a worker without an item. Busy is set here, not when the thread wakes,
// so no other queuer picks this worker in between.
void TQzWorkerThread::Perform(std::shared_ptr<TQzWorkItem> item)
{
    FWorkItem = std::move(item);
    FIsBusy.store(true);
    FWake.notify_all();
}

// Asks the worker to stop and waits until its thread is gone; a second call, or one for a thread
// that never started, returns at once. The caller must not hold the pool lock: it is recursive,
// the wait gives back one level, and the worker could then not end.
void TQzWorkerThread::Join()
{
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        // A worker cannot wait for itself; its thread ends on its own.
        FThread.detach();
        return;
    }
    {
        // The wait releases the lock for the ending worker. Its limit decides about the warning
        // alone; the join below has none.
        Lock lk(FPool.FLock);
        StopLocked();
        if (!FPool.FStateChanged.wait_for(lk, kWorkerJoinGrace, [this] { return FEnded.load(); }))
            qWarning().noquote() << FPool.logName() << "worker still running an item after 2 s; waiting for it to end";
    }
    FThread.join();
}

// Runs the loop, then the ending hook even when the loop threw. FEnded is set last, so a joiner
// that sees it knows the hook is done; FRunningCount has already fallen in
// DoTerminatingWorkerThread.
void TQzWorkerThread::ThreadMain()
{
    // Named after its pool (the system keeps 15 bytes), so that a log line or a debugger tells the
    // workers of one pool from the others'.
    if (const QString name = FPool.Name(); !name.isEmpty())
        pthread_setname_np(pthread_self(), name.toUtf8().left(15).constData());
    try {
        Execute();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), FPool.logName() + QStringLiteral(" worker loop"), true);
    }
    try {
        FPool.DoTerminatingWorkerThread(*this);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), FPool.logName() + QStringLiteral(" worker end"), true);
    }
    Lock lk(FPool.FLock);
    FEnded.store(true);
    FPool.FStateChanged.notify_all();
}

void TQzWorkerThread::Execute()
{
    RunWorkLoop();
}

void TQzWorkerThread::RunWorkLoop()
{
    for (;;) {
        std::shared_ptr<TQzWorkItem> item;
        bool run = false;
        {
            Lock lk(FPool.FLock);
            // An item or a stop ends the wait. The item is looked at first, so one handed over
            // before a stop still gets its token signalled, even if it is not run.
            FWake.wait(lk, [this] { return FWorkItem || FIsStopped.load(); });
            if (!FWorkItem)
                break; // asked to stop with nothing left to run
            item = FWorkItem;
            // A stop request wins over an item that was handed over but not yet started, unless the
            // pool keeps critical items and this is one.
            run = !FIsStopped.load() || FPool.runsAfterStopLocked(*item);
        }

        if (run) {
            TQzWorkerContext context(*this, *item);
            // A throwing run hook skips the item, and a throwing item skips the finish hook; the
            // exception is reported and the worker carries on with its loop.
            try {
                FPool.DoRunWorkItem(*item, *this);
                item->Execute(context);
                FPool.DoFinishWorkItem(*item, *this, FIsStopped.load());
            } catch (...) {
                QzAppHooks::ReportException(std::current_exception(), FPool.logName() + QStringLiteral(" work item"),
                                            true);
            }
        }
        // The pool is done with the item: release whoever waits on its token.
        item->SignalCancellationToken();

        {
            // Clearing the item and taking the next pending one happen in one step under the pool
            // lock, so a queuer never sees this worker idle while an item is still pending.
            Lock lk(FPool.FLock);
            FWorkItem.reset();
            FIsBusy.store(false);
            FPool.takeNextLocked(*this);
            FPool.FStateChanged.notify_all();
        }
        // `item` (and what its procedure captured) is freed here, outside the pool lock.
    }
}

// ---------------------------------------------------------------------------------------------------
// TQzThreadPool

TQzThreadPool::TQzThreadPool() = default;

// Critical items get up to five seconds to be worked off. What is then still pending is taken out
// unrun, so a worker ending its present item finds nothing more. The joins have no time limit and
// happen outside the lock, which the workers need in order to end.
TQzThreadPool::~TQzThreadPool()
{
    Stop(true);
    WaitForThreadsToTerminate(kDestroyWaitSeconds);
    std::vector<std::unique_ptr<TQzWorkerThread>> workers;
    ItemList pending;
    {
        Lock lk(FLock);
        workers.swap(FWorkers);
        pending = extractPendingLocked([](const TQzWorkItem&) { return true; });
    }
    for (auto& w : workers)
        w->Join(); // before any derived part of the worker is destroyed
    workers.clear();
    for (auto& item : pending)
        release(item);
}

QString TQzThreadPool::Name() const
{
    Lock lk(FLock);
    return FName;
}

void TQzThreadPool::SetName(const QString& name)
{
    Lock lk(FLock);
    FName = name;
}

QString TQzThreadPool::logName() const
{
    const QString name = Name();
    return name.isEmpty() ? QStringLiteral("Thread pool:") : name + QLatin1Char(':');
}

int TQzThreadPool::MinRunningThreadCount() const
{
    Lock lk(FLock);
    return FMinRunningThreadCount;
}

void TQzThreadPool::SetMinRunningThreadCount(int value)
{
    if (value < kMinLimit || value > kMaxLimit)
        return;
    Lock lk(FLock);
    FMinRunningThreadCount = value;
}

int TQzThreadPool::MaxThreadCount() const
{
    Lock lk(FLock);
    return FMaxThreadCount;
}

void TQzThreadPool::SetMaxThreadCount(int value)
{
    if (value < kMinLimit || value > kMaxLimit)
        return;
    Lock lk(FLock);
    FMaxThreadCount = value;
}

// Returns a copy, so the hook can be called without the lock and stays whole even if it is
// replaced during the call.
template <typename Fn>
Fn TQzThreadPool::hook(Fn Hooks::*member) const
{
    Lock lk(FLock);
    return FHooks.*member;
}

template <typename Fn>
void TQzThreadPool::setHook(Fn Hooks::*member, Fn fn)
{
    Lock lk(FLock);
    FHooks.*member = std::move(fn);
}

TQzCreateWorkerThreadEvent TQzThreadPool::OnCreateWorkerThread() const
{
    return hook(&Hooks::create);
}
void TQzThreadPool::SetOnCreateWorkerThread(TQzCreateWorkerThreadEvent fn)
{
    setHook(&Hooks::create, std::move(fn));
}
TQzWorkItemEvent TQzThreadPool::OnQueueWorkItem() const
{
    return hook(&Hooks::queue);
}
void TQzThreadPool::SetOnQueueWorkItem(TQzWorkItemEvent fn)
{
    setHook(&Hooks::queue, std::move(fn));
}
TQzRunWorkItemEvent TQzThreadPool::OnRunWorkItem() const
{
    return hook(&Hooks::run);
}
void TQzThreadPool::SetOnRunWorkItem(TQzRunWorkItemEvent fn)
{
    setHook(&Hooks::run, std::move(fn));
}
TQzFinishWorkItemEvent TQzThreadPool::OnFinishWorkItem() const
{
    return hook(&Hooks::finish);
}
void TQzThreadPool::SetOnFinishWorkItem(TQzFinishWorkItemEvent fn)
{
    setHook(&Hooks::finish, std::move(fn));
}
TQzTerminateWorkerThreadEvent TQzThreadPool::OnTerminatingWorkerThread() const
{
    return hook(&Hooks::terminating);
}
void TQzThreadPool::SetOnTerminatingWorkerThread(TQzTerminateWorkerThreadEvent fn)
{
    setHook(&Hooks::terminating, std::move(fn));
}

// Signals explicitly, since others may still hold the item and its destructor may not run now.
// Callers do this outside the lock because freeing the item also destroys what its procedure
// captured.
void TQzThreadPool::release(std::shared_ptr<TQzWorkItem>& item)
{
    if (!item)
        return;
    item->SignalCancellationToken();
    item.reset();
}

// The isCritical given here replaces the item's own. The queue hook runs first, on the caller's
// thread, so it also sees items that a stopped pool then refuses.
void TQzThreadPool::QueueWorkItem(std::shared_ptr<TQzWorkItem> item, bool isCritical)
{
    if (!item)
        return;
    item->SetIsCritical(isCritical);
    DoQueueWorkItem(*item);

    std::vector<std::unique_ptr<TQzWorkerThread>> surplus;
    {
        Lock lk(FLock);
        // A refused item still has its token signalled, so a caller waiting on it does not hang.
        // The lock is dropped before logging and releasing.
        if (FStopped) {
            const bool first = !FRefusalLogged;
            FRefusalLogged = true;
            lk.unlock();
            if (first)
                qDebug().noquote() << logName() << "stopped; work items queued from now on are not run";
            release(item);
            return;
        }
        TQzWorkerThread* worker = nullptr;
        for (auto& w : FWorkers)
            if (!w->IsBusy() && !w->IsStopped()) {
                worker = w.get();
                break;
            }
        if (!worker && int(FWorkers.size()) < FMaxThreadCount)
            worker = CreateWorkerThread();
        if (worker)
            worker->Perform(std::move(item));
        else
            FPending.Push(std::move(item));

        while (int(FWorkers.size()) < FMinRunningThreadCount)
            CreateWorkerThread();

        // Surplus idle workers are taken out of the list here but stopped and joined only after the
        // lock is released: an ending worker needs the lock to uncount itself.
        for (int i = int(FWorkers.size()) - 1; i >= FMinRunningThreadCount; --i) {
            // With a minimum of 2 and five workers, those at 0, 2 and 4 idle, the new item goes to
            // 0. The loop visits 4, 3 and 2, takes out 4 and 2 and keeps 3, which is busy. Going
            // downwards, an erase does not shift the indexes still to visit.
            if (FWorkers[i]->IsBusy())
                continue;
            FWorkers[i]->StopLocked();
            surplus.push_back(std::move(FWorkers[i]));
            FWorkers.erase(FWorkers.begin() + i);
        }
    }
    // The caller waits here for the ending hooks of the surplus workers. A worker that queues from
    // inside its own item is busy, so it is not among them.
    for (auto& w : surplus)
        w->Join();
}

std::shared_ptr<TQzWorkItem> TQzThreadPool::QueueWorkItem(void* context, TQzWorkItemExecuteProc proc, bool isCritical,
                                                          bool createCancellationToken)
{
    auto item = std::make_shared<TQzExecProcWorkItem>(context, std::move(proc), isCritical, createCancellationToken);
    QueueWorkItem(item, isCritical);
    return item;
}

std::shared_ptr<TQzWorkItem> TQzThreadPool::QueueAnonymousMethod(TQzThreadProc proc, bool isCritical,
                                                                 bool createCancellationToken)
{
    auto item = std::make_shared<TQzAnonymousWorkItem>(std::move(proc), isCritical, createCancellationToken);
    QueueWorkItem(item, isCritical);
    return item;
}

std::shared_ptr<TQzWorkItem> TQzThreadPool::QueueAnonymousMethod(TQzWorkerProc proc, bool isCritical,
                                                                 bool createCancellationToken)
{
    auto item = std::make_shared<TQzAnonymousWorkItem>(std::move(proc), isCritical, createCancellationToken);
    QueueWorkItem(item, isCritical);
    return item;
}

// FRunningCount goes up in DoCreateWorkerThread, before there is a thread, and comes down once:
// here on a failure, or in DoTerminatingWorkerThread when the thread ends. The first call stands
// outside the try because it takes back its own count when the create hook throws.
TQzWorkerThread* TQzThreadPool::CreateWorkerThread()
{
    Lock lk(FLock);
    std::unique_ptr<TQzWorkerThread> worker = DoCreateWorkerThread();
    try {
        if (!worker)
            worker = std::make_unique<TQzWorkerThread>(*this);
        else if (&worker->Pool() != this)
            throw EAppBaseException(QStringLiteral("A supplied worker thread must belong to the pool that runs it"));
        TQzWorkerThread* raw = worker.get();
        FWorkers.push_back(std::move(worker));
        try {
            raw->Start();
        } catch (...) {
            FWorkers.pop_back();
            throw;
        }
        return raw;
    } catch (...) {
        --FRunningCount;
        throw;
    }
}

// Calls the create hook under the pool lock, unlike the other hooks, so that hook must not wait
// for anything a worker does under the lock.
std::unique_ptr<TQzWorkerThread> TQzThreadPool::DoCreateWorkerThread()
{
    Lock lk(FLock);
    ++FRunningCount;
    std::unique_ptr<TQzWorkerThread> worker;
    if (FHooks.create) {
        try {
            FHooks.create(*this, worker);
        } catch (...) {
            --FRunningCount;
            throw;
        }
    }
    return worker;
}

void TQzThreadPool::DoQueueWorkItem(TQzWorkItem& item)
{
    if (auto fn = hook(&Hooks::queue))
        fn(*this, item);
}

void TQzThreadPool::DoRunWorkItem(TQzWorkItem& item, TQzWorkerThread& thread)
{
    if (auto fn = hook(&Hooks::run))
        fn(*this, item, thread);
}

void TQzThreadPool::DoFinishWorkItem(TQzWorkItem& item, TQzWorkerThread& thread, bool terminated)
{
    if (auto fn = hook(&Hooks::finish))
        fn(*this, item, thread, terminated);
}

void TQzThreadPool::DoTerminatingWorkerThread(TQzWorkerThread& thread)
{
    // The hook runs before the worker is uncounted: it is where a worker closes what it opened for
    // itself (its database connection), and whoever waits for the workers to end must not go on
    // while that is still happening.
    try {
        if (auto fn = hook(&Hooks::terminating))
            fn(*this, thread);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), logName() + QStringLiteral(" worker end"), true);
    }
    Lock lk(FLock);
    --FRunningCount;
    FStateChanged.notify_all();
}

bool TQzThreadPool::runsAfterStopLocked(const TQzWorkItem& item) const
{
    return FKeepCritical && item.IsCritical();
}

void TQzThreadPool::takeNextLocked(TQzWorkerThread& worker)
{
    if (FPending.IsEmpty())
        return;
    // A stopped worker only keeps going for the critical items a stop asked to keep.
    if (worker.IsStopped() && !runsAfterStopLocked(*FPending.Peek()))
        return;
    worker.Perform(FPending.Pop());
}

// Splits the queue in two and keeps the order of both. Take C, B, A with A the oldest and B to be
// dropped: the walk goes A, B, C and pushes to the front, leaving C, A queued and B for the caller
// to release after unlocking. The notification is for WaitUntilIdle, as an emptied queue may make
// the pool idle.
TQzThreadPool::ItemList TQzThreadPool::extractPendingLocked(const std::function<bool(const TQzWorkItem&)>& drop)
{
    ItemList dropped;
    ItemList kept;
    // The queue's internal list holds the oldest entry last.
    auto& items = FPending.GetInternalItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        (drop(**it) ? dropped : kept).push_front(std::move(*it));
    items.swap(kept);
    FStateChanged.notify_all();
    return dropped;
}

// Returns without waiting for the workers. With keepCriticalItems the critical items stay and are
// still run: given two idle workers and three such items, two are handed over here and the third
// is taken by the next worker to finish.
void TQzThreadPool::Stop(bool keepCriticalItems)
{
    ItemList dropped;
    {
        Lock lk(FLock);
        FStopped = true;
        FKeepCritical = keepCriticalItems;
        dropped = extractPendingLocked(
            [keepCriticalItems](const TQzWorkItem& item) { return !(keepCriticalItems && item.IsCritical()); });
        // Kept items go to idle workers now; busy ones take the rest when they finish.
        for (auto& w : FWorkers)
            if (!FPending.IsEmpty() && !w->IsBusy() && !w->IsStopped())
                w->Perform(FPending.Pop());
        // Comes after the hand-over, which passes over stopped workers.
        for (auto& w : FWorkers)
            w->StopLocked();
    }
    if (!dropped.empty())
        qDebug().noquote() << logName() << "stopped;" << dropped.size() << "queued items dropped";
    for (auto& item : dropped)
        release(item);
}

void TQzThreadPool::DeleteAllQueuedItems()
{
    ItemList dropped;
    {
        Lock lk(FLock);
        dropped = extractPendingLocked([](const TQzWorkItem&) { return true; });
    }
    for (auto& item : dropped)
        release(item);
}

void TQzThreadPool::DeleteAllQueuedUnCriticalItems()
{
    ItemList dropped;
    {
        Lock lk(FLock);
        dropped = extractPendingLocked([](const TQzWorkItem& item) { return !item.IsCritical(); });
    }
    for (auto& item : dropped)
        release(item);
}

int TQzThreadPool::GetRunningThreadCount() const
{
    Lock lk(FLock);
    return FRunningCount;
}

int TQzThreadPool::GetQueuedItemCount() const
{
    Lock lk(FLock);
    return FPending.Count();
}

bool TQzThreadPool::IsStopped() const
{
    Lock lk(FLock);
    return FStopped;
}

// Asks no worker to stop, so without an earlier Stop idle workers keep the count above 0 and the
// answer is false. A negative time counts as 0, which tests once. True means the ending hooks are
// done, though a thread may still be on its last steps.
bool TQzThreadPool::WaitForThreadsToTerminate(int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0));
    Lock lk(FLock);
    while (FRunningCount > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        FStateChanged.wait_for(lk, std::min<std::chrono::steady_clock::duration>(kPollStep, deadline - now));
    }
    return true;
}

bool TQzThreadPool::isIdleLocked() const
{
    if (!FPending.IsEmpty())
        return false;
    for (const auto& w : FWorkers)
        if (w->IsBusy())
            return false;
    return true;
}

// A negative time waits without limit and 0 looks without waiting. Items queued meanwhile count
// too. It must not be called with a negative time from an item of the same pool: that item's
// worker stays busy while it waits, so the pool cannot become idle.
bool TQzThreadPool::WaitUntilIdle(int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    Lock lk(FLock);
    if (isIdleLocked())
        return true;
    const int queued = FPending.Count();
    bool idle;
    if (timeoutMs < 0) {
        FStateChanged.wait(lk, [this] { return isIdleLocked(); });
        idle = true;
    } else {
        idle = FStateChanged.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return isIdleLocked(); });
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (idle) {
        qInfo().noquote() << logName() << "drained" << queued << "queued items in" << waited << "ms";
    } else {
        int busy = 0;
        for (const auto& w : FWorkers)
            busy += w->IsBusy() ? 1 : 0;
        qWarning().noquote() << logName() << "not idle after" << waited << "ms:" << FPending.Count()
                             << "items still queued," << busy << "running";
    }
    return idle;
}
