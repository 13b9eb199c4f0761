#include "present/FrameStats.h"

#include "core/Assert.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

int64_t FrameStats::nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FrameStats::Histogram::add(int64_t microseconds)
{
    uint64_t value = microseconds < 0 ? 0 : (uint64_t)microseconds;
    if (value > max)
        max = value;
    counts[value < HISTOGRAM_US ? value : HISTOGRAM_US - 1]++;
    total++;
}

uint64_t FrameStats::Histogram::percentile(int p) const
{
    if (total == 0)
        return 0;
    uint64_t rank = (total * (uint64_t)p + 99) / 100;
    if (rank == 0)
        rank = 1;
    uint64_t seen = 0;
    for (uint64_t value = 0; value < HISTOGRAM_US; ++value) {
        seen += counts[value];
        if (seen >= rank)
            return value == HISTOGRAM_US - 1 ? max : value;  // the last bucket holds everything beyond
    }
    return max;
}

FrameStats::FrameStats(const std::string& summaryPath)
    : path(summaryPath)
    , enteredAt(0)
    , copied(0)
    , droppedCard(0)
    , firstArrival(0)
    , presented(0)
    , droppedHandover(0)
    , lastUploaded(0)
    , outOfOrder(0)
    , arrival(0)
    , uploadAt(0)
    , lastSwap(0)
    , idleSince(0)
    , workNanoseconds(0)
    , uploadLatencyUs(0)
    , recent()
{
    for (std::atomic<int64_t>& slot : arrivals)
        slot.store(0, std::memory_order_relaxed);
    if (keepsSummary()) {
        for (Histogram* histogram : { &upload, &swap, &finish, &idleUpload })
            histogram->counts.assign(HISTOGRAM_US, 0);
    }
}

void FrameStats::callbackEntered()
{
    enteredAt = nowNanoseconds();
    if (firstArrival.load(std::memory_order_relaxed) == 0)
        firstArrival.store(enteredAt, std::memory_order_relaxed);
}

void FrameStats::droppedInCardQueue()
{
    droppedCard.fetch_add(1, std::memory_order_relaxed);
}

void FrameStats::frameArriving(uint64_t number)
{
    // Published with the frame by the hand-over's exchange. A slot is reused
    // ARRIVAL_RING frames later, long after its frame was taken or replaced.
    arrivals[number % ARRIVAL_RING].store(enteredAt, std::memory_order_relaxed);
}

void FrameStats::frameCopied(uint64_t number)
{
    copied.store(number, std::memory_order_release);
}

void FrameStats::uploadStarted(uint64_t number)
{
    uploadAt = nowNanoseconds();
    if (number <= lastUploaded) {
        outOfOrder++;
    } else {
        droppedHandover += number - lastUploaded - 1;
        lastUploaded = number;
    }
    arrival = arrivals[number % ARRIVAL_RING].load(std::memory_order_relaxed);
    uploadLatencyUs = (uploadAt - arrival) / 1000;
    if (!keepsSummary())
        return;
    upload.add(uploadLatencyUs);
    // What the hand-over itself adds: the main thread was only polling
    // when this frame arrived, so it waited on nothing else.
    if (arrival >= idleSince)
        idleUpload.add(uploadLatencyUs);
}

void FrameStats::swapReturned()
{
    lastSwap = nowNanoseconds();
    idleSince = lastSwap;
    int64_t swapLatencyUs = (lastSwap - arrival) / 1000;
    if (keepsSummary())
        swap.add(swapLatencyUs);
    workNanoseconds += (uint64_t)(lastSwap - uploadAt);
    auto clamped = [](int64_t us) { return (uint32_t)(us < 0 ? 0 : us > UINT32_MAX ? UINT32_MAX : us); };
    recent[presented % RECENT_RING] = { clamped(uploadLatencyUs), clamped(swapLatencyUs) };
    presented++;
}

FrameStats::Counts FrameStats::counts() const
{
    Counts counts;
    counts.presented = presented;
    counts.droppedCard = droppedCard.load(std::memory_order_relaxed);
    // Frames copied in after the last upload and replaced since count as
    // dropped; the newest one is still on its way.
    uint64_t newestCopied = copied.load(std::memory_order_acquire);
    counts.droppedHandover = droppedHandover + (newestCopied > lastUploaded + 1 ? newestCopied - lastUploaded - 1 : 0);
    counts.workNanoseconds = workNanoseconds;
    return counts;
}

void FrameStats::recentLatencies(uint64_t from, std::vector<uint32_t>* uploadUs, std::vector<uint32_t>* swapUs) const
{
    uploadUs->clear();
    swapUs->clear();
    if (presented > RECENT_RING && from < presented - RECENT_RING)
        from = presented - RECENT_RING;
    for (uint64_t number = from; number < presented; ++number) {
        uploadUs->push_back(recent[number % RECENT_RING].uploadUs);
        swapUs->push_back(recent[number % RECENT_RING].swapUs);
    }
}

