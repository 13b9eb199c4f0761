#pragma once

#include "platform/CaptureModes.h"

#include <cstdint>

// The card's clock: the exact frame rate of a mode and the 48 kHz audio that
// goes with each frame. All positions are computed from the frame index, so
// nothing accumulates rounding error over a long run.
struct FrameRate {
    int64_t numerator;    // frames per `denominator` seconds
    int64_t denominator;
};

enum { CARD_AUDIO_SAMPLE_RATE = 48000 };

// 60000/1001 for the modes that carry 59 in the table, the whole rate otherwise.
FrameRate frameRateOf(const CaptureMode& mode);

// Nanoseconds from the start of the stream to the start of frame `frameIndex`.
int64_t frameStartNanoseconds(FrameRate rate, int64_t frameIndex);

// How many whole frames have been captured after `elapsedNanoseconds`.
int64_t framesCompleteAfter(FrameRate rate, int64_t elapsedNanoseconds);

// The first audio sample frame of video frame `frameIndex`; frame n's packet
// holds audioSampleStart(n + 1) - audioSampleStart(n) sample frames. Rounding
// up gives the 59.94 Hz cadence 801, 801, 801, 801, 800.
int64_t audioSampleStart(FrameRate rate, int64_t frameIndex);
