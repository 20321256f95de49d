/*
 * Checks a thread pool's behaviour: limits, queue order, parallelism, exceptions, stopping,
 * deletion, tokens, hooks, trimming and destruction. The usual pattern is an item that blocks a
 * worker on a gate while the test fills the queue; with a maximum of one worker, what is queued
 * and what is running is then known exactly. Items write to shared logs or plain variables that
 * the test reads after a drain or a signal. What the items use is as a rule declared before the
 * pool, because the pool's destructor joins the workers and must run first.
 */
#include "foundation/QzThreadPool.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "TestHost.h"
#include "foundation/QzThreadUtilsU.h"
#include "ThreadTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using QuireTest::CountLatch;

namespace {

constexpr int kLongWaitMs = 10000;

/// A list that items of several threads append to.
template <typename T>
class SharedLog
{
public:
    void Add(T value)
    {
        std::lock_guard<std::mutex> g(FLock);
        FItems.push_back(std::move(value));
    }
    // Returns a copy, so the caller can walk it without the lock while items still append.
    std::vector<T> Items() const
    {
        std::lock_guard<std::mutex> g(FLock);
        return FItems;
    }

private:
    mutable std::mutex FLock;
    std::vector<T> FItems;
};

class QzThreadPoolTest : public ::testing::Test
{
protected:
    /// Sends what reaches the crash reporter to `fn` until the test ends.
    void OnReport(std::function<void(std::exception_ptr, const QString&, bool)> fn)
    {
        auto host = std::make_shared<QuireTest::TTestHost<>>();
        host->OnReport = std::move(fn);
        FHost = std::make_unique<QzAppHost::TScopedHost>(host);
    }
    void TearDown() override { FHost.reset(); }

private:
    std::unique_ptr<QzAppHost::TScopedHost> FHost;
};

} // namespace

TEST_F(QzThreadPoolTest, LimitsAcceptOneTo64AndIgnoreTheRest)
{
    TQzThreadPool pool;
    EXPECT_EQ(pool.MinRunningThreadCount(), 1);
    EXPECT_EQ(pool.MaxThreadCount(), 5);

    struct Case
    {
        int value;
        int expected;
    };
    // Each row writes after the previous one, so an ignored value leaves the last accepted one.
    const Case maxCases[] = {{0, 5}, {65, 5}, {-1, 5}, {64, 64}, {1, 1}, {4, 4}, {100, 4}};
    for (const auto& c : maxCases) {
        pool.SetMaxThreadCount(c.value);
        EXPECT_EQ(pool.MaxThreadCount(), c.expected) << "max " << c.value;
    }
    // The maximum is 4 here and a minimum of 64 is still accepted, so the minimum is not clamped
    // to the maximum.
    const Case minCases[] = {{4, 4}, {1, 1}, {0, 1}, {65, 1}, {64, 64}, {2, 2}};
    for (const auto& c : minCases) {
        pool.SetMinRunningThreadCount(c.value);
        EXPECT_EQ(pool.MinRunningThreadCount(), c.expected) << "min " << c.value;
    }
    EXPECT_EQ(pool.GetRunningThreadCount(), 0) << "a pool starts without workers";
}

TEST_F(QzThreadPoolTest, OneWorkerRunsItemsInQueueOrder)
{
    TQzSignal gate;
    SharedLog<std::pair<int, std::thread::id>> log;
    TQzThreadPool pool; // declared last: its workers end before what the items use goes
    pool.SetMaxThreadCount(1);

    // Holds the only worker. It no longer counts as queued once it runs, so the 50 items behind it
    // give a count of 50 and not 51.
    pool.QueueAnonymousMethod([&] { gate.WaitFor(kLongWaitMs); });
    for (int i = 0; i < 50; ++i)
        pool.QueueAnonymousMethod([&log, i] { log.Add({i, std::this_thread::get_id()}); });
    EXPECT_EQ(pool.GetQueuedItemCount(), 50);

    gate.Signal();
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    const auto items = log.Items();
    ASSERT_EQ(items.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(items[i].first, i);
        EXPECT_EQ(items[i].second, items[0].second) << "one worker runs them all";
    }
    EXPECT_EQ(pool.GetRunningThreadCount(), 1);
}

