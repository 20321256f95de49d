/*
 * Takes the thread base class through its life: the steps around a body, the static list of
 * running threads, termination requests, self-deletion and the signal type. A recording subclass
 * logs the steps it passes, and latches and signals hold bodies at known points so that counts can
 * be checked exactly. The fixture swaps in a host that catches crash reports. Tests share the
 * static thread list, so each must let its threads end before the next one counts.
 */
#include "foundation/QzThreadUtilsU.h"

#include "foundation/QzAppHooks.h"
#include "TestHost.h"
#include "ThreadTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using QuireTest::CountLatch;

namespace {

// Upper bound for waits that should end much sooner, so a failure does not hang.
constexpr int kLongWaitMs = 10000;

/// Records its steps; its body is given by the test.
class StepThread : public TQzBaseThread
{
public:
    explicit StepThread(std::function<void(StepThread&)> body) : FBody(std::move(body)) {}
    // The run calls this class's overrides and uses its fields, so it must be over before they are
    // destroyed; the base destructor would be too late.
    ~StepThread() override
    {
        Terminate();
        WaitFor();
    }

    std::vector<std::string> Steps() const
    {
        std::lock_guard<std::mutex> g(FLock);
        return FSteps;
    }
    void Add(const std::string& step)
    {
        std::lock_guard<std::mutex> g(FLock);
        FSteps.push_back(step);
    }
    bool IsTerminated() const { return Terminated(); }

protected:
    void DoExecute() override
    {
        Add("execute");
        FBody(*this);
    }
    void DoHandleException(const std::exception& error) override { Add(std::string("handle:") + error.what()); }
    void DoAfterExecute() override { Add("after"); }

private:
    std::function<void(StepThread&)> FBody;
    mutable std::mutex FLock;
    std::vector<std::string> FSteps;
};

class OtherThread : public StepThread
{
public:
    using StepThread::StepThread;
};

class QzBaseThreadTest : public ::testing::Test
{
protected:
    /// Sends what reaches the crash reporter to `fn` until the test ends.
    void OnReport(std::function<void(std::exception_ptr, const QString&, bool)> fn)
    {
        auto host = std::make_shared<QuireTest::TTestHost<>>();
        host->OnReport = std::move(fn);
        FHost = std::make_unique<QzAppHost::TScopedHost>(host);
    }
    // Takes the test host out again, whether the test passed or an ASSERT ended it early.
    void TearDown() override { FHost.reset(); }

private:
    std::unique_ptr<QzAppHost::TScopedHost> FHost;
};

} // namespace

TEST_F(QzBaseThreadTest, ExceptionOfTheBodyGoesToTheHandlerAndAfterExecuteStillRuns)
{
    std::atomic<int> reported{0};
    OnReport([&](std::exception_ptr, const QString&, bool) { ++reported; });
    StepThread t([](StepThread&) { throw EAppBaseException(QStringLiteral("broken")); });
    t.Start();
    ASSERT_TRUE(t.WaitFor(kLongWaitMs));
    EXPECT_EQ(t.Steps(), (std::vector<std::string>{"execute", "handle:broken", "after"}));
    EXPECT_EQ(reported.load(), 0);
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 0);
}

TEST_F(QzBaseThreadTest, ForeignObjectThrownEndsTheStepsAndIsReported)
{
    std::atomic<int> reported{0};
    OnReport([&](std::exception_ptr, const QString&, bool) { ++reported; });
    // An int is no std::exception, so DoHandleException cannot take it; the after step is skipped
    // too and the crash reporter gets it.
    StepThread t([](StepThread&) { throw 42; });
    t.Start();
    ASSERT_TRUE(t.WaitFor(kLongWaitMs));
    EXPECT_EQ(t.Steps(), (std::vector<std::string>{"execute"}));
    EXPECT_EQ(reported.load(), 1);
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 0) << "the thread left the list all the same";
}

TEST_F(QzBaseThreadTest, RunningThreadsAreListedByType)
{
    CountLatch running(3);
    TQzSignal release;
    auto body = [&](StepThread&) {
        // Each body counts down and then blocks, so all three are still listed when the counts are
        // read.
        running.CountDown();
        release.WaitFor(kLongWaitMs);
    };
    StepThread a(body), b(body);
    OtherThread c(body);
    a.Start();
    b.Start();
    c.Start();
    ASSERT_TRUE(running.WaitFor());
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 3);
    EXPECT_EQ(TQzBaseThread::ThreadList().GetCountByThreadType<StepThread>(), 3) << "descendants count";
    EXPECT_EQ(TQzBaseThread::ThreadList().GetCountByThreadType<OtherThread>(), 1);
    release.Signal();
    for (auto* t : {&a, &b, static_cast<StepThread*>(&c)})
        ASSERT_TRUE(t->WaitFor(kLongWaitMs));
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 0);
}

