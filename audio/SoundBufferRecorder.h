#pragma once

#include "audio/SoundStatistics.h"

#include <atomic>

// Keeps the figures of SoundStatistics: the audio path (capture thread)
// records, any thread reads. Lock-free and allocation-free; the buffered
// times go into histograms of 0.1 ms buckets up to BUCKETS / 10 ms.
class SoundBufferRecorder : public SoundStatistics {
public:
    enum { BUCKETS = 10000 };

    SoundBufferRecorder();

    // Capture thread.
    void buffered(Stream stream, double milliseconds);
    void cut(Stream stream);
    void silence(Stream stream);
    void correction(Stream stream, double ratio);

    Figures figures(Stream stream) const override;

private:
    struct PerStream {
        std::atomic<uint32_t> counts[BUCKETS];  // the last bucket holds everything beyond
        std::atomic<uint64_t> total{0};
        std::atomic<uint32_t> maxTenths{0};
        std::atomic<uint64_t> cuts{0};
        std::atomic<uint64_t> silences{0};
        std::atomic<int32_t> correctionPpb{0};
    };
    double percentile(const PerStream& s, uint64_t total, int p) const;

    PerStream streams[STREAM_COUNT];
};
