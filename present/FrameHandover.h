#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Frames cross from the card's thread to the main thread through three
// buffers: one the card writes, one the main thread reads, and the newest
// complete frame between them. Handing a buffer over is one atomic exchange
// on each side, so the card's thread never waits and its copy never lands in
// the buffer under upload, however fast frames arrive. The main thread may
// sleep until a frame comes rather than spin: a spinning loop takes a core
// from the rasteriser and the X server.
class FrameHandover {
public:
    explicit FrameHandover(int frameSize);

    // Card's thread. Dropped (false) once stopped.
    bool put(const void* frameBytes);

    // Main thread: the newest complete frame when one arrived since the last
    // take, else null. The bytes stay untouched until the next take.
    const unsigned char* takeNewest();
    // Main thread: returns at once when a new frame is there, else when one
    // arrives, the hand-over stops or `limit` has passed; true when one is there.
    bool waitForNewFrame(std::chrono::microseconds limit);

    // A frame is new while frameCount() is greater than uploadedCount().
    bool hasNewFrame() const { return frameCount() > uploaded; }
    // Frames copied in so far.
    uint64_t frameCount() const { return copied.load(std::memory_order_acquire); }
    // frameCount() as it was for the frame taken last.
    uint64_t uploadedCount() const { return uploaded; }

    bool isRunning() const { return running.load(std::memory_order_acquire); }
    // A copy already in progress still finishes into its own buffer.
    void stop();

    int frameSize() const { return size; }

private:
    FrameHandover(const FrameHandover&) = delete;
    FrameHandover& operator=(const FrameHandover&) = delete;

    // The exchanged word: the buffer's index in the low two bits, the count
    // of the frame it holds above them.
    static uint64_t pack(uint64_t count, unsigned index) { return (count << 2) | index; }

    int size;
    std::vector<unsigned char> buffers[3];
    std::atomic<uint64_t> newest;     // the buffer between the two threads
    std::atomic<uint64_t> copied;     // written by the card's thread only
    std::atomic<bool> running;
    std::mutex wakeMutex;             // only for waking a waiting main thread
    std::condition_variable wake;
    unsigned writeIndex;              // card's thread only
    unsigned readIndex;               // main thread only
    uint64_t uploaded;                // main thread only
};
