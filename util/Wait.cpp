#include "util/Wait.h"

#include "platform/Clock.h"
#include "util/EventPump.h"

double ElapsedSince(double start, double now)
{
    return now < start ? now + 86400.0 - start : now - start;
}

void WaitSeconds(Clock& clock, double seconds)
{
    const double start = clock.secondsSinceMidnight();
    while (ElapsedSince(start, clock.secondsSinceMidnight()) < seconds)
        DoEventsWaiting();
}

bool WaitUntil(Clock& clock, double limitSeconds, const std::function<bool()>& done)
{
    const double start = clock.secondsSinceMidnight();
    for (;;) {
        if (done())
            return true;
        if (ElapsedSince(start, clock.secondsSinceMidnight()) >= limitSeconds)
            return false;
        DoEventsWaiting(50);
    }
}
