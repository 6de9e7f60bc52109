/*
 * Waits while delivering events: WaitSeconds on the time-of-day clock across midnight, WaitUntil
 * against a monotonic deadline.
 */
#include "util/Wait.h"

#include "platform/Clock.h"
#include "util/EventPump.h"

double ElapsedSince(double start, double now)
{
    // Start 86390 and now 5 give 5 + 86400 - 86390 = 15.
    return now < start ? now + 86400.0 - start : now - start;
}

void WaitSeconds(Clock& clock, double seconds, const std::function<bool()>& until)
{
    const double start = clock.secondsSinceMidnight();
    while (ElapsedSince(start, clock.secondsSinceMidnight()) < seconds) {
        if (until && until())
            return;
        DoEventsWaiting();
    }
}

bool WaitUntil(Clock& clock, double limitSeconds, const std::function<bool()>& done)
{
    const double deadline = clock.monotonicSeconds() + limitSeconds;
    for (;;) {
        // done is checked before the deadline, so a zero limit still tests it once.
        if (done())
            return true;
        if (clock.monotonicSeconds() >= deadline)
            return false;
        DoEventsWaiting(50);
    }
}