TEST_F(QzThreadPoolTest, FourItemsRunInParallelAndAFifthWaitsForTheFirstToFinish)
{
    CountLatch started(4);
    TQzSignal release[4];
    // No lock is needed: each item writes its own slot before it sets the latch or signal that the
    // test waits for ahead of the read.
    std::thread::id ranOn[5];
    TQzSignal fifthDone;
    TQzThreadPool pool;
    pool.SetMaxThreadCount(4);

    for (int i = 0; i < 4; ++i)
        pool.QueueAnonymousMethod([&, i] {
            ranOn[i] = std::this_thread::get_id();
            started.CountDown();
            release[i].WaitFor(kLongWaitMs);
        });
    ASSERT_TRUE(started.WaitFor()) << "the four items run at the same time";
    EXPECT_EQ(pool.GetRunningThreadCount(), 4);

    pool.QueueAnonymousMethod([&] {
        ranOn[4] = std::this_thread::get_id();
        fifthDone.Signal();
    });
    EXPECT_EQ(pool.GetQueuedItemCount(), 1) << "no fifth worker beyond the maximum";
    EXPECT_FALSE(fifthDone.IsSignaled());

    // Only the first worker is let go; the other three still block, so the fifth item can land
    // nowhere else.
    release[0].Signal();
    ASSERT_TRUE(fifthDone.WaitFor(kLongWaitMs));
    EXPECT_EQ(ranOn[4], ranOn[0]) << "the worker that finished first takes the waiting item";

    for (auto& r : release)
        r.Signal();
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    // Idle workers above the minimum of 1 stay for now; they are trimmed when the next item is
    // queued, as SurplusIdleWorkersAreRemovedWithoutDeadlock shows.
    EXPECT_EQ(pool.GetRunningThreadCount(), 4);
}

TEST_F(QzThreadPoolTest, ThrowingItemIsReportedAndTheNextItemRunsOnTheSameWorker)
{
    SharedLog<QString> reports;
    std::atomic<int> continuable{0};
    OnReport([&](std::exception_ptr e, const QString&, bool canContinue) {
        reports.Add(QzAppHooks::DescribeException(e));
        continuable += canContinue ? 1 : 0;
    });

    std::atomic<int> finished{0};
    std::thread::id first, second, third;
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.SetOnFinishWorkItem([&](TQzThreadPool&, TQzWorkItem&, TQzWorkerThread&, bool) { ++finished; });

    pool.QueueAnonymousMethod([&] {
        first = std::this_thread::get_id();
        throw EAppBaseException(QStringLiteral("boom"));
    });
    pool.QueueAnonymousMethod([&] {
        second = std::this_thread::get_id();
        throw 42; // not a std::exception
    });
    pool.QueueAnonymousMethod([&] { third = std::this_thread::get_id(); });
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));

    const auto texts = reports.Items();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("boom"))) << texts[0].toStdString();
    EXPECT_EQ(continuable.load(), 2);
    EXPECT_EQ(finished.load(), 1) << "the finish hook is skipped after an exception";
    // Comparing the three ids shows that neither exception cost the pool its worker.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

