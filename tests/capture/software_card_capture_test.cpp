// DeckLinkCapture on the software card, as the program runs it: the card
// chosen and shaped by the environment, real streams on the card's thread.
#include "platform/CaptureModes.h"
#include "capture/CaptureTestSupport.h"
#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

const BMDDisplayMode hp59 = 0x68703539;
const BMDDisplayMode Hp25 = 0x48703235;
const BMDDisplayMode palp = 0x70616c70;
const BMDDisplayMode ntsp = 0x6e747370;

class SoftwareCardCapture : public UnconfiguredCardTest {};

std::string openingError(BMDDisplayMode mode, bool audioDisabled)
{
    CapturedStdout output;
    try {
        DeckLinkCapture capture(mode, audioDisabled);
    } catch (const std::runtime_error& error) {
        output.restore();
        EXPECT_STREQ("Error during DeckLinkCapture initialization.", error.what());
        return readWholeFile("error.log");
    }
    return "";
}

TEST_F(SoftwareCardCapture, StartUpLinesNativeAndWithConversion)
{
    struct Case {
        const char* cardModes;
        BMDDisplayMode mode;
        bool audioDisabled;
        const char* expected;
    };
    const Case cases[] = {
        { nullptr, hp59, false,
          "Found Vexa Software Capture Card capture hardware.\n"
          "Display mode 720p 59.94Hz, 8 bit YUV supported..\n"
          "Enabled Audio, 16 bit @ 48KHz\n" },
        { "720p5994,1080p25*", Hp25, false,
          "Found Vexa Software Capture Card capture hardware.\n"
          "Display mode 1080p 25Hz, 8 bit YUV supported. (with conversion).\n"
          "Enabled Audio, 16 bit @ 48KHz\n" },
        { "PAL", palp, true,
          "Found Vexa Software Capture Card capture hardware.\n"
          "Display mode PAL progressive (720x576@50Hz), 8 bit YUV supported..\n" },
    };
    for (const Case& c : cases) {
        ScopedEnvironment cardModes("VEXA_CARD_MODES", c.cardModes);
        CapturedStdout output;
        { DeckLinkCapture capture(c.mode, c.audioDisabled); }
        output.restore();
        EXPECT_EQ(c.expected, output.text());
    }
}

