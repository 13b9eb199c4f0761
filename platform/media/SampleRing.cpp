/*
 * Lock-free single-producer, single-consumer ring of interleaved stereo frames. Each side owns one
 * index: write() advances writeIndex and the consumer's read() and discard() advance readIndex.
 * Release stores after the copies, paired with acquire loads of the other side's index, make the
 * copied samples visible before the index that covers them.
 */
#include "platform/media/SampleRing.h"

#include <algorithm>
#include <cstring>

// One extra slot stays empty, so read == write means empty, never full. Each frame takes two int16
// values (4 bytes).
SampleRing::SampleRing(size_t capacityFrames)
    : samples((capacityFrames + 1) * 2, 0), slots(capacityFrames + 1), readIndex(0), writeIndex(0)
{
}

size_t SampleRing::available() const
{
    size_t write = writeIndex.load(std::memory_order_acquire);
    size_t read = readIndex.load(std::memory_order_acquire);
    // For example, with slots 5, write 1 and read 3, (1 + 5 - 3) % 5 gives 2 frames.
    return (write + slots - read) % slots;
}

size_t SampleRing::write(const int16_t* source, size_t frames)
{
    size_t write = writeIndex.load(std::memory_order_relaxed);
    size_t read = readIndex.load(std::memory_order_acquire);
    // Free frames, keeping one slot empty. With slots 5, read 3 and write 1, this gives (3 + 5 - 1
    // - 1) % 5 = 1.
    size_t room = (read + slots - write - 1) % slots;
    frames = std::min(frames, room);
    // The copy splits where it reaches the end of the storage. The second memcpy carries the
    // wrapped rest, or nothing.
    size_t first = std::min(frames, slots - write);
    std::memcpy(&samples[write * 2], source, first * 4);
    std::memcpy(&samples[0], source + first * 2, (frames - first) * 4);
    writeIndex.store((write + frames) % slots, std::memory_order_release);
    return frames;
}

void SampleRing::read(int16_t* target, size_t frames)
{
    size_t read = readIndex.load(std::memory_order_relaxed);
    size_t first = std::min(frames, slots - read);
    std::memcpy(target, &samples[read * 2], first * 4);
    std::memcpy(target + first * 2, &samples[0], (frames - first) * 4);
    readIndex.store((read + frames) % slots, std::memory_order_release);
}

void SampleRing::discard(size_t frames)
{
    size_t read = readIndex.load(std::memory_order_relaxed);
    // Skips frames without copying them. Like read(), it relies on the caller not to pass more
    // than available().
    readIndex.store((read + frames) % slots, std::memory_order_release);
}
