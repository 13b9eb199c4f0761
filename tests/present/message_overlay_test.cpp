#include "present/MessageOverlay.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

typedef std::vector<std::pair<std::string, float>> Lines;

// One presented frame, without GL: the lines it would draw and their baselines.
static Lines advanceFrame(MessageOverlay& overlay)
{
    Lines lines;
    overlay.advance([&lines](const std::string& text, float baseline) { lines.push_back({ text, baseline }); });
    return lines;
}

static void sleepMicroseconds(int microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

TEST(MessageOverlay, SingleMessageLivesThenBandShrinksAway)
{
    const double lifetime = 200000.0;
    MessageOverlay overlay(lifetime);
    overlay.addMessage("Fullscreen Mode");
    EXPECT_EQ(-1.0f, overlay.messages()[0].position);

    EXPECT_EQ((Lines{ { "Fullscreen Mode", 46.0f } }), advanceFrame(overlay));
    EXPECT_EQ(0.0f, overlay.messages()[0].position);
    EXPECT_EQ(57.0f, overlay.bandHeight());
    EXPECT_EQ((Lines{ { "Fullscreen Mode", 46.0f } }), advanceFrame(overlay)) << "it stays at 0";

    sleepMicroseconds((int)lifetime + 20000);
    EXPECT_EQ(1u, advanceFrame(overlay).size()) << "drawn once more in the frame it expires";
    EXPECT_EQ(1u, overlay.firstVisible());

    // From that frame on the band shrinks by 0.6 per frame, cut to 0 once at or below 0.2.
    std::vector<float> bands{ overlay.bandHeight() };
    while (bands.back() > 0.0f && bands.size() < 100) {
        EXPECT_EQ(0u, advanceFrame(overlay).size());
        bands.push_back(overlay.bandHeight());
    }
    ASSERT_EQ(13u, bands.size()) << "presented frames from the expiry until the band is gone";
    EXPECT_NEAR(34.2f, bands[0], 1e-4);
    EXPECT_NEAR(20.52f, bands[1], 1e-4);
    EXPECT_NEAR(12.312f, bands[2], 1e-4);
    EXPECT_GT(bands[11], 0.0f);
    EXPECT_LE(bands[11], 0.2f);
}

TEST(MessageOverlay, MessagesStackAndCloseUpWhenTheTopOneExpires)
{
    // Wide margins around each expiry, so a busy machine cannot move a message
    // across its lifetime between two steps of the test.
    MessageOverlay overlay(2000000.0);
    overlay.addMessage("first");
    sleepMicroseconds(1000000);
    overlay.addMessage("second");
    EXPECT_EQ((Lines{ { "first", 46.0f }, { "second", 93.0f } }), advanceFrame(overlay));
    EXPECT_EQ(104.0f, overlay.bandHeight());

    sleepMicroseconds(1100000);  // first expired, second still lives
    // The frame of the expiry draws both, and the second already moves up.
    const float expected[] = { 37.6f, 30.08f, 24.064f, 19.2512f };
    bool expiryFrame = true;
    for (float position : expected) {
        Lines lines = advanceFrame(overlay);
        ASSERT_EQ(expiryFrame ? 2u : 1u, lines.size());
        lines.erase(lines.begin(), lines.end() - 1);
        expiryFrame = false;
        EXPECT_EQ("second", lines[0].first);
        EXPECT_NEAR(position, overlay.messages()[1].position, 1e-4);
        EXPECT_NEAR(position + 46.0f, lines[0].second, 1e-4);
        EXPECT_NEAR(position + 57.0f, overlay.bandHeight(), 1e-4);
    }
}

TEST(MessageOverlay, ShowsAtMostTheFiveNewest)
{
    MessageOverlay overlay;
    const char* texts[] = { "1", "2", "3", "4", "5", "6" };
    for (const char* text : texts)
        overlay.addMessage(text);
    Lines lines = advanceFrame(overlay);
    ASSERT_EQ(5u, lines.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i + 1], lines[i].first);
        EXPECT_EQ(46.0f + 47.0f * i, lines[i].second);
    }
    EXPECT_EQ(1u, overlay.firstVisible());
    EXPECT_EQ(5.0f * 47.0f + 10.0f, overlay.bandHeight());

    // A seventh pushes the oldest shown one out; the others glide up a slot.
    overlay.addMessage("7");
    lines = advanceFrame(overlay);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("3", lines[0].first);
    EXPECT_NEAR(47.0f * 0.8f + 46.0f, lines[0].second, 1e-4);
    EXPECT_EQ("7", lines[4].first);
}

// Five minutes of keys once left 1,573 messages in the list.
TEST(MessageOverlay, MessagesThatLeftTheScreenAreDropped)
{
    MessageOverlay overlay(1000.0);
    size_t most = 0;
    for (int i = 0; i < 1000; ++i) {
        overlay.addMessage("Windowed Mode");
        overlay.addMessage("Fullscreen Mode");
        sleepMicroseconds(i % 100 == 0 ? 2000 : 0);
        advanceFrame(overlay);
        most = std::max(most, overlay.messages().size());
    }
    EXPECT_LE(most, (size_t)(MessageOverlay::MAX_HIDDEN + MessageOverlay::MAX_VISIBLE + 2));
    EXPECT_EQ("Fullscreen Mode", overlay.messages().back().text);
}

// What a room below is handed (ShowMessage) adds to the overlay it came from.
TEST(MessageOverlay, ItsShowMessageAddsToItAndKeepsTheReferenceSize)
{
    MessageOverlay overlay;
    overlay.setReferenceSize(1280, 720);
    ShowMessage show = overlay.showMessage();
    show("Set 16:9 aspect ratio");
    ASSERT_EQ(1u, overlay.messages().size());
    EXPECT_EQ("Set 16:9 aspect ratio", overlay.messages().back().text);
    EXPECT_EQ(1280, overlay.width());
    EXPECT_EQ(720, overlay.height());
}
