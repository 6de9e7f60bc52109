#pragma once

/** Uniform random numbers for the occasional draws of the start-up. */
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    /** Seeds the generator (the start-up seeds it from the clock). */
    virtual void randomize(double seed) = 0;
    /** A uniform draw from 0 (inclusive) to 1 (exclusive). */
    virtual double next() = 0;
};
