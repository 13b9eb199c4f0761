#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Stereo 16-bit sample frames from one producer thread to one consumer thread
// without a lock. A full ring refuses what does not fit.
class SampleRing {
public:
    explicit SampleRing(size_t capacityFrames);

    // Producer: copies up to `frames` sample frames in; returns how many fitted.
    size_t write(const int16_t* samples, size_t frames);
    // Consumer.
    size_t available() const;
    // Copies `frames` sample frames out (the caller checked available()).
    void read(int16_t* samples, size_t frames);
    void discard(size_t frames);

private:
    std::vector<int16_t> samples;  // capacity + 1 frames, one always free
    size_t slots;
    std::atomic<size_t> readIndex;
    std::atomic<size_t> writeIndex;
};
