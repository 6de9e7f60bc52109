/*
 * Declares the clock and a random source, a 64-bit Mersenne Twister seeded from std::random_device
 * until randomize reseeds it.
 */
#pragma once

#include "platform/Clock.h"
#include "platform/RandomSource.h"

#include <random>

class SystemClock final : public Clock
{
public:
    double secondsSinceMidnight() override;
    double monotonicSeconds() override;
};

class SystemRandom final : public RandomSource
{
public:
    void randomize(double seed) override;
    double next() override;

private:
    std::mt19937_64 m_engine{std::random_device{}()};
};
