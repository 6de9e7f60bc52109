#pragma once

#include <functional>

class Clock;

/**
 * Waits `seconds` on the time-of-day clock while delivering window events, so handlers run during the
 * wait. A wait that passes midnight counts on; 0 or less returns at once without delivering any event.
 */
void WaitSeconds(Clock& clock, double seconds);

/** Seconds from `start` to `now` on the time-of-day clock, counting on across midnight. */
double ElapsedSince(double start, double now);

/**
 * Delivers window events until `done` answers true or `limitSeconds` have passed, without keeping a core
 * busy. Returns whether `done` answered true.
 */
bool WaitUntil(Clock& clock, double limitSeconds, const std::function<bool()>& done);
