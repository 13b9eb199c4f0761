#include "capture/CaptureTestSupport.h"
#include "support/TestMessages.h"
#include "capture/DeckLinkCapture.h"
#include "platform/CaptureModes.h"
#include "present/FrameStats.h"
#include "present/GLPresenter.h"
#include "present/OverlayPanel.h"
#include "present/StatisticsOverlay.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

static FrameStats::Counts counts(uint64_t presented, uint64_t card, uint64_t handover, uint64_t workNs)
{
    FrameStats::Counts c;
    c.presented = presented;
    c.droppedCard = card;
    c.droppedHandover = handover;
    c.workNanoseconds = workNs;
    return c;
}

// The rows hold the interval's rates, the nearest-rank percentiles of its
// frames, the work per frame, the GPU time of each pass drawn, the glFinish
// samples when kept and each sound stream that has played.
TEST(StatisticsOverlay, RowsOfAnInterval)
{
    StatisticsFigures quiet;
    quiet.seconds = 0.5;
    OverlayPanel::Rows quietRows = {
        { "Source", "(unknown)" },
        { "Shown", "0.0 frames/s, 0 in all" },
        { "Dropped", "0.0/s: card queue 0.0, hand-over 0.0; 0 in all" },
        { "Arrival to upload", "no frame shown" },
        { "Arrival to swap", "no frame shown" },
        { "Frame work", "no frame shown" },
        { "Sound", "off" },
    };
    EXPECT_EQ(quietRows, statisticsRows(quiet));

    StatisticsFigures busy;
    busy.source = "card, 720p 59.94Hz";
    busy.seconds = 0.5;
    busy.before = counts(100, 2, 1, 1000000000);
    busy.now = counts(130, 32, 3, 1060000000);
    for (uint32_t i = 1; i <= 30; ++i) {
        busy.uploadUs.push_back(i * 100);  // 0.1 to 3 ms
        busy.swapUs.push_back(i == 30 ? 90000 : 5000);
    }
    FrameStats::Histogram finish;
    finish.counts.assign(FrameStats::HISTOGRAM_US, 0);
    finish.add(7000);
    finish.add(9000);
    busy.finish = &finish;
    busy.passesMeasured = true;
    busy.timerQueries = true;
    busy.passes.frames[PassTimer::CONVERSION] = 2;
    busy.passes.milliseconds[PassTimer::CONVERSION] = 1.0;
    busy.passes.frames[PassTimer::OVERLAY] = 4;
    busy.passes.milliseconds[PassTimer::OVERLAY] = 0.4;
    busy.soundAttached = true;
    busy.sound[SoundStatistics::STEREO].measurements = 50;
    busy.sound[SoundStatistics::STEREO].bufferedMsP50 = 52.1;
    busy.sound[SoundStatistics::STEREO].bufferedMsP99 = 60.4;
    busy.sound[SoundStatistics::STEREO].cuts = 3;
    busy.sound[SoundStatistics::STEREO].silences = 1;
    OverlayPanel::Rows busyRows = {
        { "Source", "card, 720p 59.94Hz" },
        { "Shown", "60.0 frames/s, 130 in all" },
        { "Dropped", "64.0/s: card queue 60.0, hand-over 4.0; 35 in all" },
        { "Arrival to upload", "p50 1.50 ms   p99 3.00 ms" },
        { "Arrival to swap", "p50 5.00 ms   p99 90.00 ms" },
        { "Frame work", "2.00 ms a frame, upload to swap" },
        { "GPU per pass", "conversion 0.50, overlay 0.10 ms" },
        { "Arrival to GPU done", "p50 7.00 ms   p99 9.00 ms (every 16th frame, since start)" },
        { "Sound stereo", "buffered 52.1 ms (p99 60.4), 3 cuts, 1 silences" },
    };
    EXPECT_EQ(busyRows, statisticsRows(busy));

    // Sound attached but nothing played yet; passes asked for where the GL has
    // no timer queries, and where it has but nothing was drawn.
    StatisticsFigures waiting;
    waiting.soundAttached = true;
    waiting.passesMeasured = true;
    OverlayPanel::Rows rows = statisticsRows(waiting);
    EXPECT_EQ((std::vector<std::string>{ "Sound", "nothing played yet" }), rows.back());
    EXPECT_EQ((std::vector<std::string>{ "GPU per pass", "not measured: no timer queries" }), rows[rows.size() - 2]);
    waiting.timerQueries = true;
    rows = statisticsRows(waiting);
    EXPECT_EQ((std::vector<std::string>{ "GPU per pass", "no pass drawn" }), rows[rows.size() - 2]);
}

