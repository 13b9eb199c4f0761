#pragma once

// Shared by the bitstream decoder tests: a recording 5.1 output, the audio
// fixture streams, the card's packet patterns, a run of each decoder over a
// stream and a tone meter.

#include "audio/DDDecoder.h"
#include "audio/DTSDecoder.h"
#include "audio/DecodedOutput.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct RecordedOutput : DecodedOutput {
    std::vector<float> frames; // interleaved, six floats per sample frame
    int underrunChecks = 0;    // once per decoded frame
    int pushes = 0;
    float boostFactor = 1.0f;
    bool refuse = false;

    void checkUnderrun51() override { ++underrunChecks; }
    bool push51(const float* data, int byteCount) override
    {
        if (refuse)
            return false;
        ++pushes;
        frames.insert(frames.end(), data, data + byteCount / 4);
        return true;
    }
    float boost() const override { return boostFactor; }
    int sampleFrames() const { return int(frames.size() / 6); }
};

// Made at build time by tests/data/make_audio_fixtures.sh.
inline std::string fixtureDirectory()
{
    return VEXA_AUDIO_FIXTURES;
}

// A missing stream fails the test that wanted it: a decoder test without its
// data would otherwise pass having checked nothing.
inline std::string loadFixture(const std::string& name)
{
    const std::string path = fixtureDirectory() + "/" + name;
    std::string bytes = readWholeFile(path);
    if (bytes.empty())
        throw std::runtime_error("Audio fixture " + path +
                                 " is missing: the build makes it with ffmpeg (tests/data/make_audio_fixtures.sh)");
    return bytes;
}

// Sample frames per packet, repeated over the stream.
inline std::vector<int> pattern59() { return { 801, 800, 801, 801, 801 }; } // 59.94 Hz
inline std::vector<int> pattern25() { return { 1920 }; }                    // 25 Hz

struct Packet {
    int offset;      // bytes into the stream
    int frameCount;  // sample frames
};

// Cuts a stream into packets from byte 0; a trailing partial packet is dropped.
inline std::vector<Packet> cutPackets(size_t streamBytes, const std::vector<int>& pattern)
{
    std::vector<Packet> packets;
    size_t offset = 0;
    for (size_t i = 0;; ++i) {
        int frames = pattern[i % pattern.size()];
        if (offset + size_t(frames) * 4 > streamBytes)
            break;
        packets.push_back({ int(offset), frames });
        offset += size_t(frames) * 4;
    }
    return packets;
}

// Amplitude of one frequency in one slot over frameCount sample frames (Goertzel).
inline double toneAmplitude(const std::vector<float>& frames, int slot, double hertz, int firstFrame, int frameCount)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hertz / 48000.0);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < frameCount; ++i) {
        double s0 = frames[size_t(firstFrame + i) * 6 + slot] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::fmax(power, 0.0)) / frameCount;
}

struct DTSRun {
    int decodedFrames = 0;
    int pcmPackets = 0;
    int packets = 0;
    std::string log;    // standard output
    std::string errors; // standard error
    std::vector<float> output;
};

// Plays a stream through a fresh DTS decoder, cut into packets by the pattern.
inline DTSRun runDTS(const std::string& stream, const std::vector<int>& pattern, float boost = 1.0f)
{
    RecordedOutput recorded;
    recorded.boostFactor = boost;
    DTSDecoder decoder(recorded);
    DTSRun run;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Packet& packet : cutPackets(stream.size(), pattern)) {
        ++run.packets;
        if (!decoder.decodeDTS(packet.frameCount, bytes + packet.offset))
            ++run.pcmPackets;
    }
    run.errors = testing::internal::GetCapturedStderr();
    run.log = testing::internal::GetCapturedStdout();
    run.decodedFrames = recorded.underrunChecks;
    run.output = recorded.frames;
    return run;
}

struct DDRun {
    int decodedFrames = 0;
    int pushes = 0;
    std::vector<float> output;
};

// The same through a fresh Dolby Digital decoder.
inline DDRun runDD(const std::string& stream, const std::vector<int>& pattern, float boost = 1.0f)
{
    RecordedOutput recorded;
    recorded.boostFactor = boost;
    DDDecoder decoder(recorded);
    for (const Packet& packet : cutPackets(stream.size(), pattern))
        EXPECT_TRUE(decoder.decodeDD(packet.frameCount, reinterpret_cast<const short*>(stream.data() + packet.offset)));
    DDRun run;
    run.decodedFrames = recorded.underrunChecks;
    run.pushes = recorded.pushes;
    run.output = recorded.frames;
    return run;
}

const char* const FOUND = "# New DTS data stream found at pos ";
const char* const FRAME_CHECK =
    "# Check: (DCA_3F2R | DCA_LFE) == myFlags\n# Message: DTS audio decode failed. Not 5.1 format?\n";

// Position of the first "found" line, -1 without one.
inline int firstFoundPos(const std::string& log)
{
    size_t at = log.find(FOUND);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + std::strlen(FOUND));
}

// The test signal's tones by slot: FL FR C LFE RL RR.
const double SLOT_TONES[6] = { 300, 500, 700, 60, 900, 1100 };
