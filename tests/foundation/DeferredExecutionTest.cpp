/*
 * Checks the ways of putting work off until later: a queue run from the event loop, a queue that
 * gives up one procedure per idle turn, a single delayed call, and calls that wait until nested
 * work has ended. The tests queue something, let the event loop turn through waitUntil, then
 * compare a log or counter with the expected order. Several destroy the owner before the loop
 * turns, because a procedure must not run once its owner is gone. The last test covers work moved
 * to another thread while the UI thread goes on serving events.
 */
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "TestHost.h"
#include "foundation/QzIdledAction.h"
#include "foundation/QzNestedWork.h"
#include "foundation/QzOneTimeExec.h"

#include "foundation/AppBaseException.h"
#include "TestUtils.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using QuireTest::waitUntil;

TEST(ProcQueue, RunsInOrderAfterTheCurrentHandlerAndNeverReentrantly)
{
    QStringList log;
    bool running = false;
    bool reentered = false;
    auto step = [&](const QString& name) {
        // The name is copied because the parameter is gone by the time the queue runs this;
        // everything else refers to variables of the test, which outlive the wait.
        return [&, name] {
            if (running)
                reentered = true;
            running = true;
            log << name;
            // Queued while b is already waiting, so it has to come after b. Run on the spot, it
            // would stand between a and b in the log.
            if (name == "a")
                ProcQueue::Enqueue([&] { log << "from-a"; });
            running = false;
        };
    };
    ProcQueue::Enqueue(step("a"));
    ProcQueue::Enqueue(step("b"));
    log << "handler-done";
    EXPECT_TRUE(waitUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, QStringList({"handler-done", "a", "b", "from-a"}));
    EXPECT_FALSE(reentered);
}

TEST(ProcQueue, OwnerDestroyedFirstDropsItsProcedureOnly)
{
    QStringList log;
    auto* form = new QObject;
    auto* other = new QObject;
    ProcQueue::Enqueue([&] { log << "first"; }, nullptr);
    ProcQueue::Enqueue([&] { log << "owned"; }, form);
    ProcQueue::Enqueue([&] { log << "other"; }, other);
    delete form;
    EXPECT_TRUE(waitUntil([&] { return log.size() == 2; }));
    // One more turn of the loop, so that a dropped procedure which was merely late would still
    // appear in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"first", "other"}));
    delete other;

    // An owner living in another thread is watched rather than used as the context.
    QObject* foreign = nullptr;
    // The thread has ended before the object is used, so no event loop will ever serve it. The
    // test may delete it from here, as nothing else can be touching it.
    std::thread([&] { foreign = new QObject; }).join();
    ProcQueue::Enqueue([&] { log << "foreign-dead"; }, foreign);
    delete foreign;
    ProcQueue::Enqueue([&] { log << "last"; });
    EXPECT_TRUE(waitUntil([&] { return log.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.last(), "last");
    EXPECT_FALSE(log.contains("foreign-dead"));
}

TEST(ProcQueue, FailuresGoToTheCrashReporter)
{
    QString reported;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnReport = [&](std::exception_ptr e, const QString&, bool) { reported = QzAppHooks::DescribeException(e); };
    QzAppHost::TScopedHost installed(host);
    bool after = false;
    ProcQueue::Enqueue([] { throw EAppBaseException("queued failure"); });
    ProcQueue::Enqueue([&] { after = true; });
    // The queue keeps its order, so once the second procedure has run the first has already thrown
    // and been reported. It also shows that a failure does not stop the queue.
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_EQ(reported, "EAppBaseException: queued failure");
}

TEST(QzIdledAction, OneProcedurePerIdleTurn)
{
    TIdleQueue& queue = TIdleQueue::Instance();
    QStringList log;
    for (const char* name : {"1", "2", "3"})
        QzIdledAction::QueueIdleAction([&log, n = QString(name)] { log << n; });
    // The queue is one shared instance, so this holds only if earlier tests left it empty.
    EXPECT_EQ(queue.Count(), 3);

    // Starts as true so that the handler itself has to set it to false while procedures remain.
    // Three entries give false, false, true.
    bool done = true;
    queue.AppIdleHandler(done);
    EXPECT_FALSE(done);
    queue.AppIdleHandler(done);
    EXPECT_FALSE(done);
    queue.AppIdleHandler(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(log, QStringList({"1", "2", "3"}));

    // Through the event loop: each turn runs one, and events queued meanwhile get their turn between.
    QStringList order;
    QzIdledAction::QueueIdleAction([&] {
        order << "idle-1";
        // Posted during the first idle turn. If one turn ran both idle procedures, idle-2 would
        // come before it.
        ProcQueue::Enqueue([&] { order << "posted"; });
    });
    QzIdledAction::QueueIdleAction([&] { order << "idle-2"; });
    EXPECT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, QStringList({"idle-1", "posted", "idle-2"}));
    EXPECT_EQ(queue.Count(), 0);
}

TEST(QzOneTimeExec, FiresOnceAfterTheDelay)
{
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 at = 0;
    QzOneTimeExec::ExecuteOnceAfter(
        [&] {
            ++fired;
            at = clock.elapsed();
        },
        200);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }, 60000));
    // Leaves 10 ms below the 200 asked for, the 5 % by which a coarse Qt timer may fire early.
    EXPECT_GE(at, 190);
    // No second firing: a later procedure on the same loop runs, the first does not again.
    bool later = false;
    // Longer than the first delay, so a timer that repeated every 200 ms would have fired again
    // before this one.
    QzOneTimeExec::ExecuteOnceAfter([&] { later = true; }, 300);
    EXPECT_TRUE(waitUntil([&] { return later; }, 60000));
    EXPECT_EQ(fired, 1);

    auto* form = new QObject;
    bool dropped = true;
    QzOneTimeExec::ExecuteOnceAfter([&] { dropped = false; }, 10, form);
    delete form;
    bool marker = false;
    // Due after the 10 ms of the dropped call, so when the marker is set that call has had its
    // chance to run.
    QzOneTimeExec::ExecuteOnceAfter([&] { marker = true; }, 50);
    EXPECT_TRUE(waitUntil([&] { return marker; }, 60000));
    EXPECT_TRUE(dropped);
}

