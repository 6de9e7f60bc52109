#include "util/Wait.h"

#include "platform/Clock.h"
#include "util/EventPump.h"

void WaitSeconds(Clock& clock, double seconds)
{
    const double start = clock.secondsSinceMidnight();
    for (;;) {
        const double now = clock.secondsSinceMidnight();
        const double elapsed = now < start ? now + 86400.0 - start : now - start;
        if (elapsed >= seconds)
            return;
        DoEventsWaiting();
    }
}
