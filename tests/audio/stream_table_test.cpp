// Every fixture stream through both bitstream decoders, cut into packets as the
// card cuts them at 59.94 Hz (P59: 801, 800, 801, 801, 801 sample frames) and
// at 25 Hz (P25: 1920). One row per stream says what each decoder makes of it.

#include "decoder_fixtures.h"

#include <cstdio>

namespace {

struct DTSCounts {
    int decoded;    // frames played
    int pcmPackets; // packets decodeDTS left to the PCM path
    int packets;
    int foundLines; // "# New DTS data stream found at pos N."
    int firstPos;   // N of the first one, -1 without
    int frameCheckReports;
};

enum SixTones { NEITHER, FROM_DTS, FROM_DD };

struct StreamCase {
    const char* file;
    DTSCounts dtsP59, dtsP25;
    int ddFramesP59, ddFramesP25;
    SixTones sixTones; // the decoder that plays the test signal's six tones
};

// DTS frames are expected one frame period apart: 2048 bytes for every stream
// here, whatever the frame's length. Raw streams start with a frame at byte 0,
// where the search never looks, so theirs is found at 2048. Dolby Digital
// holds back the largest frame's bytes, so the last frame or two stay queued.
const StreamCase streams[] = {
    // AC-3 in IEC 61937: 5.1 at two rates, stereo; and 5.1 between PCM music.
    { "ac3_448k_51_iec.s16le", { 0, 239, 239, 0, -1, 0 }, { 0, 100, 100, 0, -1, 0 }, 124, 125, FROM_DD },
    { "ac3_640k_51_iec.s16le", { 0, 239, 239, 0, -1, 0 }, { 0, 100, 100, 0, -1, 0 }, 124, 125, FROM_DD },
    { "ac3_192k_20_iec.s16le", { 0, 120, 120, 0, -1, 0 }, { 0, 50, 50, 0, -1, 0 }, 62, 62, NEITHER },
    { "pcm_ac3_pcm.s16le", { 0, 359, 359, 0, -1, 0 }, { 0, 150, 150, 0, -1, 0 }, 125, 125, FROM_DD },
    // DTS 5.1 in IEC 61937 type I bursts: frames of 2016, 1884 and 1024 bytes,
    // re-sized to 2013 (DVD) and 2031 bytes (the next frame n + 17 bytes on).
    { "dts_1509750_51_iec.s16le", { 373, 0, 239, 1, 8, 0 }, { 374, 0, 100, 1, 8, 0 }, 0, 0, FROM_DTS },
    { "dts_1411200_51_iec.s16le", { 373, 0, 239, 1, 8, 0 }, { 374, 0, 100, 1, 8, 0 }, 0, 0, FROM_DTS },
    { "dts_768000_51_iec.s16le", { 373, 0, 239, 1, 8, 0 }, { 374, 0, 100, 1, 8, 0 }, 0, 0, FROM_DTS },
    { "dts_dvd2013_51_iec.s16le", { 373, 0, 239, 1, 8, 0 }, { 374, 0, 100, 1, 8, 0 }, 0, 0, FROM_DTS },
    { "dts_gap17_51_iec.s16le", { 373, 0, 239, 1, 8, 0 }, { 374, 0, 100, 1, 8, 0 }, 0, 0, FROM_DTS },
    // DTS straight in the PCM, 2048-byte frames back to back: 16-bit and
    // 14-bit words, big- and little-endian.
    { "dts16be_1536_51_raw.s16le", { 372, 0, 239, 1, 2048, 0 }, { 373, 0, 100, 1, 2048, 0 }, 0, 0, FROM_DTS },
    { "dts16le_1536_51_raw.s16le", { 372, 0, 239, 1, 2048, 0 }, { 373, 0, 100, 1, 2048, 0 }, 0, 0, FROM_DTS },
    { "dts14be_1344_51_raw.s16le", { 372, 0, 239, 1, 2048, 0 }, { 373, 0, 100, 1, 2048, 0 }, 0, 0, FROM_DTS },
    { "dts14le_1344_51_raw.s16le", { 372, 0, 239, 1, 2048, 0 }, { 373, 0, 100, 1, 2048, 0 }, 0, 0, FROM_DTS },
    // DTS 5.1 between PCM music: found in the packet where it starts; the
    // music's packets stay PCM.
    { "pcm_dts_pcm.s16le", { 374, 120, 359, 1, 1864, 0 }, { 375, 50, 150, 1, 8, 0 }, 0, 0, FROM_DTS },
    // Stereo DTS fails the frame check: reported once, consumed, silent.
    { "dts_20_iec.s16le", { 0, 0, 120, 1, 8, 1 }, { 0, 0, 50, 1, 8, 1 }, 0, 0, NEITHER },
    { "pcm_noise.s16le", { 0, 119, 119, 0, -1, 0 }, { 0, 50, 50, 0, -1, 0 }, 0, 0, NEITHER },
};

struct Cut {
    const char* name;
    std::vector<int> pattern;
};

const Cut cuts[] = { { "P59", pattern59() }, { "P25", pattern25() } };

// The middle second of the decoded output carries each slot's tone at the
// level given and none of the other five.
void expectSixTones(const std::vector<float>& output, const double levels[6])
{
    int frames = int(output.size() / 6);
    ASSERT_GT(frames, 48000);
    int first = (frames - 48000) / 2;
    for (int slot = 0; slot < 6; ++slot) {
        for (int tone = 0; tone < 6; ++tone) {
            double amplitude = toneAmplitude(output, slot, SLOT_TONES[tone], first, 48000);
            if (tone == slot)
                EXPECT_NEAR(levels[slot], amplitude, 0.005) << "slot " << slot;
            else
                EXPECT_LT(amplitude, 0.005) << "slot " << slot << " carries " << SLOT_TONES[tone] << " Hz";
        }
    }
}

} // namespace

