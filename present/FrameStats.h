#pragma once

#include "audio/SoundStatistics.h"
#include "capture/CardTimingListener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Timing of the frame path. The summary is kept only when VEXA_STATS=<file> is set: for
// each presented frame the card's delivery (entry of the capture callback),
// the start of its upload, the return of the buffer swap and, for every
// FINISH_SAMPLE-th presented frame, the return of a glFinish after the swap;
// for each dropped frame where it was dropped. Everything is allocated at
// start, so the frame path never allocates.
//
// Without a summary file the histograms are not made and nothing is
// finished; what remains are the counters and the latencies of the last
// RECENT_RING frames, for the statistics overlay.
//
// Latencies go into histograms of whole microseconds, one bucket per
// microsecond up to HISTOGRAM_US; the percentiles are exact to the
// microsecond below that, and the maxima are exact always.
//
// The card's thread writes the arrival ring and the card-side counters, the
// main thread everything else. The summary is written by the main thread once
// the card has stopped, or on request while it runs (then a frame on its way
// may be counted as delivered but not yet as presented).
class FrameStats : public CardTimingListener {
public:
    enum { ARRIVAL_RING = 256, HISTOGRAM_US = 2000000, FINISH_SAMPLE = 16, RECENT_RING = 512 };

    // An empty path keeps no summary: the live figures only.
    explicit FrameStats(const std::string& summaryPath);

    // Card's thread.
    void callbackEntered() override;     // first thing in the capture callback
    void droppedInCardQueue() override;  // newer frames were queued behind it
    void frameArriving(uint64_t number);  // about to be copied in as the number'th frame
    void frameCopied(uint64_t number);    // copied in

    // Main thread, in this order for each presented frame.
    void uploadStarted(uint64_t number);
    void swapReturned();
    bool wantsFinish() const { return keepsSummary() && presented % FINISH_SAMPLE == 0; }
    void finishReturned();

    // Main thread: the sound output's figures join the summary from now on.
    // Before their owner goes, the figures so far are kept and the source let go.
    void attachSound(const SoundStatistics* sound);
    void detachSound();

    bool keepsSummary() const { return !path.empty(); }

    // Main thread, while running: the counts so far, for figures per second.
    struct Counts {
        uint64_t presented = 0;
        uint64_t droppedCard = 0;      // newer frames were queued behind it at the card
        uint64_t droppedHandover = 0;  // replaced in the hand-over before the main thread took it
        uint64_t workNanoseconds = 0;  // upload start to swap return, summed
    };
    Counts counts() const;
    // Arrival to upload start and arrival to swap return, in microseconds, of
    // the presented frames from number `from` (counted as presented is) on,
    // as far as the ring still holds them.
    void recentLatencies(uint64_t from, std::vector<uint32_t>* upload, std::vector<uint32_t>* swap) const;
    // The sound output's figures while attached, else null.
    const SoundStatistics* soundSource() const { return sound; }

    // Main thread, after the card has stopped.
    std::string summary() const;
    bool writeSummary() const;
    // Main thread, while running: writes the summary when SIGUSR1 came.
    void writeSummaryIfRequested();

    // The histogram's p'th percentile (nearest rank), in microseconds.
    struct Histogram {
        std::vector<uint32_t> counts;  // HISTOGRAM_US buckets, the last one holds everything beyond
        uint64_t total = 0;
        uint64_t max = 0;
        void add(int64_t microseconds);
        uint64_t percentile(int p) const;
    };
    // Arrival to glFinish return of every FINISH_SAMPLE-th frame; empty without a summary.
    const Histogram& finishLatency() const { return finish; }

    static int64_t nowNanoseconds();

private:
    std::string path;

    // Card's thread.
    int64_t enteredAt;  // callback entry of the frame being delivered
    std::atomic<int64_t> arrivals[ARRIVAL_RING];  // by frame number
    std::atomic<uint64_t> copied;       // number of the newest frame copied in
    std::atomic<uint64_t> droppedCard;
    std::atomic<int64_t> firstArrival;

    // Main thread.
    uint64_t presented;
    uint64_t droppedHandover;  // skipped over at upload; the ones never taken are added in the summary
    uint64_t lastUploaded;     // number of the newest frame uploaded
    uint64_t outOfOrder;       // uploads of a frame no newer than the one before
    int64_t arrival;           // of the frame on its way to the screen
    int64_t uploadAt;
    int64_t lastSwap;
    int64_t idleSince;         // the main thread's frame work (swap, finish) ended
    uint64_t workNanoseconds;  // upload start to swap return, summed
    Histogram upload, swap, finish;
    Histogram idleUpload;  // upload of frames that arrived while the main thread was idle
    int64_t uploadLatencyUs;   // of the frame on its way to the screen
    struct RecentFrame {
        uint32_t uploadUs, swapUs;
    };
    RecentFrame recent[RECENT_RING];  // by presented count

    const SoundStatistics* sound = nullptr;
    bool soundKept = false;
    SoundStatistics::Figures keptSound[SoundStatistics::STREAM_COUNT];
};

// Main's frame statistics, made before the card's thread exists. With
// VEXA_STATS=<file> they keep the summary for that file, and SIGUSR1 asks for
// the figures so far while Vexa runs; without it, only the live figures for
// the statistics overlay, and SIGUSR1 is ignored.
std::unique_ptr<FrameStats> frameStatsFromEnvironment();
