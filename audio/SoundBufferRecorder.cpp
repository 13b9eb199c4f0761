/*
 * Keeps per-stream counters in relaxed atomics and derives figures from them. Each buffered time
 * goes into a histogram bucket of 0.1 ms, with a running maximum kept alongside. percentile walks
 * that histogram to the nearest-rank bucket.
 */
#include "audio/SoundBufferRecorder.h"

#include <cmath>

const char* SoundStatistics::streamName(Stream stream)
{
    switch (stream) {
    case STEREO:
        return "stereo";
    case EXPANDED:
        return "expanded";
    case SURROUND:
        return "surround";
    default:
        return "?";
    }
}

SoundBufferRecorder::SoundBufferRecorder()
{
    for (PerStream& s : streams)
        for (std::atomic<uint32_t>& count : s.counts)
            count.store(0, std::memory_order_relaxed);
}

void SoundBufferRecorder::buffered(Stream stream, double milliseconds)
{
    PerStream& s = streams[stream];
    // Example: 12.34 ms rounds to 123 tenths. Zero or negative times go to bucket 0, and anything
    // past the last bucket is clamped into it.
    uint32_t tenths = milliseconds <= 0.0 ? 0 : (uint32_t)std::lround(milliseconds * 10.0);
    s.counts[tenths < BUCKETS ? tenths : BUCKETS - 1].fetch_add(1, std::memory_order_relaxed);
    // A load followed by a store rather than an atomic maximum, so it holds only while a single
    // thread records.
    if (tenths > s.maxTenths.load(std::memory_order_relaxed))
        s.maxTenths.store(tenths, std::memory_order_relaxed);  // one writer
    s.total.fetch_add(1, std::memory_order_relaxed);
}

void SoundBufferRecorder::cut(Stream stream)
{
    streams[stream].cuts.fetch_add(1, std::memory_order_relaxed);
}

void SoundBufferRecorder::silence(Stream stream)
{
    streams[stream].silences.fetch_add(1, std::memory_order_relaxed);
}

void SoundBufferRecorder::correction(Stream stream, double ratio)
{
    // Stored in parts per billion; for example, 0.0003 becomes 300000, which figures reads back as
    // 300 ppm.
    streams[stream].correctionPpb.store((int32_t)std::lround(ratio * 1e9), std::memory_order_relaxed);
}

double SoundBufferRecorder::percentile(const PerStream& s, uint64_t total, int p) const
{
    if (total == 0)
        return 0.0;
    // Nearest rank, ceil(total·p/100): with 200 measurements and p = 99, the rank is 198.
    uint64_t rank = (total * (uint64_t)p + 99) / 100;
    if (rank == 0)
        rank = 1;
    uint64_t seen = 0;
    for (int bucket = 0; bucket < BUCKETS; ++bucket) {
        seen += s.counts[bucket].load(std::memory_order_relaxed);
        if (seen >= rank)
            return (bucket == BUCKETS - 1 ? s.maxTenths.load(std::memory_order_relaxed) : bucket) / 10.0;
    }
    // Reached when the buckets add up to fewer than total, as happens while a measurement is being
    // recorded.
    return s.maxTenths.load(std::memory_order_relaxed) / 10.0;
}

SoundStatistics::Figures SoundBufferRecorder::figures(Stream stream) const
{
    const PerStream& s = streams[stream];
    Figures f;
    // Each counter is loaded separately, so figures taken during playback may disagree by a
    // measurement.
    f.measurements = s.total.load(std::memory_order_relaxed);
    f.bufferedMsP50 = percentile(s, f.measurements, 50);
    f.bufferedMsP99 = percentile(s, f.measurements, 99);
    f.bufferedMsMax = s.maxTenths.load(std::memory_order_relaxed) / 10.0;
    f.cuts = s.cuts.load(std::memory_order_relaxed);
    f.silences = s.silences.load(std::memory_order_relaxed);
    f.correctionPpm = s.correctionPpb.load(std::memory_order_relaxed) / 1000.0;
    return f;
}
