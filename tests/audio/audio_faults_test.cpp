// Faults of the audio output while the software card delivers sound through
// the renderer on its own thread, as in the program: a push refused once on
// each stream, a device that stops taking sound for two seconds, and a device
// that disappears for two seconds.
#include "audio_test_support.h"
#include "support/TestMessages.h"
#include "decoder_fixtures.h"

#include "core/Assert.h"
#include "core/EndRequest.h"
#include "support/Recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

float loudestAtTheEnd(const std::string& recording)
{
    return loudestInAQuarterSecond(recording, true);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What playWithFault's output has caught so far (CapturedStdout's file).
std::string logSoFar()
{
    std::fflush(stdout);
    return readWholeFile("stdout.txt");
}

size_t fileSize(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (size_t)status.st_size : 0;
}

// Once the device is back: waits until SDL's disk driver has started its file
// anew (the device opened again, at the layer's next attempt) and written
// `bytes` into it. On a loaded machine that takes longer than the half-second
// attempts suggest; false if it never happens.
bool waitForNewRecording(const std::string& file, size_t bytes)
{
    size_t leftByTheLostDevice = fileSize(file);
    bool startedAnew = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t size = fileSize(file);
        startedAnew = startedAnew || size < leftByTheLostDevice;
        if (startedAnew && size >= bytes)
            return true;
        sleepSeconds(0.005);
    }
    return false;
}

size_t bufferLines(const std::string& log)
{
    return occurrences(log, "AUDIO BUFFER OVERRUN") + occurrences(log, "AUDIO BUFFER UNDERRUN");
}

// Waits until no buffer line has come for a quarter second (15 packets), at
// most ten seconds: a queue that a slow device left long is cut down a little
// with each packet's line until it is back within its limits, and on a loaded
// machine that takes a while. A stream that is never drained, or drained too
// fast, writes a line every packet and never gets there.
void waitForBuffersToSettle()
{
    typedef std::chrono::steady_clock Clock;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    size_t lines = bufferLines(logSoFar());
    auto quietSince = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quietSince < std::chrono::milliseconds(250)) {
        sleepSeconds(0.02);
        size_t linesNow = bufferLines(logSoFar());
        if (linesNow != lines) {
            lines = linesNow;
            quietSince = Clock::now();
        }
    }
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
        CapturedStdout output("stdout.txt");
        DeckLinkCapture capture(bmdModeHD720p5994, false);
        AudioRenderer renderer(capture, testMessages().showMessage());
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
// the card's thread writes the report and asks Vexa to end with status 1.
TEST(AudioFaultsDeathTest, ExpandedOr51PushRefusedOnceAsksToEndWithItsReport)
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
        EXPECT_EXIT(
            {
                playWithFault(c.path, [] { bassRefuseNextPush(BASS_ERROR_HANDLE); });
                std::exit(endRequested() ? endStatus() : 0);
            },
            testing::ExitedWithCode(1), c.message);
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

// The device disappears for two seconds: the output layer closes it and finds
// none to open. Meanwhile it drains the streams at the device's pace itself, so
// the renderer keeps its usual queue: no push is refused and hardly a buffer
// line is written; when the device is back the sound goes on at once. SDL's disk driver
// starts its file anew when the device opens again: the recording is what was
// played after the return.
TEST(AudioFaults, ThroughADeviceLostForTwoSeconds)
{
    for (Path path : { STEREO, EXPANDED }) {
        SCOPED_TRACE(path);
        ScopedWorkingDirectory directory;
        std::string duringLoss;
        bool cameBack = false;
        std::string log = playWithFault(path, [&] {
            bassSimulateDeviceLoss(true);
            // Lines of the loss's first half second, or longer until the lines
            // stop, may still be the start-up's underruns, or overruns of a
            // queue that the disk driver (slower than the sound, far slower on
            // a loaded machine) left long; the next 1.5 s are the loss's own: a
            // line a packet (90 in all) if the streams were not drained or
            // drained too fast, a few where a loaded or instrumented machine
            // delivers packets late and then in a burst.
            sleepSeconds(0.5);
            waitForBuffersToSettle();
            size_t settled = logSoFar().size();
            sleepSeconds(1.5);
            duringLoss = logSoFar().substr(settled);
            bassSimulateDeviceLoss(false);
            // A quarter second of 5.1 float sound played after the return.
            cameBack = waitForNewRecording("output.raw", 48000 / 4 * 24);
        });
        std::string recording = readWholeFile("output.raw");
        EXPECT_EQ(0u, occurrences(log, "Failed to push"));
        EXPECT_LE(occurrences(duringLoss, "AUDIO BUFFER OVERRUN") + occurrences(duringLoss, "AUDIO BUFFER UNDERRUN"), 10u);
        EXPECT_TRUE(cameBack) << "the device did not come back within 30 s";
        // The queued sound plays as soon as the device is back.
        EXPECT_GT(loudestInAQuarterSecond(recording, false), 0.05f);
        EXPECT_GT(loudestAtTheEnd(recording), 0.05f);
        std::printf("device lost 2 s: %zu overrun, %zu underrun lines in its last 1.5 s, %zu, %zu in the whole run\n",
                    occurrences(duringLoss, "AUDIO BUFFER OVERRUN"), occurrences(duringLoss, "AUDIO BUFFER UNDERRUN"),
                    occurrences(log, "AUDIO BUFFER OVERRUN"), occurrences(log, "AUDIO BUFFER UNDERRUN"));
    }
}

}  // namespace