// A stop drops the pending items (all, or only the uncritical ones); kept critical items run, in
// their order, before the workers end; later items are not run.
TEST_F(QzThreadPoolTest, StopDropsOrKeepsCriticalItems)
{
    for (const bool keepCritical : {true, false}) {
        SCOPED_TRACE(keepCritical ? "Stop(true)" : "Stop(false)");
        TQzSignal gate;
        CountLatch running(1);
        SharedLog<std::string> ran;
        std::atomic<int> stoppedSeen{0};
        TQzThreadPool pool;
        pool.SetMaxThreadCount(1);

        pool.QueueAnonymousMethod([&] {
            running.CountDown();
            gate.WaitFor(kLongWaitMs);
            ran.Add("A");
        });
        // Once A runs it has left the queue, so the four items queued next are exactly what Stop
        // finds there.
        ASSERT_TRUE(running.WaitFor());
        auto queue = [&](const std::string& name, bool critical) {
            return pool.QueueAnonymousMethod(
                [&ran, &stoppedSeen, name](TQzWorkerContext& ctx) {
                    // IsStopped() is read while the item runs. C1 and C2 can run only after the
                    // gate opens, which is after Stop, so both count: 2 with Stop(true), 0 with
                    // Stop(false).
                    stoppedSeen += ctx.IsStopped() ? 1 : 0;
                    ran.Add(name);
                },
                critical, true);
        };
        auto u1 = queue("U1", false);
        auto c1 = queue("C1", true);
        auto u2 = queue("U2", false);
        auto c2 = queue("C2", true);
        ASSERT_EQ(pool.GetQueuedItemCount(), 4);

        pool.Stop(keepCritical);
        EXPECT_TRUE(pool.IsStopped());
        // Stop(true) drops U1 and U2 and leaves 2 of the 4; Stop(false) drops them all. A is
        // running and is not touched.
        EXPECT_EQ(pool.GetQueuedItemCount(), keepCritical ? 2 : 0);
        EXPECT_TRUE(u1->CancellationToken()->IsSignaled()) << "a dropped item is released at once";
        EXPECT_TRUE(u2->CancellationToken()->IsSignaled());
        EXPECT_EQ(c1->CancellationToken()->IsSignaled(), !keepCritical);

        auto late = queue("late", true);
        EXPECT_TRUE(late->CancellationToken()->IsSignaled()) << "an item queued after Stop is refused";

        gate.Signal();
        ASSERT_TRUE(pool.WaitForThreadsToTerminate(10));
        EXPECT_EQ(pool.GetRunningThreadCount(), 0);
        const std::vector<std::string> expected =
            keepCritical ? std::vector<std::string>{"A", "C1", "C2"} : std::vector<std::string>{"A"};
        EXPECT_EQ(ran.Items(), expected);
        EXPECT_EQ(stoppedSeen.load(), keepCritical ? 2 : 0) << "kept items see that the pool stops";
        // Set in both rounds: by the drop after Stop(false), and once the item has run after
        // Stop(true).
        EXPECT_TRUE(c2->CancellationToken()->IsSignaled());
    }
}

TEST_F(QzThreadPoolTest, DeleteQueuedItems)
{
    TQzSignal gate;
    CountLatch running(1);
    CountLatch runningAgain(1);
    SharedLog<std::string> ran;
    TQzThreadPool pool;
    pool.SetMaxThreadCount(1);
    pool.QueueAnonymousMethod([&] {
        running.CountDown();
        gate.WaitFor(kLongWaitMs);
    });
    ASSERT_TRUE(running.WaitFor());
    // Each lambda copies its name, because the items run after the loop, when the pairs are gone.
    for (const auto& [name, critical] : std::vector<std::pair<std::string, bool>>{
             {"u1", false}, {"c1", true}, {"u2", false}, {"c2", true}, {"c3", true}})
        pool.QueueAnonymousMethod([&ran, name = name] { ran.Add(name); }, critical);

    // Removes u1 and u2 from the five; c1, c2 and c3 keep their order.
    pool.DeleteAllQueuedUnCriticalItems();
    EXPECT_EQ(pool.GetQueuedItemCount(), 3);
    gate.Signal();
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    EXPECT_EQ(ran.Items(), (std::vector<std::string>{"c1", "c2", "c3"}));

    // The gate stays set after the first round. Without this reset the next blocker would pass
    // straight through and x could run before it is deleted.
    gate.Reset();
    pool.QueueAnonymousMethod([&] {
        runningAgain.CountDown();
        gate.WaitFor(kLongWaitMs);
    });
    ASSERT_TRUE(runningAgain.WaitFor());
    // Critical, yet DeleteAllQueuedItems ignores the flag, so x must never reach the log.
    pool.QueueAnonymousMethod([&ran] { ran.Add("x"); }, true);
    pool.DeleteAllQueuedItems();
    EXPECT_EQ(pool.GetQueuedItemCount(), 0);
    gate.Signal();
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    EXPECT_EQ(ran.Items().size(), 3u);
}

TEST_F(QzThreadPoolTest, WaitsWithZeroOrShortLimitsReturnAtOnce)
{
    TQzSignal gate;
    CountLatch running(1);
    TQzThreadPool pool;
    pool.QueueAnonymousMethod([&] {
        running.CountDown();
        gate.WaitFor(kLongWaitMs);
    });
    ASSERT_TRUE(running.WaitFor());
    // A limit of 0 only asks for the current state. The queue is empty here, but a running item is
    // enough to keep the pool from being idle, so both answers are false.
    EXPECT_FALSE(pool.WaitForThreadsToTerminate(0));
    EXPECT_FALSE(pool.WaitUntilIdle(0));
    EXPECT_FALSE(pool.WaitUntilIdle(30)) << "a drain with a limit gives up";
    gate.Signal();
    EXPECT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    pool.Stop(false);
    EXPECT_TRUE(pool.WaitForThreadsToTerminate(10));
}

