#include "present/FrameHandover.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

static std::vector<unsigned char> filledFrame(int size, unsigned char value)
{
    return std::vector<unsigned char>((size_t)size, value);
}

TEST(FrameHandover, TakesOnlyTheNewestCompleteFrame)
{
    FrameHandover handover(16);
    EXPECT_EQ(nullptr, handover.takeNewest()) << "nothing delivered yet";
    EXPECT_EQ(0u, handover.uploadedCount());

    std::vector<unsigned char> first = filledFrame(16, 1), second = filledFrame(16, 2);
    handover.put(first.data());
    handover.put(second.data());
    EXPECT_EQ(2u, handover.frameCount());
    const unsigned char* taken = handover.takeNewest();
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(0, std::memcmp(second.data(), taken, 16));
    EXPECT_EQ(2u, handover.uploadedCount());
    EXPECT_EQ(nullptr, handover.takeNewest()) << "the same frame is not taken twice";

    // The frame under upload stays intact while two more arrive.
    std::vector<unsigned char> third = filledFrame(16, 3), fourth = filledFrame(16, 4);
    handover.put(third.data());
    handover.put(fourth.data());
    EXPECT_EQ(0, std::memcmp(second.data(), taken, 16));
    taken = handover.takeNewest();
    EXPECT_EQ(0, std::memcmp(fourth.data(), taken, 16));
    EXPECT_EQ(4u, handover.uploadedCount());
}

TEST(FrameHandover, DropsFramesOnceStopped)
{
    FrameHandover handover(8);
    std::vector<unsigned char> frame = filledFrame(8, 7);
    EXPECT_TRUE(handover.put(frame.data()));
    handover.stop();
    EXPECT_FALSE(handover.isRunning());
    EXPECT_FALSE(handover.put(frame.data()));
    EXPECT_EQ(1u, handover.frameCount());
}

// The main thread sleeps between frames instead of spinning: a frame put
// from the card's thread, or the stop, wakes it. The limits are far beyond
// any wake-up, so a lost notice shows as a false result, not as slowness.
TEST(FrameHandover, AWaitEndsWithTheFrameOrTheStop)
{
    FrameHandover handover(8);
    std::vector<unsigned char> frame = filledFrame(8, 5);
    EXPECT_FALSE(handover.waitForNewFrame(std::chrono::milliseconds(1))) << "nothing arrived";

    for (int round = 0; round < 200; ++round) {
        std::thread card([&] { handover.put(frame.data()); });
        EXPECT_TRUE(handover.waitForNewFrame(std::chrono::seconds(30))) << "round " << round;
        card.join();
        ASSERT_NE(nullptr, handover.takeNewest());
    }

    handover.put(frame.data());
    EXPECT_TRUE(handover.waitForNewFrame(std::chrono::seconds(0))) << "one already waiting";
    handover.takeNewest();

    std::thread stopper([&] { handover.stop(); });
    EXPECT_FALSE(handover.waitForNewFrame(std::chrono::seconds(30))) << "a stop wakes the wait, with no frame";
    stopper.join();
    EXPECT_FALSE(handover.isRunning());
}

// A producer far faster than the consumer. Every frame carries its number in
// every 8-byte word, so a frame torn by a copy into the buffer under upload
// shows two numbers. Run under ThreadSanitizer as well.
TEST(FrameHandover, StressNeverTearsAndNeverGoesBack)
{
    const int frameSize = 64 * 1024;
    const uint64_t frames = 20000;
    FrameHandover handover(frameSize);
    std::atomic<bool> done(false);

    std::thread producer([&] {
        std::vector<uint64_t> frame(frameSize / 8);
        for (uint64_t n = 1; n <= frames; ++n) {
            for (uint64_t& word : frame)
                word = n;
            handover.put(frame.data());
        }
        done.store(true, std::memory_order_release);
    });

    uint64_t lastSeen = 0, taken = 0, torn = 0, backwards = 0, countMismatch = 0;
    std::vector<uint64_t> copy(frameSize / 8);
    auto consume = [&] {
        const unsigned char* bytes = handover.takeNewest();
        if (!bytes)
            return;
        // Read slowly, word by word, as an upload would.
        std::memcpy(copy.data(), bytes, frameSize);
        std::this_thread::yield();
        uint64_t stamp = ((const uint64_t*)bytes)[0];
        for (size_t i = 0; i < copy.size(); ++i) {
            if (copy[i] != stamp || ((const uint64_t*)bytes)[i] != stamp) {
                ++torn;
                break;
            }
        }
        if (stamp <= lastSeen)
            ++backwards;
        if (handover.uploadedCount() != stamp)
            ++countMismatch;
        lastSeen = stamp;
        ++taken;
    };
    while (!done.load(std::memory_order_acquire))
        consume();
    producer.join();
    consume();

    EXPECT_EQ(0u, torn);
    EXPECT_EQ(0u, backwards);
    EXPECT_EQ(0u, countMismatch) << "uploadedCount names the frame taken";
    EXPECT_EQ(frames, lastSeen) << "the last frame delivered is the last one taken";
    EXPECT_EQ(frames, handover.frameCount());
    EXPECT_GT(taken, 1u);
    EXPECT_LT(taken, frames) << "the producer should outrun the consumer";
}
