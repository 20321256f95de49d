/*
 * Decides by elapsed time and kind of refusal whether a call is tried again, and keeps at most one
 * filter per thread.
 */
#include "office/QzOleMessageFilterU.h"

#include <memory>

namespace {
// Owns the thread's filter, so a pointer from `ThreadFilter` is dead after the next register or
// unregister there.
thread_local std::unique_ptr<TOleMessageFilter> tThreadFilter;
}

int TOleMessageFilter::RetryRejectedCall(long long elapsedMs, TOfficeRejectType rejectType) const
{
    const bool mayPass = rejectType == TOfficeRejectType::ortRejected || rejectType == TOfficeRejectType::ortRetryLater;
    // With the default 5000, a refusal at 4999 ms gives 99 and one at 5000 gives -1.
    return mayPass && elapsedMs < FRejectedCallTimeout ? RetryIntervalMs : -1;
}

int TOleMessageFilter::HandleInComingCall(int, quintptr, unsigned, const void*) const
{
    return 0;
}

int TOleMessageFilter::MessagePending(quintptr, unsigned, int) const
{
    return 2;
}

void TOleMessageFilter::RegisterFilter() const
{
    tThreadFilter = std::make_unique<TOleMessageFilter>(DefaultRejectedCallTimeoutMs);
}

void TOleMessageFilter::UnregisterFilter() const
{
    tThreadFilter.reset();
}

const TOleMessageFilter* TOleMessageFilter::ThreadFilter()
{
    return tThreadFilter.get();
}
