#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The queue of one push stream: a ring of bytes with one writer (the thread
// that pushes) and one reader (the device callback), which takes whole frames. Neither side
// locks or allocates; the ring's size is fixed at creation.
class PushStream {
public:
    PushStream(int channels, bool floatSamples, int capacityFrames);

    int channelCount() const { return channels; }
    int frameBytes() const { return bytesPerFrame; }
    uint32_t capacityBytes() const { return (uint32_t)ring.size(); }

    // Writer: appends byteCount bytes behind what is queued;
    // false, and nothing queued, when they do not fit.
    bool push(const void* data, uint32_t byteCount);

    // Bytes queued and not yet pulled; exact for the writer, a lower bound
    // for the reader.
    uint32_t queuedBytes() const;

    // Reader: adds up to frameCount queued frames into a 5.1 float buffer
    // (2 channels to the front pair, 4 to front and rear pairs, 6 as they are)
    // and removes them from the queue. Returns the frames taken.
    int mixInto(float* frames51, int frameCount);

    // Started by BASS_ChannelPlay; a stopped stream keeps its queue.
    std::atomic<bool> playing{false};

private:
    float sampleAt(uint64_t position) const;

    int channels;
    bool floatSamples;
    int bytesPerFrame;
    std::vector<unsigned char> ring;
    std::atomic<uint64_t> writePosition{0};  // bytes ever pushed
    std::atomic<uint64_t> readPosition{0};   // bytes ever pulled
};
