/*
 * Holds the run's end status in one atomic, with -1 meaning nobody has asked yet; the first
 * request sets it.
 */
#include "core/EndRequest.h"

#include <atomic>

// Lock-free, so signal handlers may use it.
static std::atomic<int> requestedStatus{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the end request is set from signal handlers");

void requestEnd(int status)
{
    int expected = -1;
    if (requestedStatus.compare_exchange_strong(expected, status))
        return;
    // A failure that follows a clean request replaces it, e.g. 0 then 3 ends the run with 3.
    if (expected == 0 && status != 0)
        requestedStatus.store(status);
}

bool endRequested()
{
    return requestedStatus.load() >= 0;
}

int endStatus()
{
    int status = requestedStatus.load();
    return status < 0 ? 0 : status;
}
