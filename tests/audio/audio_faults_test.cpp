// Faults of the audio output while the software card delivers sound through
// the renderer on its own thread, as in the program: a push refused once on
// each stream, and a device that stops taking sound for two seconds.
#include "audio_test_support.h"
#include "decoder_fixtures.h"

#include "core/Assert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Loudest sample of the recording's last quarter second (5.1 float frames).
float loudestAtTheEnd(const std::string& recording)
{
    std::vector<float> samples(recording.size() / 4);
    std::memcpy(samples.data(), recording.data(), samples.size() * 4);
    size_t quarterSecond = 48000 / 4 * 6;
    size_t from = samples.size() > quarterSecond ? samples.size() - quarterSecond : 0;
    float loudest = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

enum Path { STEREO, EXPANDED, DTS };

// The card's tone (or a DTS fixture) through capture and renderer on SDL's
// disk driver; `fault` runs once sound plays, then the sound goes on for a second.
template <typename Fault>
std::string playWithFault(Path path, Fault fault)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    if (path == DTS)
        setenv("VEXA_CARD_AUDIO", (fixtureDirectory() + "/dts16le_1536_51_raw.s16le").c_str(), 1);
    std::string log;
    {
        CapturedStdout output;
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        AudioRenderer renderer(capture);
        if (path == EXPANDED)
            renderer.toggleExpandStereo();
        if (path == DTS)
            renderer.toggleDTSDecoding();
        capture.start();
        sleepSeconds(0.5);
        fault();
        sleepSeconds(1.0);
        capture.stop();
        log = output.text();
    }
    unsetenv("VEXA_CARD_AUDIO");
    return log;
}

// A full queue (the device not taking sound) refuses once: on every path one
// packet or block is lost with one line, and the sound goes on.
TEST(AudioFaults, PushRefusedOnceForAFullQueueLosesOnePacketWithOneLine)
{
    for (Path path : { STEREO, EXPANDED, DTS }) {
        SCOPED_TRACE(path);
        if (path == DTS && !fileExists(fixtureDirectory() + "/dts16le_1536_51_raw.s16le"))
            continue;
        ScopedWorkingDirectory directory;
        std::string log = playWithFault(path, [] { bassRefuseNextPush(BASS_ERROR_MEM); });
        EXPECT_EQ(1u, occurrences(log, "Failed to push audio data to stream: BASS_ERROR_MEM.\n"));
        EXPECT_GT(loudestAtTheEnd(readWholeFile("output.raw")), 0.05f);
    }
}

// Any other refusal on the expanded or the 5.1 stream is a failed assertion:
// the card's thread writes the report and ends the process with status 1.
TEST(AudioFaultsDeathTest, ExpandedOr51PushRefusedOnceEndsTheProcessWithItsReport)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        Path path;
        const char* message;
    } cases[] = {
        { EXPANDED, "Runtime assertion failed in SurroundExpansion.cpp.*Failed to forward expanded audio to BASS" },
        { DTS, "Runtime assertion failed in DTSDecoder.cpp.*Failed to forward DTS audio to BASS" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.path == DTS && !fileExists(fixtureDirectory() + "/dts16le_1536_51_raw.s16le"))
            continue;
        ScopedWorkingDirectory directory;
        // The report on standard error; the child's error.log is in its own directory.
        EXPECT_EXIT(playWithFault(c.path, [] { bassRefuseNextPush(BASS_ERROR_HANDLE); }), testing::ExitedWithCode(1),
                    c.message);
    }
}

// The device stops taking sound for two seconds (its callback no longer
// drains the streams): the stream fills, packets are shortened and then
// refused with a line each; when the device takes sound again, the sound comes
// back and the refusals end. Vexa goes on on every path.
TEST(AudioFaults, ThroughADeviceThatStopsForTwoSeconds)
{
    for (Path path : { STEREO, EXPANDED }) {
        SCOPED_TRACE(path);
        ScopedWorkingDirectory directory;
        std::string log = playWithFault(path, [] {
            bassHoldPlayback(true);
            sleepSeconds(2.0);
            bassHoldPlayback(false);
        });
        std::string recording = readWholeFile("output.raw");
        EXPECT_GT(occurrences(log, "Failed to push audio data to stream: BASS_ERROR_MEM."), 0u);
        EXPECT_GT(loudestAtTheEnd(recording), 0.05f);
        std::printf("device stopped 2 s: %zu overrun lines, %zu refused pushes\n",
                    occurrences(log, "AUDIO BUFFER OVERRUN"), occurrences(log, "Failed to push"));
    }
}

}  // namespace
