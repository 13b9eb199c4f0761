/*
 * Holds up to MAX_STREAMS push streams in fixed slots and sums the playing ones into the device's
 * 5.1 buffer; each slot has an owning pointer and an atomic copy that mix() reads.
 */
#include "platform/bass/StreamMixer.h"

#include <cstring>

StreamMixer::StreamMixer()
{
    for (std::atomic<PushStream*>& slot : published)
        slot.store(nullptr);
}

StreamMixer::~StreamMixer()
{
    removeAll();
}

int StreamMixer::addStream(int channels, bool floatSamples, int capacityFrames)
{
    for (int slot = 0; slot < MAX_STREAMS; ++slot) {
        if (!owned[slot]) {
            owned[slot].reset(new PushStream(channels, floatSamples, capacityFrames));
            // Published with release after construction, so mix() loading it with acquire sees a
            // built stream.
            published[slot].store(owned[slot].get(), std::memory_order_release);
            return slot;
        }
    }
    return -1;
}

PushStream* StreamMixer::stream(int slot) const
{
    if (slot < 0 || slot >= MAX_STREAMS)
        return nullptr;
    return published[slot].load(std::memory_order_acquire);
}

void StreamMixer::removeAll()
{
    for (int slot = 0; slot < MAX_STREAMS; ++slot) {
        // Unpublished before deletion, so a later load finds null, not a freed stream.
        published[slot].store(nullptr, std::memory_order_release);
        owned[slot].reset();
    }
}

void StreamMixer::mix(float* frames51, int frameCount)
{
    // Zeroed first because mixInto adds into the buffer.
    std::memset(frames51, 0, sizeof(float) * 6 * frameCount);
    if (holdPlayback.load(std::memory_order_relaxed))
        return;
    for (std::atomic<PushStream*>& slot : published) {
        PushStream* stream = slot.load(std::memory_order_acquire);
        if (stream && stream->playing.load(std::memory_order_relaxed))
            stream->mixInto(frames51, frameCount);
    }
    // Volume 5000 gives gain 0.5; 10000 gives exactly 1.0 and skips the loop.
    float gain = globalVolume.load(std::memory_order_relaxed) / 10000.0f;
    if (gain != 1.0f) {
        for (int i = 0; i < 6 * frameCount; ++i)
            frames51[i] *= gain;
    }
}
