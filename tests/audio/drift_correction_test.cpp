// The sound's drift correction against a simulated device whose clock runs a
// little slow or fast against the card's, or that stalls: the renderer is
// fed the card's packets (59.94 Hz) and the device's takes (240 frames each)
// in the order their clocks give, with playback held so that nothing else
// drains the queue. An hour of sound takes seconds.
#include "audio_test_support.h"
#include "decoder_fixtures.h"

#include "audio/DriftController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const double PACKET_SECONDS = 1001.0 / 60000.0;

// The sanitizer builds check memory and threads, not the figures, and run
// many times slower: there the long run is ten minutes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const double LONG_RUN_SECONDS = 600.0;
#else
const double LONG_RUN_SECONDS = 3600.0;
#endif
const int DEVICE_TAKE = 240;

struct Stall {
    double atSeconds = -1.0;
    double seconds = 0.0;
};

// What one simulated run saw, from the end of the warm-up on.
struct DriftRun {
    std::vector<double> bufferedMs;  // before each push, the underrun rule's silence left out
    uint64_t cuts = 0, silences = 0;
    double worstOffTargetMs = 0.0;
    double lastCorrectionPpm = 0.0;
    std::string log;

    double percentile(int p) const
    {
        std::vector<double> sorted = bufferedMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * p / 100)];
    }
};

// Card packet k holds the samples of its period: 800 or 801 frames at 59.94 Hz.
int packetFrames(int64_t k)
{
    return (int)((k + 1) * 48048 / 60 - k * 48048 / 60);
}

// Feeds `packets` (stereo sample frames, cycled) through the renderer for
// `seconds` of card time against a device `ppm` off the card's clock.
class DriftSimulation : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        renderer->setDriftCorrection(true);
    }

    DriftRun run(HSTREAM stream, int frameBytes, const std::string& source, double ppm, double seconds,
                 double warmUpSeconds, Stall stall = Stall(), double targetFrames = 2500.0)
    {
        DriftRun result;
        CapturedStdout output("log.txt");
        const double deviceTakeSeconds = DEVICE_TAKE / (48000.0 * (1.0 + ppm * 1e-6));
        std::vector<short> packet(2 * 1920);
        std::vector<float> taken(6 * DEVICE_TAKE);
        size_t sourceFrames = source.size() / 4, sourcePosition = 0;
        int64_t takes = 0;
        SoundStatistics::Stream which = stream == renderer->surroundStream() ? SoundStatistics::SURROUND
                                        : stream == renderer->expandedStream() ? SoundStatistics::EXPANDED
                                                                              : SoundStatistics::STEREO;
        SoundStatistics::Figures atWarmUp;
        bool warm = false;
        for (int64_t k = 0; (k + 1) * PACKET_SECONDS <= seconds; ++k) {
            double packetTime = (k + 1) * PACKET_SECONDS;
            // The device's takes due before this packet arrives.
            for (double t = (takes + 1) * deviceTakeSeconds; t <= packetTime; t = (++takes + 1) * deviceTakeSeconds) {
                if (t >= stall.atSeconds && t < stall.atSeconds + stall.seconds)
                    continue;  // stalled: this take never happens
                bassTakeFrames(stream, taken.data(), DEVICE_TAKE);
            }
            if (!warm && packetTime >= warmUpSeconds) {
                warm = true;
                atWarmUp = renderer->statistics().figures(which);
            }
            if (warm) {
                double ms = queuedBytes(stream) / frameBytes * 1000.0 / 48000.0;
                result.bufferedMs.push_back(ms);
                result.worstOffTargetMs = std::max(result.worstOffTargetMs, std::fabs(ms - targetFrames / 48.0));
            }
            int frames = packetFrames(k);
            for (int f = 0; f < frames; ++f, sourcePosition = (sourcePosition + 1) % sourceFrames)
                std::memcpy(&packet[2 * f], &source[sourcePosition * 4], 4);
            renderer->audioArrived(frames, packet.data());
        }
        SoundStatistics::Figures end = renderer->statistics().figures(which);
        result.cuts = end.cuts - atWarmUp.cuts;
        result.silences = end.silences - atWarmUp.silences;
        result.lastCorrectionPpm = end.correctionPpm;
        output.restore();
        result.log = output.text();
        return result;
    }
};

// A second of a 440 Hz tone, stereo 16-bit.
std::string toneSource()
{
    std::string bytes(48000 * 4, '\0');
    for (int i = 0; i < 48000; ++i) {
        short value = (short)std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        std::memcpy(&bytes[i * 4], &value, 2);
        std::memcpy(&bytes[i * 4 + 2], &value, 2);
    }
    return bytes;
}

void report(const char* what, const DriftRun& r)
{
    std::printf("%s: buffered p50 %.2f ms, p99 %.2f ms, min %.2f, max %.2f, worst off target %.2f ms; "
                "cuts %llu, silences %llu; correction %.1f ppm\n",
                what, r.percentile(50), r.percentile(99), *std::min_element(r.bufferedMs.begin(), r.bufferedMs.end()),
                *std::max_element(r.bufferedMs.begin(), r.bufferedMs.end()), r.worstOffTargetMs,
                (unsigned long long)r.cuts, (unsigned long long)r.silences, r.lastCorrectionPpm);
}

}  // namespace

