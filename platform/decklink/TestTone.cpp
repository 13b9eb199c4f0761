/*
 * Precomputes one second of both tones, interleaved left then right. read copies from that second
 * by absolute sample position, wrapping at its end.
 */
#include "platform/decklink/TestTone.h"

#include "platform/decklink/CardTiming.h"

#include <cmath>

TestTone::TestTone() : oneSecond(CARD_AUDIO_SAMPLE_RATE * 2)
{
    for (int n = 0; n < CARD_AUDIO_SAMPLE_RATE; ++n) {
        double t = (double)n / CARD_AUDIO_SAMPLE_RATE;
        // 8192 is a quarter of the 16-bit range's 32768.
        oneSecond[n * 2] = (int16_t)std::lround(8192.0 * std::sin(2.0 * M_PI * LEFT_HZ * t));
        oneSecond[n * 2 + 1] = (int16_t)std::lround(8192.0 * std::sin(2.0 * M_PI * RIGHT_HZ * t));
    }
}

void TestTone::read(int64_t firstSampleFrame, int sampleFrameCount, int16_t* samples) const
{
    // Starting at the position modulo one second gives the same phase as computing the tone at the
    // absolute sample.
    int64_t position = firstSampleFrame % CARD_AUDIO_SAMPLE_RATE;
    for (int i = 0; i < sampleFrameCount; ++i) {
        samples[i * 2] = oneSecond[position * 2];
        samples[i * 2 + 1] = oneSecond[position * 2 + 1];
        if (++position == CARD_AUDIO_SAMPLE_RATE)
            position = 0;
    }
}
