#pragma once

// The bound on calls into a busy office instance. An office driven from another process may refuse a
// call while it is busy (starting up, loading, repaginating); such a call is retried every 99 ms until
// a time-out, and then given up. Every call into an instance also runs under a hard time bound after
// which the instance is ended (see TOfficeInstance).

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
    {
    }

    /// How long after the first attempt a refused call is still retried (ms).
    int RejectedCallTimeout() const { return FRejectedCallTimeout; }

    /// The pause before the next try of a refused call: 99 ms while `elapsedMs` (since the first
    /// attempt) is below the time-out and the refusal is one that may pass, else -1 (give up).
    int RetryRejectedCall(long long elapsedMs, TOfficeRejectType rejectType) const;

private:
    int FRejectedCallTimeout;
};
