#pragma once

/** The local time of day, as the waits read it, and a clock for the limits that we add. */
class Clock
{
public:
    virtual ~Clock() = default;
    /** Seconds since local midnight, from 0 up to just under 86400. Never fails. */
    virtual double secondsSinceMidnight() = 0;
    /** Seconds since some fixed start, on a clock that never steps back or jumps with the time of day. Never fails. */
    virtual double monotonicSeconds() = 0;
};
