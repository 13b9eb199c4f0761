// Faults of the software card (VEXA_CARD_FAULTS) through DeckLinkCapture as
// the program runs it: the capture survives each, and frames with their audio
// come again afterwards.
#include "capture/CaptureTestSupport.h"
#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "platform/decklink/CardSettings.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const BMDDisplayMode palp = 0x70616c70;  // 50 frames a second

typedef std::chrono::steady_clock Clock;

// Keeps the arrival time of every frame.
struct TimingFrameListener : FrameListener {
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    void frameArrived(const void*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrivals.push_back(Clock::now());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals.size();
    }
    std::vector<Clock::time_point> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }
};

// Waits, up to a minute, until the listener has seen more than `frames`.
bool waitForFramesBeyond(TimingFrameListener& listener, size_t frames)
{
    for (int i = 0; i < 6000; ++i) {
        if (listener.count() > frames)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CardFaults : public UnconfiguredCardTest {};

TEST(CardFaultList, ParsesEntriesInTimeOrder)
{
    std::vector<CardFault> faults = parseCardFaults("format@7s,pause@3s:2s,burst@5:30");
    ASSERT_EQ(3u, faults.size());
    EXPECT_EQ(CardFault::PAUSE, faults[0].kind);
    EXPECT_EQ(3.0, faults[0].atSeconds);
    EXPECT_EQ(2.0, faults[0].amount);
    EXPECT_EQ(CardFault::BURST, faults[1].kind);
    EXPECT_EQ(5.0, faults[1].atSeconds);
    EXPECT_EQ(30.0, faults[1].amount);
    EXPECT_EQ(CardFault::FORMAT_CHANGE, faults[2].kind);
    EXPECT_EQ(7.0, faults[2].atSeconds);
    EXPECT_TRUE(parseCardFaults(nullptr).empty());
    EXPECT_TRUE(parseCardFaults("").empty());
}

TEST(CardFaultList, MalformedEntriesAreNamed)
{
    ScopedWorkingDirectory workingDirectory;
    // Out of the integers' range: these once did nothing, silently.
    const char* bad[] = { "pause@3", "pause:2", "burst@1:0", "burst@x:3", "format@1:2", "stall@1:1", "pause@-1:1",
                          "pause@0s:inf", "burst@1s:1e10", "pause@inf:1", "format@1e300", "pause@1:nan" };
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        CapturedStdout quiet;
        EXPECT_THROW(parseCardFaults(entry), RTAssertException);
        quiet.restore();
        EXPECT_NE(std::string::npos, readWholeFile("error.log").find(std::string("Bad fault \"") + entry + "\""));
    }
}

// Two seconds without frames, then frames and audio again.
TEST_F(CardFaults, PauseStopsDeliveryThenCaptureGoesOn)
{
    ScopedEnvironment faults("VEXA_CARD_FAULTS", "pause@0.3:2");
    TimingFrameListener frames;
    CountingAudioListener packets;
    {
        CapturedStdout quiet;
        DeckLinkCapture capture(palp, false);
        capture.frameListener = &frames;
        capture.audioListener = &packets;
        capture.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        size_t beforeResuming = frames.count();
        EXPECT_TRUE(waitForFramesBeyond(frames, beforeResuming + 10));
        capture.stop();
    }
    std::vector<Clock::time_point> arrivals = frames.copy();
    double longestGap = 0.0;
    for (size_t i = 1; i < arrivals.size(); ++i)
        longestGap = std::max(longestGap, std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count());
    EXPECT_GE(longestGap, 1.9);
    // Every shown frame brought its sound; so did the held frames dropped
    // after the pause.
    EXPECT_GE(packets.packets, (int)arrivals.size());
}

// Stopping during a long burst ends it at once (a SIGTERM once waited for
// the whole burst, and the sound side logged every refused push meanwhile).
TEST_F(CardFaults, StopEndsABurst)
{
    writeWholeFile("two.uyvy", std::string(720 * 576 * 2 * 2, '\x80'));
    ScopedEnvironment file("VEXA_CARD_VIDEO", "two.uyvy");
    ScopedEnvironment faults("VEXA_CARD_FAULTS", "burst@0.1:100000");
    TimingFrameListener frames;
    CapturedStdout quiet;
    DeckLinkCapture capture(palp, true);
    capture.frameListener = &frames;
    capture.start();
    EXPECT_TRUE(waitForFramesBeyond(frames, 20));
    Clock::time_point stopAt = Clock::now();
    capture.stop();
    double stopSeconds = std::chrono::duration<double>(Clock::now() - stopAt).count();
    quiet.restore();
    size_t delivered = frames.count();
    EXPECT_LT(delivered, 100000u);
    std::printf("stop during the burst took %.3f s after %zu frames\n", stopSeconds, delivered);
}

// A burst of frames ahead of the card's clock: every one reaches the listener
// with its audio, and the steady stream follows.
TEST_F(CardFaults, BurstIsHandedOnWholeAndCaptureGoesOn)
{
    // Frames from a file, so that even an instrumented build fills them
    // faster than the mode's rate.
    writeWholeFile("two.uyvy", std::string(720 * 576 * 2 * 2, '\x80'));
    ScopedEnvironment file("VEXA_CARD_VIDEO", "two.uyvy");
    ScopedEnvironment faults("VEXA_CARD_FAULTS", "burst@0.2:150");
    TimingFrameListener frames;
    CountingAudioListener packets;
    {
        CapturedStdout quiet;
        DeckLinkCapture capture(palp, false);
        capture.frameListener = &frames;
        capture.audioListener = &packets;
        capture.start();
        EXPECT_TRUE(waitForFramesBeyond(frames, 150 + 50));
        capture.stop();
    }
    // 150 frames in less time than 150 periods of the mode (3 s): faster than
    // the card's rate, with room for a slow machine.
    std::vector<Clock::time_point> arrivals = frames.copy();
    bool burstSeen = false;
    for (size_t i = 0; i + 150 <= arrivals.size(); ++i)
        burstSeen = burstSeen || arrivals[i + 149] - arrivals[i] < std::chrono::milliseconds(150 * 20);
    EXPECT_TRUE(burstSeen);
    EXPECT_GE(packets.packets, (int)arrivals.size());
}

// The card reports a new input format: one warning line, capture goes on.
TEST_F(CardFaults, FormatChangeWarnsAndCaptureGoesOn)
{
    ScopedEnvironment faults("VEXA_CARD_FAULTS", "format@0.1");
    TimingFrameListener frames;
    std::string log;
    {
        CapturedStdout output;
        DeckLinkCapture capture(palp, true);
        capture.frameListener = &frames;
        capture.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        size_t afterChange = frames.count();
        EXPECT_TRUE(waitForFramesBeyond(frames, afterChange + 10));
        capture.stop();
        output.restore();
        log = output.text();
    }
    EXPECT_NE(std::string::npos, log.find("Warning: Input Format changed! Not implemented.\n"));
    EXPECT_EQ(log.find("Warning:"), log.rfind("Warning:"));
}

}  // namespace
