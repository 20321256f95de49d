#include "foundation/QzThreadPool.h"

#include "foundation/QzThreadUtilsU.h"
#include "ThreadTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using QuireTest::CountLatch;

namespace {

constexpr int kProducers = 8;
constexpr int kItemsPerProducer = 300;
constexpr int kItems = kProducers * kItemsPerProducer;

struct PoolShape
{
    int minWorkers;
    int maxWorkers;
};

class QzThreadPoolStress : public ::testing::TestWithParam<PoolShape>
{};

/// Runs `produce(producer, index)` for every item from kProducers threads released together.
template <typename Fn>
void RunProducers(Fn produce)
{
    CountLatch ready(kProducers);
    TQzSignal go;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            ready.CountDown();
            go.WaitFor(10000);
            for (int i = 0; i < kItemsPerProducer; ++i)
                produce(p, p * kItemsPerProducer + i);
        });
    ready.WaitFor();
    go.Signal();
    for (auto& t : producers)
        t.join();
}

} // namespace

// Many threads queue at once while workers finish and take the next items: every item runs exactly
// once, the drain sees them all, and the pool then stops in order.
TEST_P(QzThreadPoolStress, NoQueuedItemIsLost)
{
    const PoolShape shape = GetParam();
    TQzThreadPool pool;
    pool.SetMaxThreadCount(shape.maxWorkers);
    pool.SetMinRunningThreadCount(shape.minWorkers);
    std::vector<std::atomic<int>> runs(kItems);
    std::atomic<int> created{0}, terminating{0};
    pool.SetOnCreateWorkerThread([&](TQzThreadPool&, std::unique_ptr<TQzWorkerThread>&) { ++created; });
    pool.SetOnTerminatingWorkerThread([&](TQzThreadPool&, const TQzWorkerThread&) { ++terminating; });

    RunProducers([&](int, int id) {
        pool.QueueAnonymousMethod([&runs, id](WorkerContext&) { runs[id].fetch_add(1); }, id % 3 == 0);
    });

    ASSERT_TRUE(pool.WaitUntilIdle(60000));
    int missing = 0, twice = 0;
    for (auto& r : runs) {
        missing += r.load() == 0 ? 1 : 0;
        twice += r.load() > 1 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(pool.GetQueuedItemCount(), 0);

    const int workers = pool.GetRunningThreadCount();
    EXPECT_GE(workers, shape.minWorkers);
    EXPECT_LE(workers, std::max(shape.minWorkers, shape.maxWorkers));
    pool.Stop(false);
    ASSERT_TRUE(pool.WaitForThreadsToTerminate(30));
    EXPECT_EQ(pool.GetRunningThreadCount(), 0);
    EXPECT_EQ(terminating.load(), created.load()) << "every worker ended through its terminating step";
}

// A stop in the middle of heavy queueing: every item is accounted for. Uncritical items either ran
// once or were dropped; critical items accepted before the stop all ran; items refused after the
// stop never ran; every token ends set; the workers end after the kept items.
TEST_P(QzThreadPoolStress, StopInTheMiddleAccountsForEveryItem)
{
    const PoolShape shape = GetParam();
    TQzThreadPool pool;
    pool.SetMaxThreadCount(shape.maxWorkers);
    pool.SetMinRunningThreadCount(shape.minWorkers);
    std::vector<std::atomic<int>> runs(kItems);
    std::vector<std::shared_ptr<TQzWorkItem>> items(kItems);
    std::vector<char> refused(kItems, 0);
    CountLatch halfQueued(kItems / 2);
    std::thread stopper([&] {
        halfQueued.WaitFor(60000);
        pool.Stop(true);
    });

    RunProducers([&](int, int id) {
        const bool critical = id % 2 == 0;
        auto item = pool.QueueAnonymousMethod([&runs, id] { runs[id].fetch_add(1); }, critical, true);
        // The run count is written before the pool sets the token, so a set token with no run means
        // the item was refused or dropped.
        refused[id] = item->CancellationToken()->IsSignaled() && runs[id].load() == 0;
        items[id] = std::move(item);
        halfQueued.CountDown();
    });
    stopper.join();

    ASSERT_TRUE(pool.WaitForThreadsToTerminate(60));
    EXPECT_EQ(pool.GetRunningThreadCount(), 0);
    EXPECT_EQ(pool.GetQueuedItemCount(), 0) << "kept critical items were all run";
    int lostCritical = 0, twice = 0, ranAfterRefusal = 0, unreleased = 0;
    for (int id = 0; id < kItems; ++id) {
        const int r = runs[id].load();
        twice += r > 1 ? 1 : 0;
        if (refused[id])
            ranAfterRefusal += r;
        else if (id % 2 == 0)
            lostCritical += r == 0 ? 1 : 0;
        unreleased += items[id]->CancellationToken()->IsSignaled() ? 0 : 1;
    }
    EXPECT_EQ(lostCritical, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(ranAfterRefusal, 0);
    EXPECT_EQ(unreleased, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, QzThreadPoolStress,
                         ::testing::Values(PoolShape{1, 1}, PoolShape{4, 4}, PoolShape{1, 4}),
                         [](const ::testing::TestParamInfo<PoolShape>& info) {
                             return "min" + std::to_string(info.param.minWorkers) + "_max"
                                 + std::to_string(info.param.maxWorkers);
                         });
