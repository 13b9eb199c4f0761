/*
 * A byte ring that one thread fills with interleaved 16-bit or float samples of 2, 4 or 6 channels
 * and another thread drains by mixing them into 5.1 float frames. Both positions are byte counts
 * that only grow; the ring index is a position modulo the ring size, and the queued amount is
 * write minus read. Each side loads its own position relaxed and the other's with acquire, and
 * publishes its own with release, so the code relies on exactly one pusher and one mixer.
 */
#include "platform/bass/PushStream.h"

#include <cstring>

// Where each channel of a 2-, 4- or 6-channel frame goes in the 5.1 frame
// (front left, front right, centre, LFE, rear left, rear right).
static const int SLOTS_2[] = {0, 1};
static const int SLOTS_4[] = {0, 1, 4, 5};
static const int SLOTS_6[] = {0, 1, 2, 3, 4, 5};

// The capacity is whole frames, for example 4800 stereo 16-bit frames make 19200 bytes. This keeps
// the rule in sampleAt that no frame straddles the end of the ring.
PushStream::PushStream(int channels, bool floatSamples, int capacityFrames)
    : channels(channels), floatSamples(floatSamples),
      bytesPerFrame(channels * (floatSamples ? 4 : 2)),
      ring((size_t)capacityFrames * channels * (floatSamples ? 4 : 2))
{
}

bool PushStream::push(const void* data, uint32_t byteCount)
{
    uint64_t write = writePosition.load(std::memory_order_relaxed);
    uint64_t read = readPosition.load(std::memory_order_acquire);
    // A push is all or nothing. With a 1024-byte ring, write at 1000 and read at 200, 800 bytes
    // are queued and only 224 more fit.
    if (byteCount > ring.size() - (write - read))
        return false;
    size_t start = (size_t)(write % ring.size());
    // This splits the copy at the end of the ring: with start 1000 and 100 bytes, 24 go to the end
    // and 76 go to the front. Without a wrap, the second copy moves 0 bytes.
    size_t first = ring.size() - start < byteCount ? ring.size() - start : byteCount;
    std::memcpy(&ring[start], data, first);
    std::memcpy(&ring[0], (const unsigned char*)data + first, byteCount - first);
    // The release store makes the copied bytes visible to the mixer's acquire load before the new
    // position is.
    writePosition.store(write + byteCount, std::memory_order_release);
    return true;
}

uint32_t PushStream::queuedBytes() const
{
    uint64_t read = readPosition.load(std::memory_order_acquire);
    uint64_t write = writePosition.load(std::memory_order_acquire);
    return (uint32_t)(write - read);
}

float PushStream::sampleAt(uint64_t position) const
{
    // Frames never straddle the ring's end: its size is whole frames and the
    // reader moves by whole frames.
    const unsigned char* bytes = &ring[(size_t)(position % ring.size())];
    if (floatSamples) {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    int16_t value;
    std::memcpy(&value, bytes, sizeof value);
    // A 16-bit sample of -32768 maps to -1.0, and 32767 maps to just under 1.0.
    return value * (1.0f / 32768.0f);
}

int PushStream::mixInto(float* frames51, int frameCount)
{
    uint64_t read = readPosition.load(std::memory_order_relaxed);
    uint64_t write = writePosition.load(std::memory_order_acquire);
    // Only whole frames count, so a partly pushed frame waits for the rest of its bytes.
    int available = (int)((write - read) / bytesPerFrame);
    int frames = available < frameCount ? available : frameCount;
    // Any channel count other than 2 or 4 uses the 6-channel map. With 4 channels, the third and
    // fourth samples go to the rear slots 4 and 5.
    const int* slots = channels == 2 ? SLOTS_2 : channels == 4 ? SLOTS_4 : SLOTS_6;
    int sampleBytes = floatSamples ? 4 : 2;
    uint64_t position = read;
    for (int f = 0; f < frames; ++f) {
        float* out = frames51 + f * 6;
        for (int c = 0; c < channels; ++c) {
            // Samples are added, not stored, so several streams can mix into one buffer. The
            // caller must clear the buffer first.
            out[slots[c]] += sampleAt(position);
            position += sampleBytes;
        }
    }
    // Advances the read position by exactly the frames mixed. This frees their space for push only
    // after they have been read, and output frames past the returned count are left untouched.
    readPosition.store(position, std::memory_order_release);
    return frames;
}
