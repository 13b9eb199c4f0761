// A fixture stream from the software card through the renderer, the decoders
// and the output layer onto SDL's disk driver, which records what the device
// plays as 5.1 float frames.

#include "audio/AudioRenderer.h"
#include "capture/DeckLinkCapture.h"
#include "decoder_fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Plays a fixture for its first seconds and returns the recording.
std::vector<float> playThroughCard(const std::string& fixture, bool dd, double seconds)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    setenv("VEXA_CARD_AUDIO", (fixtureDirectory() + "/" + fixture).c_str(), 1);
    {
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        AudioRenderer renderer(capture);
        if (dd)
            renderer.toggleDDDecoding();
        else
            renderer.toggleDTSDecoding();
        capture.start();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        capture.stop();
    }
    unsetenv("VEXA_CARD_AUDIO");
    std::string recording = readWholeFile("output.raw");
    std::vector<float> frames(recording.size() / 4);
    std::memcpy(frames.data(), recording.data(), frames.size() * 4);
    return frames;
}

// Quarter-second windows in which each slot carries its own tone and none of
// the other five.
int windowsWithSixTones(const std::vector<float>& frames, double lfeAmplitude)
{
    const double tones[6] = { 300, 500, 700, 60, 900, 1100 }; // FL FR C LFE RL RR
    const int window = 12000;
    int good = 0;
    for (int first = 0; first + window <= int(frames.size() / 6); first += window) {
        bool allSix = true;
        for (int slot = 0; slot < 6; ++slot) {
            // At the renderer's starting volume of 75 percent.
            double expected = 0.75 * (slot == 3 ? lfeAmplitude : 0.25);
            for (int tone = 0; tone < 6; ++tone) {
                double amplitude = toneAmplitude(frames, slot, tones[tone], first, window);
                allSix = allSix && (tone == slot ? amplitude > 0.8 * expected : amplitude < 0.1 * expected);
            }
        }
        good += allSix;
    }
    return good;
}

} // namespace

TEST(DecoderEndToEnd, SoftwareCardBitstreamPlaysSixTonesOnSixChannels)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    struct Case {
        const char* fixture;
        bool dd;
        double lfeAmplitude;
    };
    // One second of PCM music, four of bitstream, one of music again.
    const Case cases[] = {
        { "pcm_ac3_pcm.s16le", true, 0.25 },
        { "pcm_dts_pcm.s16le", false, 0.081 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        testing::internal::CaptureStdout();
        std::vector<float> frames = playThroughCard(c.fixture, c.dd, 6.0);
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_GE(frames.size() / 6, 3u * 48000u) << "recording too short";
        // Four seconds of bitstream hold 16 windows. On a loaded machine the
        // card drops frames with their packets: each drop spoils a window or
        // two and makes the DTS decoder lose the stream and find it again.
        // A window passes only with all six tones in place, which no other
        // routing gives, so a couple of them show the channels.
        int good = windowsWithSixTones(frames, c.lfeAmplitude);
        std::printf("%s: %d of %d quarter-second windows carry the six tones, %d \"found\" lines\n", c.fixture,
                    good, int(frames.size() / 6 / 12000), countOccurrences(log, "# New DTS data stream found at pos "));
        EXPECT_GE(good, 2);
        if (!c.dd) {
            EXPECT_GE(countOccurrences(log, "# New DTS data stream found at pos "), 1) << log;
        }
    }
}