TEST(StreamTable, WhatEachDecoderMakesOfEachStream)
{
    ScopedWorkingDirectory workingDirectory;
    std::printf("%-26s %-4s | DTS %7s %12s %5s %5s %7s | DD %6s\n", "file", "cut", "decoded", "PCM pkts", "found",
                "pos", "reports", "frames");
    for (const StreamCase& c : streams) {
        std::string stream = loadFixture(c.file);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(c.file) + " " + cuts[k].name);
            const DTSCounts& expected = k == 0 ? c.dtsP59 : c.dtsP25;
            const int expectedDD = k == 0 ? c.ddFramesP59 : c.ddFramesP25;
            DTSRun dts = runDTS(stream, cuts[k].pattern);
            DDRun dd = runDD(stream, cuts[k].pattern);
            int found = countOccurrences(dts.log, FOUND);
            int reports = countOccurrences(dts.errors, FRAME_CHECK);
            std::printf("%-26s %-4s | DTS %7d %5d of %4d %5d %5d %7d | DD %6d\n", c.file, cuts[k].name,
                        dts.decodedFrames, dts.pcmPackets, dts.packets, found, firstFoundPos(dts.log), reports,
                        dd.decodedFrames);
            EXPECT_EQ(expected.packets, dts.packets);
            EXPECT_EQ(expected.decoded, dts.decodedFrames);
            EXPECT_EQ(expected.pcmPackets, dts.pcmPackets);
            EXPECT_EQ(expected.foundLines, found);
            if (expected.foundLines > 0)
                EXPECT_EQ(0u, dts.log.find(FOUND + std::to_string(expected.firstPos) + ".\n")) << dts.log;
            else
                EXPECT_EQ("", dts.log);
            EXPECT_EQ(expected.frameCheckReports, reports);
            // Every decoded 512-sample DTS frame is two blocks of 256.
            EXPECT_EQ(size_t(expected.decoded) * 512 * 6, dts.output.size());

            EXPECT_EQ(expectedDD, dd.decodedFrames);
            // Six 256-sample blocks per AC-3 frame.
            EXPECT_EQ(6 * dd.decodedFrames, dd.pushes);
        }
    }
}

TEST(StreamTable, SixTonesLandInTheirSlots)
{
    // ffmpeg's DTS encoder writes the LFE at about a third of the level given;
    // its AC-3 encoder keeps it.
    const double fromDTS[6] = { 0.25, 0.25, 0.25, 0.081, 0.25, 0.25 };
    const double fromDD[6] = { 0.25, 0.25, 0.25, 0.25, 0.25, 0.25 };
    for (const StreamCase& c : streams) {
        if (c.sixTones == NEITHER)
            continue;
        std::string stream = loadFixture(c.file);
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(c.file) + " " + cut.name);
            if (c.sixTones == FROM_DTS)
                expectSixTones(runDTS(stream, cut.pattern).output, fromDTS);
            else
                expectSixTones(runDD(stream, cut.pattern).output, fromDD);
        }
    }
}
