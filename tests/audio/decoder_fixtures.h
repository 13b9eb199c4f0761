#pragma once

// Shared by the bitstream decoder tests: a recording 5.1 output, the audio
// fixture streams, the card's packet patterns and a tone meter.

#include "audio/DecodedOutput.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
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

inline std::string fixtureDirectory()
{
    return VEXA_SOURCE_DIR "/../shared/fixtures/audio";
}

#define SKIP_WITHOUT_AUDIO_FIXTURES()                                                        \
    do {                                                                                     \
        if (!fileExists(fixtureDirectory() + "/README.md"))                                  \
            GTEST_SKIP() << "Audio fixture streams not found in " << fixtureDirectory();     \
    } while (0)

inline std::string loadFixture(const std::string& name)
{
    std::string bytes = readWholeFile(fixtureDirectory() + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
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

inline int countOccurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}
