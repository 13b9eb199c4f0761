// The software card's tone through the renderer to the device, recorded by
// SDL's disk driver: the right tone on the right channels, stereo and expanded.
#include "audio_test_support.h"
#include "support/TestMessages.h"

#include "platform/decklink/TestTone.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Recording {
    std::vector<float> frames;  // 5.1 float, as the device played it
    std::string logAfterFirstSecond;
    std::string wholeLog;
    double seconds = 0.0;  // from the device's start to its end
};

Recording recordCardTone(bool expand, int seconds)
{
    Recording recording;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    bassHoldPlayback(false);
    {
        CapturedStdout output("log.txt");
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        auto started = std::chrono::steady_clock::now();
        std::unique_ptr<AudioRenderer> renderer(new AudioRenderer(capture, testMessages().showMessage()));
        if (expand)
            renderer->toggleExpandStereo();
        capture.start();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        size_t settled = output.text().size();
        std::this_thread::sleep_for(std::chrono::seconds(seconds - 1));
        capture.stop();
        renderer.reset();
        recording.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        recording.wholeLog = output.text();
        recording.logAfterFirstSecond = recording.wholeLog.substr(settled);
    }
    std::string bytes = readWholeFile("output.raw");
    recording.frames.resize(bytes.size() / sizeof(float));
    std::memcpy(recording.frames.data(), bytes.data(), recording.frames.size() * sizeof(float));
    return recording;
}

// Frames where the front pair carries sound; silence blocks added at an
// underrun, and the silence before the first packet, are exact zeros.
bool soundInFront(const std::vector<float>& frames, size_t i)
{
    return frames[i * 6] != 0.0f || frames[i * 6 + 1] != 0.0f;
}