TEST_F(QzBaseThreadTest, DuplicateRegistrationRaises)
{
    // A list of its own, apart from the static one; the thread is never started, so only Add and
    // Remove change the count.
    TQzBaseThreadList list;
    StepThread t([](StepThread&) {});
    list.Add(&t);
    EXPECT_THROW(list.Add(&t), EQzDuplicateThread);
    EXPECT_EQ(list.Count(), 1);
    list.Remove(&t);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(QzBaseThreadTest, NotifyAllThreadsToTerminate)
{
    // A cooperative thread ends on the request; a stubborn one ignores it until the test lets it go.
    CountLatch running(2);
    TQzSignal letStubbornGo;
    StepThread cooperative([&](StepThread& self) {
        running.CountDown();
        while (!self.IsTerminated())
            std::this_thread::yield();
    });
    StepThread stubborn([&](StepThread&) {
        running.CountDown();
        letStubbornGo.WaitFor(kLongWaitMs);
    });
    cooperative.Start();
    stubborn.Start();
    ASSERT_TRUE(running.WaitFor());

    // 0 only requests termination: the stubborn thread is still listed when the call returns.
    TQzBaseThread::NotifyAllThreadsToTerminate(0);
    EXPECT_TRUE(cooperative.IsTerminated());
    EXPECT_TRUE(stubborn.IsTerminated());
    // The cooperative thread may or may not have left by now, so the count is 1 or 2.
    EXPECT_GE(TQzBaseThread::GetThreadCount(), 1);
    ASSERT_TRUE(cooperative.WaitFor(kLongWaitMs));

    // 120 ms with a thread that never ends: three 50 ms steps, then the call gives up.
    const auto start = std::chrono::steady_clock::now();
    TQzBaseThread::NotifyAllThreadsToTerminate(120);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    // Staying under the stubborn thread's own limit shows that the call gave up rather than saw
    // the thread end.
    EXPECT_LT(waited, std::chrono::milliseconds(kLongWaitMs));
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 1);

    // A wait ends as soon as the last thread has gone.
    letStubbornGo.Signal();
    TQzBaseThread::NotifyAllThreadsToTerminate(kLongWaitMs);
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 0);
}

namespace {

class SelfFreeingThread : public TQzBaseThread
{
public:
    // An object with this flag deletes itself, so it must come from new, and the test does not
    // touch it after Start.
    explicit SelfFreeingThread(TQzSignal& destroyed) : FDestroyed(destroyed) { SetFreeOnTerminate(true); }
    ~SelfFreeingThread() override { FDestroyed.Signal(); }

private:
    TQzSignal& FDestroyed;
};

} // namespace

TEST_F(QzBaseThreadTest, FreeOnTerminateThreadDeletesItselfAfterLeavingTheList)
{
    TQzSignal destroyed;
    // Starts at -1, so a handler that never ran cannot pass for a count of 0.
    std::atomic<int> listedAtEnd{-1};
    auto* t = new SelfFreeingThread(destroyed);
    // Set before Start, since the object may be gone at any moment after it. The handler must
    // already see the list without this thread.
    t->SetOnTerminate([&](TQzBaseThread&) { listedAtEnd = TQzBaseThread::GetThreadCount(); });
    t->Start();
    ASSERT_TRUE(destroyed.WaitFor(kLongWaitMs));
    EXPECT_EQ(listedAtEnd.load(), 0);
    EXPECT_EQ(TQzBaseThread::GetThreadCount(), 0);
}

TEST(QzSignalTest, IsSignaledOrNilAndWaits)
{
    EXPECT_TRUE(QzThreadUtilsU::IsSignaledOrNil(nullptr));
    TQzSignal s;
    EXPECT_FALSE(QzThreadUtilsU::IsSignaledOrNil(&s));
    // A limit of 0 polls without blocking.
    EXPECT_FALSE(s.WaitFor(0));
    s.Signal();
    EXPECT_TRUE(QzThreadUtilsU::IsSignaledOrNil(&s));
    EXPECT_TRUE(s.WaitFor(0));
    s.Signal(); // stays set
    EXPECT_TRUE(s.IsSignaled());
    s.Reset();
    EXPECT_FALSE(QzThreadUtilsU::IsSignaledOrNil(&s));

    TTerminationEvent e;
    EXPECT_EQ(e.ParentThread(), nullptr);
    EXPECT_FALSE(e.IsSignaled());

    // Released from another thread.
    std::thread setter([&] { s.Signal(); });
    EXPECT_TRUE(s.WaitFor(kLongWaitMs));
    setter.join();
}