TEST_F(QzThreadPoolTest, CancellationTokens)
{
    std::shared_ptr<TQzSignal> token;
    {
        // The last argument asks for a token; noToken below leaves it out and has none. The item
        // is never queued, so its destructor alone sets the token.
        TQzAnonymousWorkItem item(TQzThreadProc([] {}), false, true);
        token = item.CancellationToken();
        ASSERT_TRUE(token);
        EXPECT_FALSE(item.IsCancellationTokenSignaled());
    }
    EXPECT_TRUE(token->IsSignaled()) << "destroying an item sets its token";

    TQzAnonymousWorkItem noToken(TQzThreadProc([] {}));
    EXPECT_FALSE(noToken.CancellationToken());
    EXPECT_FALSE(noToken.IsCancellationTokenSignaled());
    noToken.SignalCancellationToken(); // harmless without a token

    // A running item sees its own token being set; the pool sets it again when it lets go.
    CountLatch running(1);
    TQzSignal sawCancel;
    TQzThreadPool pool;
    auto item = pool.QueueAnonymousMethod(
        [&](WorkerContext& ctx) {
            running.CountDown();
            // The context and the returned item share one token, so setting it from the test wakes
            // this wait. Cancelling is cooperative: the item runs on until it looks.
            if (ctx.CancellationToken()->WaitFor(kLongWaitMs) && ctx.IsCancelled())
                sawCancel.Signal();
        },
        false, true);
    ASSERT_TRUE(running.WaitFor());
    item->SignalCancellationToken();
    EXPECT_TRUE(sawCancel.WaitFor(kLongWaitMs));
}

TEST_F(QzThreadPoolTest, WorkProcedureForms)
{
    SharedLog<std::string> log;
    std::string contextObject = "ctx";
    TQzWorkerThread* seenWorker = nullptr;
    TQzThreadPool pool;

    pool.QueueAnonymousMethod([&] { log.Add("plain"); });
    // Queued without a token and with the pool running, so both conditions are false and the item
    // logs "context".
    pool.QueueAnonymousMethod(
        [&](WorkerContext& c) { log.Add(c.IsStopped() || c.CancellationToken() ? "bad" : "context"); });
    // The context pointer is passed through as it is, so contextObject must live until the item
    // has run.
    pool.QueueWorkItem(&contextObject, [&](void* context, TQzWorkerThread& thread) {
        seenWorker = &thread;
        log.Add(*static_cast<std::string*>(context));
    });
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
    auto items = log.Items();
    // The default maximum is 5, so the three items may run in parallel and in any order; sorting
    // makes the log comparable.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"context", "ctx", "plain"}));
    ASSERT_NE(seenWorker, nullptr);
    EXPECT_EQ(&seenWorker->Pool(), &pool);
}

namespace {

/// A worker with per-thread set-up around its loop, as a database worker opening its own connection.
class SetUpWorker : public TQzWorkerThread
{
public:
    SetUpWorker(TQzThreadPool& pool, SharedLog<std::string>& log) : TQzWorkerThread(pool), FLog(log) {}

protected:
    // RunWorkLoop returns when the worker is to end, so what follows it still runs on the worker's
    // thread and ahead of the terminating hook.
    void Execute() override
    {
        FLog.Add("open");
        RunWorkLoop();
        FLog.Add("close");
    }

private:
    SharedLog<std::string>& FLog;
};

} // namespace

