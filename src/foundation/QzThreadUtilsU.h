#pragma once

// The thread base of the program's own long-running threads and the signals with which long work is
// asked to stop or reports that it has ended.

#include <condition_variable>
#include <mutex>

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

namespace QzThreadUtilsU {

/// True for no signal, else whether the signal is set.
bool IsSignaledOrNil(const TQzSignal* signal);

} // namespace QzThreadUtilsU
