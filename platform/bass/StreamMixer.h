#pragma once

#include "platform/bass/PushStream.h"

#include <atomic>
#include <memory>

// The streams of the output device and how they become one 5.1 float signal.
// Streams are added on the main thread while the device may already be pulling:
// each is published through its slot's atomic pointer.
class StreamMixer {
public:
    static const int MAX_STREAMS = 16;

    StreamMixer();
    ~StreamMixer();

    // Index of the new stream's slot, or -1 when all slots are taken.
    int addStream(int channels, bool floatSamples, int capacityFrames);
    // The stream in a slot, or null.
    PushStream* stream(int slot) const;
    // Ends every stream. Only while nothing mixes.
    void removeAll();

    // Device side: fills frameCount 5.1 frames with the playing streams' sum
    // at the global volume; streams without data add silence.
    void mix(float* frames51, int frameCount);

    // 0 .. 10000 (full).
    std::atomic<int> globalVolume{10000};
    // While set, mix() plays silence and leaves every queue as it is.
    std::atomic<bool> holdPlayback{false};

private:
    std::unique_ptr<PushStream> owned[MAX_STREAMS];
    std::atomic<PushStream*> published[MAX_STREAMS];
};
