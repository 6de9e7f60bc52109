#pragma once

#include <functional>

class Clock;

/**
 * Waits `seconds` on the time-of-day clock while delivering window events, so handlers run during the
 * wait. A wait that passes midnight counts on; 0 or less returns at once without delivering any event.
 * A given `until` ends the wait early once it answers true.
 */
void WaitSeconds(Clock& clock, double seconds, const std::function<bool()>& until = {});

/** Seconds from `start` to `now` on the time-of-day clock, counting on across midnight. */
double ElapsedSince(double start, double now);

/**
 * Delivers window events until `done` answers true or `limitSeconds` have passed on the monotonic clock (a wall
 * clock that steps neither ends it early nor stretches it), without keeping a core busy. Returns whether `done`
 * answered true.
 */
bool WaitUntil(Clock& clock, double limitSeconds, const std::function<bool()>& done);