// An hour against a device 200 ppm slow and one 200 ppm fast: after the first
// three minutes no packet is cut, no silence is added, and the buffered time
// stays within 5 ms of its target.
TEST_F(DriftSimulation, AnHourAtTwoHundredPpmStaysOnTargetWithoutCuts)
{
    std::string tone = toneSource();
    // The expanded stream's correction is the same code on another stream:
    // ten minutes show it.
    struct Case {
        const char* name;
        bool expand;
        double ppm, seconds;
    } cases[] = {
        { "stereo, device 200 ppm slow", false, -200, LONG_RUN_SECONDS },
        { "stereo, device 200 ppm fast", false, +200, LONG_RUN_SECONDS },
        { "expanded, device 200 ppm slow", true, -200, 600 },
        { "expanded, device 200 ppm fast", true, +200, 600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.expand)
            renderer->toggleExpandStereo();
        HSTREAM stream = c.expand ? renderer->expandedStream() : renderer->basicStream();
        DriftRun r = run(stream, c.expand ? 8 : 4, tone, c.ppm, c.seconds, 180.0);
        report(c.name, r);
        EXPECT_EQ(0u, r.cuts);
        EXPECT_EQ(0u, r.silences);
        EXPECT_LE(r.worstOffTargetMs, 5.0);
        // The correction has found the clocks' difference.
        EXPECT_NEAR(c.ppm, r.lastCorrectionPpm, 20.0);
    }
}

// A device that stops taking sound for a moment: a short stall is absorbed by
// the resampling alone; during a long one the queue grows, packets are cut
// (the last resort) until it is back under the upper limit, and the
// resampling then steers it back to the target.
TEST_F(DriftSimulation, AStalledDeviceIsSteeredBackToTheTarget)
{
    std::string tone = toneSource();
    struct Case {
        const char* name;
        double stallSeconds;
        bool cutsExpected;
    } cases[] = {
        { "12 ms stall", 0.012, false },
        { "150 ms stall", 0.150, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Stall stall;
        stall.atSeconds = 200.0;
        stall.seconds = c.stallSeconds;
        // Through the stall and the two minutes after it.
        DriftRun during = run(renderer->basicStream(), 4, tone, -200, 320.0, 180.0, stall);
        report(c.name, during);
        EXPECT_EQ(0u, during.silences);
        EXPECT_EQ(c.cutsExpected, during.cuts > 0);
        EXPECT_LE(during.cuts, 50u);
        // Back on target two minutes after it: the last 20 s within 5 ms.
        size_t last20s = (size_t)(20.0 / PACKET_SECONDS);
        double worst = 0.0;
        for (size_t i = during.bufferedMs.size() - last20s; i < during.bufferedMs.size(); ++i)
            worst = std::max(worst, std::fabs(during.bufferedMs[i] - 2500.0 / 48.0));
        EXPECT_LE(worst, 5.0);
    }
}

// DTS and Dolby Digital decoding with a device running slow: the 5.1
// stream's buffered time stays bounded like the stereo stream's. With the
// correction it is steered (200 ppm) without cuts; without it (and a device
// 1000 ppm slow, to get there soon) shortened blocks, the last resort, hold it
// under the upper limit, where it used to grow until the queue was full.
TEST_F(DriftSimulation, The51StreamStaysBoundedWithDecodingOn)
{
    struct Case {
        const char* name;
        const char* fixture;
        bool dd;
        bool correction;
        double ppm, seconds, warmUpSeconds;
    } cases[] = {
        { "DD, corrected", "ac3_448k_51_iec.s16le", true, true, -200, 300, 150 },
        { "DTS, corrected", "dts_1509750_51_iec.s16le", false, true, -200, 300, 150 },
        { "DD, uncorrected", "ac3_448k_51_iec.s16le", true, false, -1000, 120, 60 },
        { "DTS, uncorrected", "dts_1509750_51_iec.s16le", false, false, -1000, 120, 60 },
    };
    const double target = (750.0 + 3500.0) / 2;
    const double limitMs = AudioRenderer::SURROUND_OVERRUN_LIMIT / 24 / 48.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        renderer->setDriftCorrection(c.correction);
        if (c.dd)
            renderer->toggleDDDecoding();
        else
            renderer->toggleDTSDecoding();
        // The fixtures hold whole bursts, so they loop without a seam.
        std::string stream = loadFixture(c.fixture);
        DriftRun r = run(renderer->surroundStream(), 24, stream, c.ppm, c.seconds, c.warmUpSeconds, Stall(), target);
        report(c.name, r);
        EXPECT_EQ(std::string::npos, r.log.find("Failed to push")) << "the queue filled up";
        EXPECT_EQ(0u, r.silences);
        // Measured as each packet arrives: a decoded frame (32 ms) may have
        // been pushed just below the limit.
        EXPECT_LE(*std::max_element(r.bufferedMs.begin(), r.bufferedMs.end()), limitMs + 33.0);
        if (c.correction) {
            EXPECT_EQ(0u, r.cuts);
            EXPECT_NEAR(c.ppm, r.lastCorrectionPpm, 30.0);
        } else {
            EXPECT_GT(r.cuts, 0u);
        }
    }
}
