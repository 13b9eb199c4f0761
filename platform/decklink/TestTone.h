#pragma once

#include <cstdint>
#include <vector>

// The software card's built-in sound: a steady sine on each channel, 440 Hz
// on the left and 660 Hz on the right, at a quarter of full scale. Whole-hertz
// tones repeat every second, so one second is computed once and read by the
// absolute sample position.
class TestTone {
public:
    enum { LEFT_HZ = 440, RIGHT_HZ = 660 };
    TestTone();
    // Interleaved left/right samples for `sampleFrameCount` frames from `firstSampleFrame` on.
    void read(int64_t firstSampleFrame, int sampleFrameCount, int16_t* samples) const;

private:
    std::vector<int16_t> oneSecond;
};
