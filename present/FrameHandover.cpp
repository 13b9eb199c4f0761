#include "present/FrameHandover.h"

#include <cstring>

FrameHandover::FrameHandover(int frameSize)
    : size(frameSize)
    , newest(pack(0, 1))
    , copied(0)
    , running(true)
    , writeIndex(0)
    , readIndex(2)
    , uploaded(0)
{
    for (std::vector<unsigned char>& buffer : buffers)
        buffer.resize((size_t)frameSize);
}

bool FrameHandover::put(const void* frameBytes)
{
    if (!running.load(std::memory_order_acquire))
        return false;
    std::memcpy(buffers[writeIndex].data(), frameBytes, (size_t)size);
    uint64_t count = copied.load(std::memory_order_relaxed) + 1;
    // Publish the buffer first, then the count: whoever sees the count finds
    // this frame (or a newer one) in newest. What comes back is the buffer
    // the main thread let go of, or the older unread frame, both free to write.
    uint64_t previous = newest.exchange(pack(count, writeIndex), std::memory_order_acq_rel);
    writeIndex = (unsigned)(previous & 3);
    copied.store(count, std::memory_order_release);
    // Taken and let go before the notice, so a main thread that found no
    // frame under the lock is already waiting and hears it.
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wake.notify_one();
    return true;
}

void FrameHandover::stop()
{
    running.store(false, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wake.notify_one();
}

bool FrameHandover::waitForNewFrame(std::chrono::microseconds limit)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    return wake.wait_for(lock, limit, [this] { return hasNewFrame() || !isRunning(); }) && hasNewFrame();
}

const unsigned char* FrameHandover::takeNewest()
{
    if (!hasNewFrame())
        return nullptr;
    uint64_t taken = newest.exchange(pack(uploaded, readIndex), std::memory_order_acq_rel);
    readIndex = (unsigned)(taken & 3);
    uploaded = taken >> 2;
    return buffers[readIndex].data();
}
