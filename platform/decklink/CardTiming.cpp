/*
 * Converts between frame indices, nanoseconds and 48 kHz sample positions, using 128-bit
 * intermediates so the products do not overflow int64.
 */
#include "platform/decklink/CardTiming.h"

FrameRate frameRateOf(const CaptureMode& mode)
{
    if (mode.rate == 59)
        return FrameRate{ 60000, 1001 };
    return FrameRate{ mode.rate, 1 };
}

int64_t frameStartNanoseconds(FrameRate rate, int64_t frameIndex)
{
    return (int64_t)((__int128)frameIndex * rate.denominator * 1000000000 / rate.numerator);
}

int64_t framesCompleteAfter(FrameRate rate, int64_t elapsedNanoseconds)
{
    if (elapsedNanoseconds < 0)
        return 0;
    return (int64_t)((__int128)elapsedNanoseconds * rate.numerator / ((__int128)rate.denominator * 1000000000));
}

int64_t audioSampleStart(FrameRate rate, int64_t frameIndex)
{
    __int128 numerator = (__int128)frameIndex * CARD_AUDIO_SAMPLE_RATE * rate.denominator;
    // Rounds up: at 60000/1001, frame 1 starts at 48000*1001/60000 = 800.8, so sample 801.
    return (int64_t)((numerator + rate.numerator - 1) / rate.numerator);
}