TEST_F(QzThreadPoolTest, HooksFireInTheirThreads)
{
    SharedLog<std::string> log;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::thread::id workerId;
    {
        TQzThreadPool pool;
        pool.SetMaxThreadCount(1);
        pool.SetName(QStringLiteral("TestPool"));
        // The hook fills thread with its own worker, which the pool then uses; "open" and "close"
        // in the log prove it.
        pool.SetOnCreateWorkerThread([&](TQzThreadPool& p, std::unique_ptr<TQzWorkerThread>& thread) {
            wrongThread = wrongThread || std::this_thread::get_id() != caller;
            log.Add("create");
            thread = std::make_unique<SetUpWorker>(p, log);
        });
        pool.SetOnQueueWorkItem([&](TQzThreadPool&, TQzWorkItem&) {
            wrongThread = wrongThread || std::this_thread::get_id() != caller;
            log.Add("queue");
        });
        pool.SetOnRunWorkItem([&](TQzThreadPool&, TQzWorkItem&, TQzWorkerThread& t) {
            wrongThread = wrongThread || std::this_thread::get_id() != t.ThreadId();
            workerId = t.ThreadId();
            log.Add("run");
        });
        pool.SetOnFinishWorkItem([&](TQzThreadPool&, TQzWorkItem&, TQzWorkerThread& t, bool terminated) {
            wrongThread = wrongThread || std::this_thread::get_id() != t.ThreadId();
            log.Add(terminated ? "finish-terminated" : "finish");
        });
        pool.SetOnTerminatingWorkerThread([&](TQzThreadPool&, const TQzWorkerThread& t) {
            wrongThread = wrongThread || std::this_thread::get_id() != t.ThreadId();
            log.Add("terminating");
        });
        EXPECT_TRUE(pool.OnCreateWorkerThread() && pool.OnQueueWorkItem() && pool.OnRunWorkItem()
                    && pool.OnFinishWorkItem() && pool.OnTerminatingWorkerThread());
        CountLatch ran(1);
        pool.QueueAnonymousMethod([&] { ran.CountDown(); });
        // The latch opens inside the item, before its finish hook has run, so the drain and the
        // stop below are needed to complete the log.
        ASSERT_TRUE(ran.WaitFor());
        ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));
        pool.Stop(false);
        ASSERT_TRUE(pool.WaitForThreadsToTerminate(10));
    }
    EXPECT_FALSE(wrongThread.load());
    EXPECT_NE(workerId, caller);
    // The first two entries come from the queueing thread, the rest from the worker. Only one
    // worker exists, so this exact order can be expected.
    EXPECT_EQ(log.Items(),
              (std::vector<std::string>{"queue", "create", "open", "run", "finish", "close", "terminating"}));
}

TEST_F(QzThreadPoolTest, SurplusIdleWorkersAreRemovedWithoutDeadlock)
{
    CountLatch started(4);
    TQzSignal gate;
    CountLatch ran(1);
    TQzThreadPool pool;
    pool.SetMaxThreadCount(4);
    pool.SetMinRunningThreadCount(1);
    for (int i = 0; i < 4; ++i)
        pool.QueueAnonymousMethod([&] {
            started.CountDown();
            gate.WaitFor(kLongWaitMs);
        });
    // Four blocked items force four workers, the most allowed, which gives the trimming below
    // something to remove: 4 workers minus 3 surplus leaves the minimum of 1.
    ASSERT_TRUE(started.WaitFor());
    EXPECT_EQ(pool.GetRunningThreadCount(), 4);
    gate.Signal();
    ASSERT_TRUE(pool.WaitUntilIdle(kLongWaitMs));

    // The next item goes to the first worker; the three idle ones above the minimum go, and the
    // queuer waits for them only after it has released the pool lock.
    pool.QueueAnonymousMethod([&] { ran.CountDown(); });
    EXPECT_EQ(pool.GetRunningThreadCount(), 1);
    EXPECT_TRUE(ran.WaitFor());
}

TEST_F(QzThreadPoolTest, DestroyRunsKeptCriticalItemsAndJoinsTheWorkers)
{
    SharedLog<std::string> ran;
    // Held outside the block so that the token can be checked after the pool is gone.
    std::shared_ptr<TQzWorkItem> uncritical;
    {
        TQzSignal gate;
        CountLatch running(1);
        TQzThreadPool pool;
        pool.SetMaxThreadCount(1);
        pool.QueueAnonymousMethod([&] {
            running.CountDown();
            gate.WaitFor(kLongWaitMs);
            ran.Add("first");
        });
        ASSERT_TRUE(running.WaitFor());
        pool.QueueAnonymousMethod([&] { ran.Add("critical"); }, true);
        uncritical = pool.QueueAnonymousMethod([&] { ran.Add("uncritical"); }, false, true);
        // Opened before the pool goes, since its destructor waits for the running item, which
        // would otherwise sit at the gate until its limit.
        gate.Signal();
        // The pool goes out of scope with two items possibly still queued.
    }
    const auto items = ran.Items();
    // The uncritical item may run before the destructor gets to drop it, so 2 or 3 entries are
    // right.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], "first");
    EXPECT_EQ(items[1], "critical");
    // Run or dropped, the item's token is set in either case.
    EXPECT_TRUE(uncritical->CancellationToken()->IsSignaled());
}
