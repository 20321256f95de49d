#pragma once

// The bound on calls into a busy office instance. An office driven from another process may refuse a
// call while it is busy (starting up, loading, repaginating); such a call is retried every 99 ms until
// a time-out, and then given up. Every call into an instance also runs under a hard time bound after
// which the instance is ended (see TOfficeInstance).

#include <QtGlobal>

/// Kinds of refusal an office instance gives.
enum class TOfficeRejectType : int {
    ortNone,       ///< not a refusal: a real failure, never retried
    ortRejected,   ///< refused outright (the instance is not accepting calls yet)
    ortRetryLater, ///< busy now, try again later
};

class TOleMessageFilter
{
public:
    static constexpr int DefaultRejectedCallTimeoutMs = 5000;
    static constexpr int RetryIntervalMs = 99;

    explicit TOleMessageFilter(int rejectedCallTimeoutMs = DefaultRejectedCallTimeoutMs)
        : FRejectedCallTimeout(rejectedCallTimeoutMs)
    {}

    /// How long after the first attempt a refused call is still retried (ms).
    int RejectedCallTimeout() const { return FRejectedCallTimeout; }

    /// The pause before the next try of a refused call: 99 ms while `elapsedMs` (since the first
    /// attempt) is below the time-out and the refusal is one that may pass, else -1 (give up).
    int RetryRejectedCall(long long elapsedMs, TOfficeRejectType rejectType) const;

    /// Incoming calls are always handled: 0.
    int HandleInComingCall(int callType, quintptr taskCaller, unsigned tickCount, const void* interfaceInfo) const;
    /// Pending messages get the default processing: 2.
    int MessagePending(quintptr taskCallee, unsigned tickCount, int pendingType) const;

    /// Makes a new filter with the default time-out the calling thread's filter (the one before is
    /// released). Acts on the calling thread only, not on this object.
    void RegisterFilter() const;
    /// The calling thread has no filter any more.
    void UnregisterFilter() const;
    /// The calling thread's filter, null when none is registered.
    static const TOleMessageFilter* ThreadFilter();

private:
    int FRejectedCallTimeout;
};