double rootMeanSquareOfSound(const std::vector<float>& frames, size_t first, size_t last, int channel)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = first; i < last; ++i) {
        if (soundInFront(frames, i)) {
            sum += (double)frames[i * 6 + channel] * frames[i * 6 + channel];
            ++count;
        }
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

// Cycles per second of a channel while there is sound, from its sign changes.
double crossingFrequency(const std::vector<float>& frames, size_t first, size_t last, int channel)
{
    int changes = 0;
    size_t count = 0;
    for (size_t i = first + 1; i < last; ++i) {
        if (soundInFront(frames, i) && soundInFront(frames, i - 1)) {
            changes += (frames[i * 6 + channel] >= 0.0f) != (frames[(i - 1) * 6 + channel] >= 0.0f);
            ++count;
        }
    }
    return count ? changes / 2.0 / (count / 48000.0) : 0.0;
}

// Longest run of frames in which both front channels are silent.
size_t longestSilence(const std::vector<float>& frames, size_t first, size_t last)
{
    size_t longest = 0, run = 0;
    for (size_t i = first; i < last; ++i) {
        bool silent = frames[i * 6] == 0.0f && frames[i * 6 + 1] == 0.0f;
        run = silent ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return longest;
}

size_t countOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(AudioEndToEnd, CardToneOnTheFrontPairAndWithExpansionOnTheRearPairToo)
{
    for (bool expand : {false, true}) {
        SCOPED_TRACE(expand ? "expansion on" : "expansion off");
        ScopedWorkingDirectory directory;
        Recording recording = recordCardTone(expand, 4);
        size_t frameCount = recording.frames.size() / 6;
        // The disk driver sleeps 5 ms after each 5 ms it writes, so it plays
        // slower than real time, the more so on a busy machine.
        ASSERT_GT(frameCount, 48000u * 2) << "the device played less than 2 s in 4";

        // From the second second on; the last 0.1 s may hold the end of the run.
        size_t first = 48000, last = frameCount - 4800;
        const double toneRms = 8192.0 / 32768.0 * 0.75 / std::sqrt(2.0);  // the card's tone at 75 percent
        struct Expect {
            int channel;
            double hz;  // 0: silent
        } expected[] = {
            {0, TestTone::LEFT_HZ}, {1, TestTone::RIGHT_HZ}, {2, 0}, {3, 0},
            {4, expand ? (double)TestTone::LEFT_HZ : 0.0}, {5, expand ? (double)TestTone::RIGHT_HZ : 0.0},
        };
        size_t soundFrames = 0;
        for (size_t i = first; i < last; ++i)
            soundFrames += soundInFront(recording.frames, i);
        ASSERT_GT(soundFrames, 9600u) << "less than 0.2 s of sound to judge";
        for (const Expect& e : expected) {
            SCOPED_TRACE(testing::Message() << "channel " << e.channel);
            double rms = rootMeanSquareOfSound(recording.frames, first, last, e.channel);
            if (e.hz == 0.0) {
                EXPECT_EQ(0.0, rms);
                continue;
            }
            EXPECT_NEAR(toneRms, rms, 0.05 * toneRms);
            // Packets shortened at an overrun lose their tails: a few crossings more or less.
            EXPECT_NEAR(e.hz, crossingFrequency(recording.frames, first, last, e.channel), 0.05 * e.hz);
        }
        if (expand) {
            int differing = 0;
            for (size_t i = first; i < last; ++i)
                differing += recording.frames[i * 6 + 4] != recording.frames[i * 6] ||
                             recording.frames[i * 6 + 5] != recording.frames[i * 6 + 1];
            EXPECT_EQ(0, differing) << "rear frames that are not the front pair";
        }

        // Gaps and underruns depend on how busy the machine is (a late card
        // drops frames with their sound): reported, not asserted.
        std::printf("%s: %zu frames played in %.2f s; after the first second %zu frames with sound, longest "
                    "silence %zu frames, %zu underrun reports; %zu overrun reports in all\n",
                    expand ? "expanded" : "stereo", frameCount, recording.seconds, soundFrames,
                    longestSilence(recording.frames, first, last), countOf(recording.logAfterFirstSecond, "UNDERRUN"),
                    countOf(recording.wholeLog, "OVERRUN"));
    }
}

namespace {

// Passes every packet on to the renderer and counts them.
struct CountingForwarder : AudioListener {
    AudioListener* renderer = nullptr;
    std::atomic<int> packets{0};
    void audioArrived(int sampleFrameCount, short* samples) override
    {
        ++packets;
        renderer->audioArrived(sampleFrameCount, samples);
    }
};

// Holds the card's thread for 40 ms every 40th frame: the frame after it is
// then late, with a newer one queued behind it, and the card drops it.
struct StallingFrameListener : FrameListener {
    std::atomic<int> frames{0};
    void frameArrived(const void*) override
    {
        if (++frames % 40 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
};

// A jump in a recorded ramp: where, and by how many steps.
struct Jump {
    size_t frame;
    double steps;
};

// The recorded left channel as ramp steps, from the first sound on; returns
// the places where it does not go on by one step a frame, leaving out the
// ramp's own wrap (and the filter's ringing around it).
std::vector<Jump> rampJumps(const std::vector<float>& frames, size_t skipFrames)
{
    size_t count = frames.size() / 6;
    size_t first = 0;
    while (first < count && frames[first * 6] == 0.0f)
        ++first;
    std::vector<double> steps;
    for (size_t i = first + skipFrames; i + 4800 < count; ++i)
        steps.push_back(frames[i * 6] * 32768.0 / 0.75);  // at the starting volume of 75 percent
    std::vector<bool> nearWrap(steps.size(), false);
    for (size_t i = 1; i < steps.size(); ++i) {
        if (steps[i] - steps[i - 1] < -16000) {
            for (size_t j = i >= 64 ? i - 64 : 0; j < i + 64 && j < steps.size(); ++j)
                nearWrap[j] = true;
        }
    }
    std::vector<Jump> jumps;
    for (size_t i = 1; i < steps.size(); ++i) {
        double step = steps[i] - steps[i - 1];
        if (nearWrap[i] || std::fabs(step - 1.0) <= 8.0)
            continue;
        // One jump, however many frames it is spread over by the filter.
        if (!jumps.empty() && i - jumps.back().frame < 1000)
            continue;
        jumps.push_back({ i, step });
    }
    return jumps;
}

}  // namespace

// Frames the card drops because newer ones are queued behind them are not
// shown, but their sound is played: the recording of a ramp has no jump of a
// whole packet, and no more jumps than the renderer made cuts and silence
// blocks (the disk driver plays slower than the card, so there are cuts).
TEST(AudioEndToEnd, TheSoundOfFramesTheCardDropsIsPlayed)
{
    ScopedWorkingDirectory directory;
    std::string ramp(32768 * 4, '\0');
    for (int i = 0; i < 32768; ++i) {
        short value = (short)(i - 16384);
        std::memcpy(&ramp[i * 4], &value, 2);
        std::memcpy(&ramp[i * 4 + 2], &value, 2);
    }
    writeWholeFile("ramp.s16le", ramp);
    setenv("VEXA_CARD_AUDIO", "ramp.s16le", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    bassHoldPlayback(false);
    StallingFrameListener frames;
    CountingForwarder packets;
    std::string log;
    int lastResorts = 0;  // cuts and silence blocks
    {
        CapturedStdout output("log.txt");
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        AudioRenderer renderer(capture, testMessages().showMessage());
        packets.renderer = &renderer;
        capture.audioListener = &packets;
        capture.frameListener = &frames;
        capture.start();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        capture.stop();
        log = output.text();
        SoundStatistics::Figures figures = renderer.statistics().figures(SoundStatistics::STEREO);
        lastResorts = (int)(figures.cuts + figures.silences);
    }
    unsetenv("VEXA_CARD_AUDIO");
    ASSERT_GT(packets.packets.load(), frames.frames.load()) << "the card dropped no frame";

    std::string bytes = readWholeFile("output.raw");
    std::vector<float> recording(bytes.size() / sizeof(float));
    std::memcpy(recording.data(), bytes.data(), recording.size() * sizeof(float));
    // The disk driver plays slower than the card, on a loaded machine much slower.
    ASSERT_GT(recording.size() / 6, 48000u + 24000u) << "the device played less than 1.5 s in 3";
    std::vector<Jump> jumps = rampJumps(recording, 24000);
    for (const Jump& jump : jumps) {
        double missing = std::fmod(jump.steps - 1.0 + 32768.0, 32768.0);
        EXPECT_FALSE(missing > 780 && missing < 820) << "a packet's sound is missing at frame " << jump.frame;
    }
    EXPECT_LE((int)jumps.size(), lastResorts) << log;
    std::printf("%d packets for %d frames shown; %zu jumps in the ramp, %d cuts and silences\n", packets.packets.load(),
                frames.frames.load(), jumps.size(), lastResorts);
}
