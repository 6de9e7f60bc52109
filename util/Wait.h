#pragma once

class Clock;

/**
 * Waits `seconds` on the time-of-day clock while delivering window events, so handlers run during the
 * wait. A wait that passes midnight counts on; 0 or less returns at once without delivering any event.
 */
void WaitSeconds(Clock& clock, double seconds);
