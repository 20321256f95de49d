/*
 * Provides a settable event, a locked list of running threads and a thread base whose body runs as
 * overridable steps. `Start` launches `ThreadMain`, which runs `Execute` (list entry, body,
 * after-step) and then `DoTerminate` (list exit, callback). It ends by either deleting the object
 * or setting `FFinished` under `FStateLock`, which releases a timed `WaitFor`. Program-wide
 * shutdown goes through the shared list: `TerminateAll` raises each thread's flag, and each
 * `Remove` wakes `WaitUntilEmpty`.
 */
#include "foundation/QzThreadUtilsU.h"

#include "foundation/QzAppHooks.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <system_error>

// ---------------------------------------------------------------------------------------------------
// TQzSignal

void TQzSignal::Signal()
{
    // Notified under the lock: a waiter released by this signal may free it as soon as it returns.
    std::lock_guard<std::mutex> g(FLock);
    FSet = true;
    FCond.notify_all();
}

void TQzSignal::Reset()
{
    std::lock_guard<std::mutex> g(FLock);
    FSet = false;
}

bool TQzSignal::IsSignaled() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FSet;
}

bool TQzSignal::WaitFor(int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(FLock);
    if (timeoutMs < 0) {
        FCond.wait(lk, [this] { return FSet; });
        return true;
    }
    // The predicate is tested again at the time-out, so a signal that arrives just at the limit
    // still counts; 0 ms is a plain test.
    return FCond.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return FSet; });
}

// ---------------------------------------------------------------------------------------------------
// TQzBaseThreadList

void TQzBaseThreadList::Add(TQzBaseThread* thread)
{
    std::lock_guard<std::mutex> g(FLock);
    if (std::find(FItems.begin(), FItems.end(), thread) != FItems.end())
        throw EQzDuplicateThread(QStringLiteral("The thread is already in the list of running threads"));
    FItems.push_back(thread);
    FChanged.notify_all();
}

void TQzBaseThreadList::Remove(TQzBaseThread* thread)
{
    std::lock_guard<std::mutex> g(FLock);
    auto it = std::find(FItems.begin(), FItems.end(), thread);
    if (it != FItems.end())
        FItems.erase(it);
    FChanged.notify_all();
}

int TQzBaseThreadList::Count() const
{
    std::lock_guard<std::mutex> g(FLock);
    return int(FItems.size());
}

int TQzBaseThreadList::countIf(const std::function<bool(const TQzBaseThread&)>& match) const
{
    std::lock_guard<std::mutex> g(FLock);
    // `match` runs with the non-recursive list lock held, so it must not call back into the list.
    return int(std::count_if(FItems.begin(), FItems.end(), [&](const TQzBaseThread* t) { return match(*t); }));
}

void TQzBaseThreadList::TerminateAll()
{
    // Under the list's lock: a thread leaves the list (under the same lock) before it can be freed.
    std::lock_guard<std::mutex> g(FLock);
    // `Terminate` calls the `TerminatedSet` override while the list lock is held; an override that
    // uses the list would deadlock.
    for (TQzBaseThread* t : FItems)
        t->Terminate();
}

bool TQzBaseThreadList::WaitUntilEmpty(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock<std::mutex> lk(FLock);
    return FChanged.wait_until(lk, deadline, [this] { return FItems.empty(); });
}

// ---------------------------------------------------------------------------------------------------
// TQzBaseThread

TQzBaseThread::TQzBaseThread() = default;

TQzBaseThread::~TQzBaseThread()
{
    // Not joinable when never started, already joined, or started detached to free itself.
    // `Terminate` reaches only the base `TerminatedSet` here, because the derived part is already
    // destroyed. A thread cannot join itself, hence the detach.
    if (FThread.joinable()) {
        Terminate();
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

TQzBaseThreadList& TQzBaseThread::ThreadList()
{
    static TQzBaseThreadList list;
    return list;
}

int TQzBaseThread::GetThreadCount()
{
    return ThreadList().Count();
}

void TQzBaseThread::NotifyAllThreadsToTerminate(int milliseconds)
{
    ThreadList().TerminateAll();
    if (milliseconds <= 0)
        return;
    // Whole 50 ms steps until the counted time reaches the limit; the wait ends early once the last
    // thread has left the list.
    constexpr int kStepMs = 50;
    // Rounds up to whole steps: 120 ms gives (120 + 49) / 50 = 3 steps, so a limit of 150 ms.
    const int steps = (milliseconds + kStepMs - 1) / kStepMs;
    ThreadList().WaitUntilEmpty(std::chrono::steady_clock::now() + std::chrono::milliseconds(steps * kStepMs));
}

void TQzBaseThread::Start()
{
    if (FFreeOnTerminate) {
        // The thread may free this object before the std::thread could be stored in it.
        std::thread([this] { ThreadMain(); }).detach();
        return;
    }
    FThread = std::thread([this] { ThreadMain(); });
}

void TQzBaseThread::Terminate()
{
    // The flag goes first, so a body that `TerminatedSet` wakes already sees `Terminated()` as
    // true.
    FTerminated.store(true);
    TerminatedSet();
}

bool TQzBaseThread::Finished() const
{
    std::lock_guard<std::mutex> g(FStateLock);
    return FFinished;
}

bool TQzBaseThread::WaitFor(int timeoutMs)
{
    {
        // The lock must be released before the join below, since `ThreadMain` needs it to set
        // `FFinished`. With a negative time-out the join does all the waiting.
        std::unique_lock<std::mutex> lk(FStateLock);
        if (timeoutMs >= 0
            && !FStateChanged.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return FFinished; }))
            return false;
    }
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
    return true;
}

void TQzBaseThread::Execute()
{
    // Outside the try block: a duplicate entry skips the body and `DoHandleException`, and ends up
    // in the catch of `ThreadMain`.
    ThreadList().Add(this);
    try {
        DoExecute();
    } catch (const std::exception& e) {
        DoHandleException(e);
    }
    DoAfterExecute();
}

void TQzBaseThread::DoTerminate()
{
    ThreadList().Remove(this);
    if (FOnTerminate)
        FOnTerminate(*this);
}

void TQzBaseThread::ThreadMain()
{
    // An exception that leaves a std::thread function ends the process, so everything is caught.
    // The separate blocks let `DoTerminate` run even after `Execute` has failed.
    try {
        Execute();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("Thread body"), true);
    }
    try {
        DoTerminate();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("Thread end"), true);
    }
    // Whatever an override of DoTerminate did, the thread is no longer listed once it ends.
    ThreadList().Remove(this);
    // Nothing may touch a member after the delete, so a self-freeing thread never sets
    // `FFinished`.
    if (FFreeOnTerminate) {
        delete this;
        return;
    }
    std::lock_guard<std::mutex> g(FStateLock);
    FFinished = true;
    FStateChanged.notify_all();
}

// ---------------------------------------------------------------------------------------------------

namespace QzThreadUtilsU {

bool IsSignaledOrNil(const TQzSignal* signal)
{
    return signal == nullptr || signal->IsSignaled();
}

void RunOnThreads(int threads, const std::function<void()>& work)
{
    std::vector<std::thread> helpers;
    // Counts from 1 because the caller is one of the threads: 4 starts three helpers, 1 or less
    // starts none.
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: fewer do the work
        }
    }
    work();
    for (std::thread& h : helpers)
        h.join();
}

} // namespace QzThreadUtilsU