void FrameStats::finishReturned()
{
    idleSince = nowNanoseconds();
    finish.add((idleSince - arrival) / 1000);
}

std::string FrameStats::summary() const
{
    uint64_t newestCopied = copied.load(std::memory_order_acquire);
    uint64_t card = droppedCard.load(std::memory_order_relaxed);
    // Frames copied in after the last upload were never taken: dropped in the hand-over too.
    uint64_t handover = droppedHandover + (newestCopied > lastUploaded ? newestCopied - lastUploaded : 0);
    int64_t first = firstArrival.load(std::memory_order_relaxed);
    int64_t elapsed = lastSwap > first ? lastSwap - first : 0;

    std::string text;
    auto line = [&text](const char* key, uint64_t value) {
        text += key;
        text += ": ";
        text += std::to_string(value);
        text += "\n";
    };
    line("delivered", card + newestCopied);
    line("presented", presented);
    line("dropped_card", card);
    line("dropped_handover", handover);
    const char* names[3] = { "upload_us", "swap_us", "finish_us" };
    const Histogram* histograms[3] = { &upload, &swap, &finish };
    for (int i = 0; i < 3; ++i) {
        line((std::string(names[i]) + "_p50").c_str(), histograms[i]->percentile(50));
        line((std::string(names[i]) + "_p99").c_str(), histograms[i]->percentile(99));
        line((std::string(names[i]) + "_max").c_str(), histograms[i]->max);
    }
    // Beyond the fixed keys: uploads of a frame no newer than the one before
    // (a frame shown twice or out of order); arrival to upload start of the
    // frames that arrived while the main thread was idle, and their number;
    // the span from the first arrival to the last swap; the main thread's
    // work (upload start to swap return) per presented frame.
    line("out_of_order", outOfOrder);
    line("idle_upload_frames", idleUpload.total);
    line("idle_upload_us_p50", idleUpload.percentile(50));
    line("idle_upload_us_p99", idleUpload.percentile(99));
    line("elapsed_us", (uint64_t)(elapsed / 1000));
    line("work_us_mean", presented ? workNanoseconds / 1000 / presented : 0);
    // Each sound stream's buffered time before a push, and how often the
    // last resorts (a shortened packet, a block of silence) were needed.
    if (sound || soundKept) {
        for (int i = 0; i < SoundStatistics::STREAM_COUNT; ++i) {
            SoundStatistics::Stream stream = (SoundStatistics::Stream)i;
            SoundStatistics::Figures figures = sound ? sound->figures(stream) : keptSound[i];
            std::string prefix = std::string("sound_") + SoundStatistics::streamName(stream);
            line((prefix + "_buffered_us_p50").c_str(), (uint64_t)(figures.bufferedMsP50 * 1000.0 + 0.5));
            line((prefix + "_buffered_us_p99").c_str(), (uint64_t)(figures.bufferedMsP99 * 1000.0 + 0.5));
            line((prefix + "_cuts").c_str(), figures.cuts);
            line((prefix + "_silences").c_str(), figures.silences);
        }
    }
    return text;
}

void FrameStats::attachSound(const SoundStatistics* source)
{
    sound = source;
    soundKept = false;
}

void FrameStats::detachSound()
{
    if (!sound)
        return;
    for (int i = 0; i < SoundStatistics::STREAM_COUNT; ++i)
        keptSound[i] = sound->figures((SoundStatistics::Stream)i);
    soundKept = true;
    sound = nullptr;
}

bool FrameStats::writeSummary() const
{
    if (!keepsSummary())
        return true;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        writeWarning("Could not write the frame statistics to " + path + ": " + std::strerror(errno));
        return false;
    }
    std::string text = summary();
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int writeError = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written)
        writeWarning("Could not write the frame statistics to " + path + ": " + std::strerror(writeError));
    return written;
}

static volatile std::sig_atomic_t summaryRequested = 0;

static void onSummarySignal(int)
{
    summaryRequested = 1;
}

void FrameStats::writeSummaryIfRequested()
{
    if (!summaryRequested)
        return;
    summaryRequested = 0;
    writeSummary();
}

std::unique_ptr<FrameStats> frameStatsFromEnvironment()
{
    const char* path = std::getenv("VEXA_STATS");
    if (!path || !*path) {
        // Its default action would end Vexa.
        std::signal(SIGUSR1, SIG_IGN);
        return std::unique_ptr<FrameStats>(new FrameStats(""));
    }
    std::unique_ptr<FrameStats> stats(new FrameStats(path));
    // SIGUSR1 asks for the figures so far, for runs that watch them while
    // Vexa goes on.
    std::signal(SIGUSR1, onSummarySignal);
    return stats;
}
