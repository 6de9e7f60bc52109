/*
 * Gives wall-clock seconds since local midnight in millisecond steps (01:00:00.500 gives 3600.5),
 * and steady seconds whose differences alone carry meaning.
 */
#include "platform/linux/SystemClock.h"

#include <QTime>

#include <chrono>

double SystemClock::secondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

double SystemClock::monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemRandom::randomize(double seed)
{
    m_engine.seed(static_cast<std::uint64_t>(seed * 1000.0));
}

double SystemRandom::next()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}
