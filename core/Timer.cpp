#include "core/Timer.h"

#include "core/Assert.h"

#include <time.h>

// Microseconds per clock tick; -1 until the first Timer determines it.
static double microsecondsPerTick = -1.0;

static int64_t readClockTicks()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

Timer::Timer()
{
    if (microsecondsPerTick < 0.0) {
        struct timespec resolution;
        RT_ASSERT(clock_getres(CLOCK_MONOTONIC, &resolution) == 0 && resolution.tv_sec == 0 && resolution.tv_nsec > 0,
                  "Could not get HPC frequency (not supported?).");
        // The clock counts in nanoseconds whatever its resolution.
        microsecondsPerTick = 0.001;
    }
    start = readClockTicks();
}

double Timer::elapsedMicroseconds() const
{
    return (double)(readClockTicks() - start) * microsecondsPerTick;
}
