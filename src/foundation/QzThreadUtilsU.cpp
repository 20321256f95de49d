#include "QzThreadUtilsU.h"

#include <chrono>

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
    return FCond.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return FSet; });
}

namespace QzThreadUtilsU {

bool IsSignaledOrNil(const TQzSignal* signal)
{
    return signal == nullptr || signal->IsSignaled();
}

} // namespace QzThreadUtilsU
