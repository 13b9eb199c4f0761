#pragma once

#include <cstdint>

// Elapsed time in microseconds on the monotonic clock, started at construction.
class Timer {
public:
    Timer();
    double elapsedMicroseconds() const;

private:
    int64_t start;
};