TEST(QzNestedWork, AWaitingCallRunsOnceTheScopesAndNestedLoopsHaveReturned)
{
    QObject owner;
    int ran = 0;
    EXPECT_FALSE(QzNestedWork::Busy());
    {
        const QzNestedWork::TScope scope;
        EXPECT_TRUE(QzNestedWork::Busy());
        QzNestedWork::RequestStop();
        QzNestedWork::WhenIdle(&owner, [&] { ++ran; });
        // a question's loop inside the work: still busy when the call looks
        QEventLoop question;
        bool busyInside = false;
        // Keeps the inner loop turning for 60 ms, time enough for the waiting call to look and
        // find the work still going on.
        QTimer::singleShot(60, &question, [&] {
            busyInside = QzNestedWork::Busy();
            question.quit();
        });
        question.exec();
        EXPECT_TRUE(busyInside);
        EXPECT_EQ(ran, 0);
        EXPECT_TRUE(QzNestedWork::StopRequested());
    }
    EXPECT_TRUE(waitUntil([&] { return ran == 1; }, 60000));
    // The request to stop ends with the work it was meant for, so the next work does not start out
    // stopped.
    EXPECT_FALSE(QzNestedWork::StopRequested());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);

    // a call whose context went first never runs
    int dropped = 0;
    {
        QObject gone;
        // Declared after the context, so it is destroyed first: the work ends, and the context
        // goes before the event loop has turned. A call made straight from the end of the scope
        // would be counted.
        const QzNestedWork::TScope scope;
        QzNestedWork::WhenIdle(&gone, [&] { ++dropped; });
    }
    // The condition never holds; this only lets the loop turn for 100 ms.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(dropped, 0);
}

TEST(QzNestedWork, WorkOnAWorkerLeavesTheUiThreadWaitingInItsLoop)
{
    // While the work runs, the UI thread waits in its event loop, where the writer's input reaches it
    // at once; the work here ends only once it has seen the loop idle there.
    std::atomic<bool> loopIdle{false};
    const QMetaObject::Connection c = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { loopIdle = true; });
    bool served = false;
    QObject context;
    // Can fire only if an event loop runs during the call below, which is what the check on it
    // proves.
    QTimer::singleShot(0, &context, [&] { served = true; });
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    const bool sawIdleLoop = QzNestedWork::RunServingEvents([&] {
        ranOn = std::this_thread::get_id();
        QElapsedTimer t;
        t.start();
        // The flag is set on the UI thread and read here on the worker, hence the atomic. The time
        // limit turns a loop that never goes idle into a failed check instead of a hang.
        while (!loopIdle && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return loopIdle.load();
    });
    // The connected function refers to a local variable, so it must not stay connected to the
    // dispatcher after the test.
    QObject::disconnect(c);
    EXPECT_TRUE(sawIdleLoop);
    EXPECT_TRUE(served);
    EXPECT_NE(ranOn, ui);
    EXPECT_FALSE(QzNestedWork::Busy());

    // What the work throws comes out on the UI thread; off it, the work runs in place.
    EXPECT_THROW(QzNestedWork::RunServingEvents([]() -> int { throw std::runtime_error("walk failed"); }),
                 std::runtime_error);
    std::thread other([&] {
        const std::thread::id here = std::this_thread::get_id();
        // Called off the UI thread, so the work must report the id of the very thread that asked
        // for it.
        EXPECT_EQ(QzNestedWork::RunServingEvents([] { return std::this_thread::get_id(); }), here);
    });
    other.join();
}