// The table lays out in one group where it fits, goes on in further groups
// where the picture is too low, and its text shrinks where it is too narrow.
TEST(StatisticsOverlay, PanelLayoutFitsThePicture)
{
    auto tenUnitsAChar = [](const std::string& text) { return 10.0f * text.size(); };
    OverlayPanel::Rows rows(100, { "KEY", "someAction(1)", "value" });  // cells 30, 130, 50 units
    struct Case {
        int width, height;
        float textPixels;
        int groups, rowsPerGroup;
        bool shrunk;
    };
    const Case cases[] = {
        { 1920, 2700, 22.0f, 1, 106, false },  // tall enough for all 100
        { 1920, 1080, 22.0f, 3, 41, false },   // too low: three groups side by side
        { 300, 1080, 22.0f, 0, 0, true },     // too narrow: smaller text
    };
    for (const Case& c : cases) {
        OverlayPanel::Layout layout = OverlayPanel::layout(rows, c.width, c.height, c.textPixels, tenUnitsAChar);
        std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(c.shrunk, layout.scale < 1.0f) << label;
        if (!c.shrunk) {
            EXPECT_EQ(c.groups, layout.groups) << label;
            EXPECT_EQ(c.rowsPerGroup, layout.rowsPerGroup) << label;
        }
        EXPECT_EQ((std::vector<float>{ 30.0f, 130.0f, 50.0f }), layout.cellWidths) << label;
        // Whatever the scale, the panel stays inside the picture (the
        // smallest scale aside, which this table does not reach).
        EXPECT_LE(layout.width, 2.0f * layout.referenceWidth) << label;
        EXPECT_LE(layout.height, 2.0f * layout.referenceHeight) << label;
    }
}

// The count in a row such as "64.0/s: card queue 60.0, hand-over 4.0; 35 in all".
static double figureAfter(const std::string& text, const std::string& label)
{
    size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}

// With the software card and the presenter as the program runs them: the
// overlay's figures are the frame path's. A burst of 40 frames from the card
// (faster than any loop takes them) shows as frames dropped, and frames keep
// being shown.
TEST(StatisticsOverlay, ShowsTheCardBurstAsDroppedFrames)
{
    ScopedWorkingDirectory workingDirectory;
    linkProgramData();
    // Late enough that a loaded machine has drawn the first frames before it.
    ScopedEnvironment faults("VEXA_CARD_FAULTS", "burst@3s:40");
    const auto burstTime = std::chrono::milliseconds(3000);
    FrameStats stats("");
    const CaptureMode& mode = *findCaptureMode(0x6e747370);  // NTSC progressive, 720 x 480
    {
        DeckLinkCapture capture(mode.displayMode, true, &stats);
        GLPresenter presenter(&capture, mode.width, mode.height, mode.rate, testMessages(), stats, nullptr);
        presenter.statisticsOverlay().setSource("software card, NTSC");
        presenter.statisticsOverlay().toggle();
        // Taken before the card's clock starts: the card's time is never ahead of it.
        auto start = std::chrono::steady_clock::now();
        capture.start();

        // The "Shown" row: "59.9 frames/s, 120 in all"; the "Dropped" row:
        // "64.0/s: card queue 60.0, hand-over 4.0; 35 in all". The rows are
        // read until the burst has shown and a later interval has shown
        // frames again, as long as that takes a loaded machine.
        double droppedBeforeBurst = -1.0, droppedInAll = 0.0, mostDroppedPerSecond = 0.0, shownPerSecond = 0.0;
        double shownWhenBurstSeen = -1.0;
        std::string lastRows;
        for (;;) {
            presenter.step();
            const OverlayPanel::Rows& rows = presenter.statisticsOverlay().rows();
            ASSERT_GE(rows.size(), 5u);
            // Read now: rows refreshed up to now, whatever the step took.
            auto elapsed = std::chrono::steady_clock::now() - start;
            droppedInAll = figureAfter(rows[2][1], "; ");
            double shownInAll = figureAfter(rows[1][1], ", ");
            if (elapsed < burstTime)
                droppedBeforeBurst = droppedInAll;
            else
                mostDroppedPerSecond = std::max(mostDroppedPerSecond, std::atof(rows[2][1].c_str()));
            lastRows = rows[1][1] + " | " + rows[2][1] + " | " + rows[4][1];
            if (elapsed >= burstTime && droppedBeforeBurst >= 0.0 && droppedInAll - droppedBeforeBurst >= 30.0 &&
                mostDroppedPerSecond >= 10.0) {
                if (shownWhenBurstSeen < 0.0)
                    shownWhenBurstSeen = shownInAll;
                else if (shownInAll > shownWhenBurstSeen) {
                    shownPerSecond = std::atof(rows[1][1].c_str());
                    break;
                }
            }
            if (elapsed > burstTime + std::chrono::seconds(30))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        presenter.shutdown();
        capture.stop();

        ASSERT_GE(droppedBeforeBurst, 0.0) << "no frame drawn before the burst";
        EXPECT_GE(droppedInAll - droppedBeforeBurst, 30.0) << lastRows;
        // The interval that held the burst shows it per second too (the
        // interval is half a second, longer when the loop is slow).
        EXPECT_GE(mostDroppedPerSecond, 10.0) << lastRows;
        // And an interval after it shows frames again.
        EXPECT_GT(shownPerSecond, 0.0) << lastRows;
        const OverlayPanel::Rows& rows = presenter.statisticsOverlay().rows();
        EXPECT_EQ(0u, rows[4][1].find("p50 ")) << lastRows;
        // The GPU's own times of the passes drawn, where the GL measures them.
        ASSERT_EQ("GPU per pass", rows[6][0]);
        if (presenter.framePath().passTimer().isSupported()) {
            EXPECT_NE(std::string::npos, rows[6][1].find("conversion ")) << rows[6][1];
            EXPECT_NE(std::string::npos, rows[6][1].find("overlay ")) << rows[6][1];
        }
    }
}