TEST_F(SoftwareCardCapture, OpeningFailuresNameTheirCause)
{
    writeWholeFile("short.uyvy", std::string(1280 * 720 * 2 - 1, '\x80'));
    writeWholeFile("short.pcm", "abc");
    struct Case {
        const char* variable;
        const char* value;
        bool audioDisabled;
        const char* message;
    };
    const Case cases[] = {
        { "VEXA_CARD", "none", false, "# Message: Failed to get DeckLink instance.\n" },
        { "VEXA_CARD_MODES", "PAL,1080p25*", false,
          "# Check: support != bmdDisplayModeNotSupported\n# Message: Requested display mode not supported.\n" },
        { "VEXA_CARD_VIDEO", "missing.uyvy", false, "Could not open capture source \"missing.uyvy\"" },
        { "VEXA_CARD_VIDEO", "short.uyvy", false,
          "Capture source \"short.uyvy\" is shorter than one 1280x720 UYVY frame (1843199 of 1843200 bytes)." },
        { "VEXA_CARD_AUDIO", "missing.pcm", false, "Could not open capture source \"missing.pcm\"" },
        { "VEXA_CARD_AUDIO", "short.pcm", false, "Capture source \"short.pcm\" is shorter than one stereo 16-bit sample frame" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScopedEnvironment environment(c.variable, c.value);
        std::string report = openingError(hp59, c.audioDisabled);
        EXPECT_NE(std::string::npos, report.find(c.message)) << report;
    }
}

TEST_F(SoftwareCardCapture, AudioSourceIsNotOpenedWithAudioDisabled)
{
    ScopedEnvironment environment("VEXA_CARD_AUDIO", "missing.pcm");
    CapturedStdout output;
    bool opened = false;
    try {
        DeckLinkCapture capture(hp59, true);
        opened = true;
    } catch (const std::runtime_error&) {
    }
    output.restore();
    EXPECT_TRUE(opened);
}

TEST_F(SoftwareCardCapture, StreamsDeliverFramesWithTheirAudioUntilStopped)
{
    for (bool audioDisabled : { false, true }) {
        SCOPED_TRACE(audioDisabled ? "audio disabled" : "audio enabled");
        CapturedStdout output;
        DeckLinkCapture capture(palp, audioDisabled);
        output.restore();
        CountingFrameListener frames;
        CountingAudioListener packets;
        capture.frameListener = &frames;
        capture.audioListener = &packets;
        EXPECT_TRUE(capture.start());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Both counts are read once stop has returned: the card hands a frame
        // and its packet over in one call, so they match only between calls.
        capture.stop();
        const int framesAtStop = frames.frames;
        const int packetsAtStop = packets.packets;
        capture.stop();

        EXPECT_GE(framesAtStop, 10);  // 20 at 50 Hz, fewer on a loaded machine
        EXPECT_LE(framesAtStop, 21);
        // A frame dropped on a loaded machine still brings its sound.
        if (audioDisabled)
            EXPECT_EQ(0, packetsAtStop);
        else
            EXPECT_GE(packetsAtStop, framesAtStop);
        EXPECT_EQ(960L * packetsAtStop, packets.sampleFrames);
        // Nothing arrives after stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(framesAtStop, frames.frames);
        EXPECT_EQ(packetsAtStop, packets.packets);
    }
}

TEST_F(SoftwareCardCapture, ASlowListenerMakesTheCaptureDropFramesButNotTheirAudio)
{
    CapturedStdout output;
    DeckLinkCapture capture(ntsp, false);
    output.restore();
    struct SlowListener : CountingFrameListener {
        void frameArrived(const void* bytes) override
        {
            CountingFrameListener::frameArrived(bytes);
            if (frames == 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // six periods
        }
    } frames;
    CountingAudioListener packets;
    capture.frameListener = &frames;
    capture.audioListener = &packets;
    capture.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    capture.stop();

    // 500 ms is 30 frames; at least the frames held during the stall but one
    // were not shown, and delivery went on after it. Every frame's sound was
    // delivered, the dropped ones' too.
    EXPECT_LE(frames.frames, 30 - 4);
    EXPECT_GT(frames.frames, 3);
    EXPECT_GE(packets.packets, frames.frames + 3);
}

TEST_F(SoftwareCardCapture, TheProgramFindsTheCardAndLogsTheMode)
{
    // Machines without a sound device run the program's audio output on SDL's dummy driver.
    struct Case {
        const char* environment;
        const char* arguments;
        bool opens;
        const char* logged;
    };
    const Case cases[] = {
        { "", "", true,
          "Found Vexa Software Capture Card capture hardware.\n"
          "Display mode 720p 59.94Hz, 8 bit YUV supported..\n"
          "Enabled Audio, 16 bit @ 48KHz\n" },
        { "VEXA_CARD_MODES=NTSC*", "-mode=NTSC -disable-audio", true,
          "Found Vexa Software Capture Card capture hardware.\n"
          "Display mode NTSC progressive (720x480@59.94Hz), 8 bit YUV supported. (with conversion).\n" },
        { "VEXA_CARD=none", "", false, "" },
    };
    // The program finds its data beside itself; exit at start-up ends each run.
    writeWholeFile("startup.ini", "exit\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string errors;
        int status = runCommand(std::string("env SDL_AUDIODRIVER=dummy ") + c.environment + " " + distDirectory() + "/vexa " +
                                    c.arguments + " 2>&1",
                                &errors);
        // What follows the capture's lines belongs to the later parts of start-up.
        // The capture's lines come right after the lines naming the files in use.
        std::string log = readWholeFile("vexa.log");
        size_t filesEnd = log.find('\n', log.find("Screenshots: "));
        ASSERT_NE(std::string::npos, filesEnd) << log;
        EXPECT_EQ(filesEnd + 1, log.find(c.logged, filesEnd + 1)) << log;
        if (!c.opens) {
            EXPECT_EQ(1, status);
            EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Message: Failed to get DeckLink instance.\n"));
            EXPECT_NE(std::string::npos, errors.find("Error during DeckLinkCapture initialization.\n"));
        }
    }
}

}  // namespace
