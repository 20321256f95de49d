#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QuireTest {

/// A count-down latch whose wait has a limit, so a broken test fails instead of hanging.
class CountLatch
{
public:
    explicit CountLatch(int count) : FCount(count) {}

    void CountDown()
    {
        std::lock_guard<std::mutex> g(FLock);
        if (FCount > 0 && --FCount == 0)
            FCond.notify_all();
    }

    /// Waits until the count reaches 0; answers false after `timeoutMs`.
    bool WaitFor(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lk(FLock);
        return FCond.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return FCount == 0; });
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    int FCount;
};

} // namespace QuireTest
