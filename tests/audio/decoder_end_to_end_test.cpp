// A fixture stream from the software card through the renderer, the decoders
// and the output layer onto SDL's disk driver, which records what the device
// plays as 5.1 float frames: in this process, and through the program itself
// with the decoding switched on in startup.ini.

#include "audio/AudioRenderer.h"
#include "support/TestMessages.h"
#include "present/MessageOverlay.h"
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
        AudioRenderer renderer(capture, testMessages().showMessage());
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

// Tenth-of-a-second windows in which each slot carries its own tone and none of
// the other five.
const int WINDOW_FRAMES = 4800;

int windowsWithSixTones(const std::vector<float>& frames, double lfeAmplitude)
{
    // Short, so that many fall between the gaps a sound device slower than
    // the card makes (the disk driver is, by several percent); long enough
    // to hold six cycles of the LFE's tone, every tone on a bin of its own.
    const int window = WINDOW_FRAMES;
    int good = 0;
    for (int first = 0; first + window <= int(frames.size() / 6); first += window) {
        bool allSix = true;
        for (int slot = 0; slot < 6; ++slot) {
            // At the renderer's starting volume of 75 percent.
            double expected = 0.75 * (slot == 3 ? lfeAmplitude : 0.25);
            for (int tone = 0; tone < 6; ++tone) {
                // The renderer resamples by up to 0.5 percent to follow the
                // device's clock: the tone may lie that far off.
                double amplitude = 0.0;
                for (double off : { -0.005, -0.0025, 0.0, 0.0025, 0.005 })
                    amplitude = std::fmax(amplitude, toneAmplitude(frames, slot, SLOT_TONES[tone] * (1.0 + off), first, window));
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
        // Four seconds of bitstream hold 40 windows. The disk driver plays
        // slower than the card, the more so on a loaded machine, and each gap
        // that keeps the 5.1 stream bounded spoils a window or two.
        // A window passes only with all six tones in place, which no other
        // routing gives, so a couple of them show the channels.
        int good = windowsWithSixTones(frames, c.lfeAmplitude);
        std::printf("%s: %d of %d tenth-of-a-second windows carry the six tones, %d \"found\" lines\n", c.fixture,
                    good, int(frames.size() / 6 / WINDOW_FRAMES), countOccurrences(log, "# New DTS data stream found at pos "));
        EXPECT_GE(good, 2);
        if (!c.dd) {
            EXPECT_GE(countOccurrences(log, "# New DTS data stream found at pos "), 1) << log;
        }
    }
}

TEST(DecoderEndToEnd, ProgramDecodesWithTheSwitchInStartupIni)
{
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "No X display for the program's window";
    const std::string dist = distDirectory();
    struct Case {
        const char* fixture;
        const char* startupCommand;
        double lfeAmplitude;
    };
    const Case cases[] = {
        { "pcm_ac3_pcm.s16le", "toggleDDDecoding", 0.25 },
        { "pcm_dts_pcm.s16le", "toggleDTSDecoding", 0.081 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScopedWorkingDirectory workingDirectory;
        linkProgramData();
        runCommand("cp '" + dist + "/keys.ini' keys.ini");
        writeWholeFile("startup.ini", std::string(c.startupCommand) + "\n");
        // PAL, the smallest frames: on a loaded machine the program's drawing
        // then leaves the card fewer frames (and packets) to drop.
        // The program runs until its window closes, and SDL turns SIGTERM into an
        // event nobody reads: it is killed once six seconds of sound (music,
        // bitstream, music) are recorded, or after a minute. Start-up takes
        // seconds on a loaded machine, so no fixed time would do.
        const long wanted = 6L * 48000 * 6 * 4;
        runCommand("env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=output.raw VEXA_CARD_AUDIO='" + fixtureDirectory() + "/" +
                   c.fixture + "' '" + dist + "/vexa' -mode=PAL > /dev/null 2>&1 & program=$!; " +
                   "for i in $(seq 600); do [ $(stat -c %s output.raw 2>/dev/null || echo 0) -ge " +
                   std::to_string(wanted) + " ] && break; sleep 0.1; done; kill -KILL $program; wait $program");
        std::string recording = readWholeFile("output.raw");
        std::vector<float> frames(recording.size() / 4);
        std::memcpy(frames.data(), recording.data(), frames.size() * 4);
        ASSERT_GE(frames.size() / 6, 3u * 48000u) << "recording too short";
        int good = windowsWithSixTones(frames, c.lfeAmplitude);
        std::printf("program, %s: %d of %d tenth-of-a-second windows carry the six tones\n", c.fixture, good,
                    int(frames.size() / 6 / WINDOW_FRAMES));
        EXPECT_GE(good, 2);
        std::string log = readWholeFile("vexa.log");
        if (std::string(c.startupCommand) == "toggleDTSDecoding") {
            EXPECT_GE(countOccurrences(log, "# New DTS data stream found at pos "), 1);
        }
    }
}
