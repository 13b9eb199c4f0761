#pragma once

#include "audio/SoundStatistics.h"
#include "capture/CardTimingListener.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Timing of the frame path, kept only when VEXA_STATS=<file> is set: for
// each presented frame the card's delivery (entry of the capture callback),
// the start of its upload, the return of the buffer swap and, for every
// FINISH_SAMPLE-th presented frame, the return of a glFinish after the swap;
// for each dropped frame where it was dropped. Everything is allocated at
// start, so the frame path never allocates.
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
    enum { ARRIVAL_RING = 256, HISTOGRAM_US = 2000000, FINISH_SAMPLE = 16 };

    explicit FrameStats(const std::string& summaryPath);

    // Card's thread.
    void callbackEntered() override;     // first thing in the capture callback
    void droppedInCardQueue() override;  // newer frames were queued behind it
    void frameArriving(uint64_t number);  // about to be copied in as the number'th frame
    void frameCopied(uint64_t number);    // copied in

    // Main thread, in this order for each presented frame.
    void uploadStarted(uint64_t number);
    void swapReturned();
    bool wantsFinish() const { return presented % FINISH_SAMPLE == 0; }
    void finishReturned();

    // Main thread: the sound output's figures join the summary from now on.
    // Before their owner goes, the figures so far are kept and the source let go.
    void attachSound(const SoundStatistics* sound);
    void detachSound();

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

    const SoundStatistics* sound = nullptr;
    bool soundKept = false;
    SoundStatistics::Figures keptSound[SoundStatistics::STREAM_COUNT];
};

// Null unless VEXA_STATS is set. Set once before the card starts, never
// changed after; the frame path tests it and does nothing more when null.
extern FrameStats* frameStats;

// Reads VEXA_STATS; when set, creates frameStats. Main writes the summary
// once the card has stopped.
void startFrameStatsFromEnvironment();
