/*
 * Decides how long to pause before a refused office call is tried again.
 */
#include "QzOleMessageFilterU.h"

int TOleMessageFilter::RetryRejectedCall(long long elapsedMs, TOfficeRejectType rejectType) const
{
    // With the default time-out of 5000 ms, a refusal at 4999 ms gives 99 and one at 5000 ms gives
    // -1.
    const bool mayPass = rejectType == TOfficeRejectType::ortRejected || rejectType == TOfficeRejectType::ortRetryLater;
    return mayPass && elapsedMs < FRejectedCallTimeout ? RetryIntervalMs : -1;
}
