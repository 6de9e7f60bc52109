#pragma once

/** The local time of day, as the waits read it. */
class Clock
{
public:
    virtual ~Clock() = default;
    /** Seconds since local midnight, from 0 up to just under 86400. Never fails. */
    virtual double secondsSinceMidnight() = 0;
};
