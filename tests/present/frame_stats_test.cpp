#include "present/FrameStats.h"
#include "support/Recording.h"
#include "support/TestFiles.h"
#include "support/VexaProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

static const char* const requiredKeys[] = {
    "delivered", "presented", "dropped_card", "dropped_handover",
    "upload_us_p50", "upload_us_p99", "upload_us_max",
    "swap_us_p50", "swap_us_p99", "swap_us_max",
    "finish_us_p50", "finish_us_p99", "finish_us_max",
};

// "key: value" lines in order of appearance; a malformed line fails the test.
static std::vector<std::pair<std::string, uint64_t>> parseSummary(const std::string& text)
{
    std::vector<std::pair<std::string, uint64_t>> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(": ");
        EXPECT_NE(std::string::npos, colon) << "line: " << line;
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 2);
        EXPECT_EQ(std::string::npos, value.find_first_not_of("0123456789")) << "line: " << line;
        entries.push_back({ line.substr(0, colon), std::stoull(value) });
    }
    return entries;
}

// The required keys first and in order, then the counts and percentiles agree.
static std::map<std::string, uint64_t> checkSummary(const std::string& text)
{
    std::vector<std::pair<std::string, uint64_t>> entries = parseSummary(text);
    size_t required = sizeof(requiredKeys) / sizeof(requiredKeys[0]);
    EXPECT_GE(entries.size(), required) << text;
    for (size_t i = 0; i < required && i < entries.size(); ++i)
        EXPECT_EQ(requiredKeys[i], entries[i].first) << text;
    std::map<std::string, uint64_t> values(entries.begin(), entries.end());
    EXPECT_EQ(values["delivered"], values["presented"] + values["dropped_card"] + values["dropped_handover"]) << text;
    for (const char* name : { "upload_us", "swap_us", "finish_us" }) {
        std::string key = name;
        EXPECT_LE(values[key + "_p50"], values[key + "_p99"]) << text;
        EXPECT_LE(values[key + "_p99"], values[key + "_max"]) << text;
    }
    return values;
}

// count - 1 times value, then last.
static std::vector<int64_t> withLast(int count, int64_t value, int64_t last)
{
    std::vector<int64_t> values((size_t)count - 1, value);
    values.push_back(last);
    return values;
}

TEST(FrameStats, PercentilesAreNearestRankToTheMicrosecond)
{
    struct Case {
        std::vector<int64_t> values;
        int p;
        uint64_t expected;
    } cases[] = {
        { {}, 50, 0 },
        { { 7 }, 50, 7 },
        { { 7 }, 99, 7 },
        { { 1, 2, 3, 4 }, 50, 2 },
        { { 4, 3, 2, 1 }, 99, 4 },
        { { -5, 10 }, 50, 0 },  // a clock step backwards counts as no delay
        { withLast(100, 1, 900), 99, 1 },  // the 100th of 100 lies above p99
        { withLast(99, 1, 900), 99, 900 },  // the 99th of 99 does not
        { { FrameStats::HISTOGRAM_US + 12345 }, 50, FrameStats::HISTOGRAM_US + 12345 },  // beyond the buckets: the max
        { { 3, FrameStats::HISTOGRAM_US * 2 }, 99, FrameStats::HISTOGRAM_US * 2 },
    };
    for (const Case& c : cases) {
        FrameStats::Histogram histogram;
        histogram.counts.assign(FrameStats::HISTOGRAM_US, 0);
        for (int64_t value : c.values)
            histogram.add(value);
        EXPECT_EQ(c.expected, histogram.percentile(c.p)) << "p" << c.p << " of " << c.values.size() << " values";
    }
}

// Events as the card's and the main thread's calls make them: 'a' a frame
// arrives and is copied in, 'c' one is dropped in the card's queue, 'p' the
// newest copied frame is presented, 'r' the last presented one is uploaded
// and presented again (a fault the counters must show).
TEST(FrameStats, CountsEachDeliveredFrameOnce)
{
    struct Case {
        const char* events;
        uint64_t delivered, presented, droppedCard, droppedHandover, outOfOrder;
    } cases[] = {
        { "", 0, 0, 0, 0, 0 },
        { "apapap", 3, 3, 0, 0, 0 },
        { "aaap", 3, 1, 0, 2, 0 },
        { "apaa", 3, 1, 0, 2, 0 },  // never taken before the end
        { "acapcca", 6, 1, 3, 2, 0 },
        { "apr", 1, 2, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        FrameStats stats("unused");
        uint64_t copied = 0, lastPresented = 0;
        for (const char* event = c.events; *event; ++event) {
            if (*event == 'a' || *event == 'c')
                stats.callbackEntered();
            if (*event == 'a') {
                stats.frameArriving(copied + 1);
                stats.frameCopied(++copied);
            } else if (*event == 'c') {
                stats.droppedInCardQueue();
            } else {
                if (*event == 'p')
                    lastPresented = copied;
                stats.uploadStarted(lastPresented);
                stats.swapReturned();
            }
        }
        std::vector<std::pair<std::string, uint64_t>> entries = parseSummary(stats.summary());
        std::map<std::string, uint64_t> values(entries.begin(), entries.end());
        SCOPED_TRACE(c.events);
        EXPECT_EQ(c.delivered, values["delivered"]);
        EXPECT_EQ(c.presented, values["presented"]);
        EXPECT_EQ(c.droppedCard, values["dropped_card"]);
        EXPECT_EQ(c.droppedHandover, values["dropped_handover"]);
        EXPECT_EQ(c.outOfOrder, values["out_of_order"]);
    }
}

// Vexa itself with the software card for a few seconds, ended by SIGTERM like
// any orderly end: the summary is complete and consistent, and no frame was
// shown twice or after a newer one. Its times are not judged here. (Named
// apart from the FrameStats tests: a sanitizer build of Vexa is too slow to
// show frames in these seconds, and its GL driver reports races of its own.)
// Vexa from build/dist in a directory of its own, started in the background
// with the environment given; waits for its window.
struct RunningVexa {
    ScopedWorkingDirectory workingDirectory;
    std::unique_ptr<VexaProcess> process;

    RunningVexa(const std::string& environment, const std::string& mode)
    {
        std::string dist = distDirectory();
        linkProgramData();
        runCommand("mkdir captures");
        writeWholeFile("keys.ini", "");
        writeWholeFile("startup.ini", "setAA(1)\n");
        process.reset(new VexaProcess("env VEXA_STATS=summary.txt " + environment + " '" + dist + "/vexa' -mode=" + mode));
        EXPECT_TRUE(process->started());
        // Frames flow once the window is up (start-up is slow in sanitizer builds).
        EXPECT_FALSE(process->window().empty()) << "the window did not open";
    }

    // The figures so far, through SIGUSR1.
    std::string summaryNow()
    {
        std::remove("summary.txt");
        process->signal("USR1");
        for (int i = 0; i < 100 && readWholeFile("summary.txt").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return readWholeFile("summary.txt");
    }

    // Ends it as a termination signal does; its exit status text.
    std::string terminate()
    {
        process->signal("TERM");
        process->waitForEnd(10);
        return process->status();
    }
};

TEST(StatsEndToEnd, VexaWritesAConsistentSummaryAtItsEnd)
{
    RunningVexa vexa("SDL_AUDIODRIVER=dummy", "NTSC");
    ASSERT_TRUE(vexa.process->started());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ("0", vexa.terminate());

    std::string summary = readWholeFile("summary.txt");
    ASSERT_FALSE(summary.empty()) << readWholeFile("error.log");
    std::map<std::string, uint64_t> values = checkSummary(summary);
    EXPECT_GT(values["presented"], 0u) << summary;
    EXPECT_EQ(1u, values.count("out_of_order")) << summary;
    EXPECT_EQ(0u, values["out_of_order"]) << summary;
}

// The card stops for two seconds, then races ahead with a burst, then reports
// a format change: Vexa goes on showing the newest frames, in order, with the
// card's tone still playing at the end, and ends normally.
TEST(StatsEndToEnd, PictureAndSoundComeBackAfterTheCardsFaults)
{
    RunningVexa vexa("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw "
                     "VEXA_CARD_FAULTS=pause@1s:2s,burst@4s:30,format@5s",
                     "NTSC");
    ASSERT_TRUE(vexa.process->started());
    // Past the last fault, counted from the window (the streams start before it).
    std::this_thread::sleep_for(std::chrono::seconds(6));
    std::map<std::string, uint64_t> before = checkSummary(vexa.summaryNow());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::map<std::string, uint64_t> after = checkSummary(vexa.summaryNow());
    EXPECT_GT(after["delivered"], before["delivered"] + 30);
    EXPECT_GT(after["presented"], before["presented"]);

    EXPECT_EQ("0", vexa.terminate());
    std::map<std::string, uint64_t> last = checkSummary(readWholeFile("summary.txt"));
    EXPECT_EQ(0u, last["out_of_order"]);
    std::string log = readWholeFile("vexa.log");
    EXPECT_NE(std::string::npos, log.find("Input Format changed! Not implemented.")) << log;

    // The tone is in the recording's last quarter second.
    std::string sound = readWholeFile("sound.raw");
    ASSERT_GT(sound.size(), 48000u / 4 * 24);
    EXPECT_GT(loudestInAQuarterSecond(sound, true), 0.1f);
}

// Without VEXA_STATS, SIGUSR1 is ignored, not the end of Vexa; a summary that
// cannot be written (a full disk) is reported in the log.
TEST(StatsEndToEnd, SignalWithoutStatisticsAndFailedWritesAreHarmless)
{
    {
        RunningVexa vexa("SDL_AUDIODRIVER=dummy VEXA_STATS=", "NTSC");
        ASSERT_TRUE(vexa.process->started());
        vexa.process->signal("USR1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ("0", vexa.terminate());
    }
    {
        RunningVexa vexa("SDL_AUDIODRIVER=dummy VEXA_STATS=/dev/full", "NTSC");
        ASSERT_TRUE(vexa.process->started());
        vexa.process->signal("USR1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ("0", vexa.terminate());
        std::string log = readWholeFile("vexa.log");
        EXPECT_NE(std::string::npos, log.find("Warning: Could not write the frame statistics to /dev/full: No space left on device\n"))
            << log;
    }
}

// Only a file named in VEXA_STATS keeps the summary (and its histograms);
// otherwise the statistics hold the live figures alone.
TEST(FrameStats, SummaryKeptOnlyWithTheVariable)
{
    struct Case {
        const char* value;  // null: unset
        bool keepsSummary;
    } cases[] = { { nullptr, false }, { "", false }, { "summary.txt", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("VEXA_STATS", c.value, 1);
        else
            unsetenv("VEXA_STATS");
        std::unique_ptr<FrameStats> stats = frameStatsFromEnvironment();
        ASSERT_TRUE(stats != nullptr);
        EXPECT_EQ(c.keepsSummary, stats->keepsSummary());
        EXPECT_EQ(c.keepsSummary ? (size_t)FrameStats::HISTOGRAM_US : 0u, stats->finishLatency().counts.size());
    }
    unsetenv("VEXA_STATS");
}

// The sound output's figures join the summary once attached, per stream, and
// stay in it after their source is let go.
TEST(FrameStats, SoundFiguresPerStreamWhileAttachedAndAfter)
{
    struct FixedSound : SoundStatistics {
        Figures figures(Stream stream) const override
        {
            Figures f;
            f.bufferedMsP50 = 52.1 + stream;
            f.bufferedMsP99 = 54.5 + stream;
            f.cuts = 3 * stream;
            f.silences = 2 + stream;
            return f;
        }
    };
    FrameStats stats("unused");
    EXPECT_EQ(std::string::npos, stats.summary().find("sound_"));
    std::map<std::string, uint64_t> expected = {
        { "sound_stereo_buffered_us_p50", 52100 }, { "sound_stereo_buffered_us_p99", 54500 },
        { "sound_stereo_cuts", 0 }, { "sound_stereo_silences", 2 },
        { "sound_expanded_buffered_us_p50", 53100 }, { "sound_expanded_cuts", 3 },
        { "sound_surround_buffered_us_p99", 56500 }, { "sound_surround_cuts", 6 }, { "sound_surround_silences", 4 },
    };
    {
        FixedSound sound;
        stats.attachSound(&sound);
        std::map<std::string, uint64_t> values = checkSummary(stats.summary());
        for (const auto& entry : expected)
            EXPECT_EQ(entry.second, values[entry.first]) << entry.first;
        stats.detachSound();
    }
    std::map<std::string, uint64_t> values = checkSummary(stats.summary());
    for (const auto& entry : expected)
        EXPECT_EQ(entry.second, values[entry.first]) << entry.first;
}
