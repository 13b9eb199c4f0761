#include "audio/DTSDecoder.h"
#include "core/Assert.h"
#include "decoder_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct DTSRun {
    int decodedFrames = 0;
    int pcmPackets = 0;
    int packets = 0;
    std::string log;    // standard output
    std::string errors; // standard error
    std::vector<float> output;
};

DTSRun runDTS(const std::string& stream, const std::vector<int>& pattern, float boost = 1.0f)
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

const char* FOUND = "# New DTS data stream found at pos ";
const char* FRAME_CHECK = "# Check: (DCA_3F2R | DCA_LFE) == myFlags\n# Message: DTS audio decode failed. Not 5.1 format?\n";

struct StreamCase {
    const char* file;
    const char* pattern;
    int decoded;
    int pcmPackets;
    int packets;
    int foundLines;
    int firstPos;
    int frameCheckReports;
};

// Frames are expected one frame period apart (2048 bytes for every stream here).
const StreamCase streamCases[] = {
    { "ac3_192k_20_iec.s16le", "P59", 0, 120, 120, 0, -1, 0 },
    { "ac3_192k_20_iec.s16le", "P25", 0, 50, 50, 0, -1, 0 },
    { "ac3_448k_51_iec.s16le", "P59", 0, 239, 239, 0, -1, 0 },
    { "ac3_448k_51_iec.s16le", "P25", 0, 100, 100, 0, -1, 0 },
    { "ac3_640k_51_iec.s16le", "P59", 0, 239, 239, 0, -1, 0 },
    { "ac3_640k_51_iec.s16le", "P25", 0, 100, 100, 0, -1, 0 },
    { "dts14be_1344_51_raw.s16le", "P59", 372, 0, 239, 1, 2048, 0 },
    { "dts14be_1344_51_raw.s16le", "P25", 373, 0, 100, 1, 2048, 0 },
    { "dts14le_1344_51_raw.s16le", "P59", 372, 0, 239, 1, 2048, 0 },
    { "dts14le_1344_51_raw.s16le", "P25", 373, 0, 100, 1, 2048, 0 },
    { "dts16be_1536_51_raw.s16le", "P59", 372, 0, 239, 1, 2048, 0 },
    { "dts16be_1536_51_raw.s16le", "P25", 373, 0, 100, 1, 2048, 0 },
    { "dts16le_1536_51_raw.s16le", "P59", 372, 0, 239, 1, 2048, 0 },
    { "dts16le_1536_51_raw.s16le", "P25", 373, 0, 100, 1, 2048, 0 },
    { "dts_1411200_51_iec.s16le", "P59", 373, 0, 239, 1, 8, 0 },
    { "dts_1411200_51_iec.s16le", "P25", 374, 0, 100, 1, 8, 0 },
    { "dts_1509750_51_iec.s16le", "P59", 373, 0, 239, 1, 8, 0 },
    { "dts_1509750_51_iec.s16le", "P25", 374, 0, 100, 1, 8, 0 },
    { "dts_20_iec.s16le", "P59", 0, 0, 120, 1, 8, 1 },
    { "dts_20_iec.s16le", "P25", 0, 0, 50, 1, 8, 1 },
    { "dts_768000_51_iec.s16le", "P59", 373, 0, 239, 1, 8, 0 },
    { "dts_768000_51_iec.s16le", "P25", 374, 0, 100, 1, 8, 0 },
    { "dts_dvd2013_51_iec.s16le", "P59", 373, 0, 239, 1, 8, 0 },
    { "dts_dvd2013_51_iec.s16le", "P25", 374, 0, 100, 1, 8, 0 },
    // Frames 17 bytes apart: the one layout where n + 17 is the frame period.
    { "dts_gap17_51_iec.s16le", "P59", 373, 0, 239, 1, 8, 0 },
    { "dts_gap17_51_iec.s16le", "P25", 374, 0, 100, 1, 8, 0 },
    { "pcm_ac3_pcm.s16le", "P59", 0, 359, 359, 0, -1, 0 },
    { "pcm_ac3_pcm.s16le", "P25", 0, 150, 150, 0, -1, 0 },
    { "pcm_dts_pcm.s16le", "P59", 374, 120, 359, 1, 1864, 0 },
    { "pcm_dts_pcm.s16le", "P25", 375, 50, 150, 1, 8, 0 },
    { "pcm_noise.s16le", "P59", 0, 119, 119, 0, -1, 0 },
    { "pcm_noise.s16le", "P25", 0, 50, 50, 0, -1, 0 },
};

// Position of the first "found" line, -1 without one.
int firstFoundPos(const std::string& log)
{
    size_t at = log.find(FOUND);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + std::strlen(FOUND));
}

std::vector<int> namedPattern(const std::string& name)
{
    return name == "P59" ? pattern59() : pattern25();
}

} // namespace

TEST(DTSDecoder, FramesFallBacksAndFoundLinesPerStream)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    std::printf("%-28s %-4s %8s %12s %6s %6s %8s\n", "file", "pkts", "decoded", "PCM pkts", "found", "pos", "reports");
    for (const StreamCase& c : streamCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.pattern);
        DTSRun run = runDTS(loadFixture(c.file), namedPattern(c.pattern));
        int found = countOccurrences(run.log, FOUND);
        int reports = countOccurrences(run.errors, FRAME_CHECK);
        std::printf("%-28s %-4s %8d %5d of %4d %6d %6d %8d\n", c.file, c.pattern, run.decodedFrames,
                    run.pcmPackets, run.packets, found, firstFoundPos(run.log), reports);
        EXPECT_EQ(c.packets, run.packets);
        EXPECT_EQ(c.decoded, run.decodedFrames);
        EXPECT_EQ(c.pcmPackets, run.pcmPackets);
        EXPECT_EQ(c.foundLines, found);
        if (c.foundLines > 0)
            EXPECT_EQ(0u, run.log.find(FOUND + std::to_string(c.firstPos) + ".\n")) << run.log;
        else
            EXPECT_EQ("", run.log);
        EXPECT_EQ(c.frameCheckReports, reports);
        // Every decoded 512-sample frame is two blocks of 256.
        EXPECT_EQ(size_t(c.decoded) * 512 * 6, run.output.size());
    }
}

TEST(DTSDecoder, SixTonesLandInTheirSlots)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    const double tones[6] = { 300, 500, 700, 60, 900, 1100 }; // FL FR C LFE RL RR
    // ffmpeg's DTS encoder writes the LFE at about a third of the level given.
    const double expected[6] = { 0.25, 0.25, 0.25, 0.081, 0.25, 0.25 };
    const char* files[] = { "dts14be_1344_51_raw.s16le", "dts14le_1344_51_raw.s16le", "dts16be_1536_51_raw.s16le",
                            "dts16le_1536_51_raw.s16le", "dts_1411200_51_iec.s16le", "dts_1509750_51_iec.s16le",
                            "dts_768000_51_iec.s16le", "dts_dvd2013_51_iec.s16le", "dts_gap17_51_iec.s16le",
                            "pcm_dts_pcm.s16le" };
    for (const char* file : files) {
        for (const char* pattern : { "P59", "P25" }) {
            SCOPED_TRACE(std::string(file) + " " + pattern);
            DTSRun run = runDTS(loadFixture(file), namedPattern(pattern));
            int frames = int(run.output.size() / 6);
            ASSERT_GT(frames, 48000);
            int first = (frames - 48000) / 2;
            for (int slot = 0; slot < 6; ++slot) {
                for (int tone = 0; tone < 6; ++tone) {
                    double amplitude = toneAmplitude(run.output, slot, tones[tone], first, 48000);
                    if (tone == slot)
                        EXPECT_NEAR(expected[slot], amplitude, 0.005) << "slot " << slot;
                    else
                        EXPECT_LT(amplitude, 0.005) << "slot " << slot << " carries " << tones[tone] << " Hz";
                }
            }
        }
    }
}

// Decoding in place, through the carry buffer or across packets shorter than a
// frame must all give the frames in sequence, sample for sample: every frame
// from the first one found whose period ends before the last byte fed.
TEST(DTSDecoder, OutputDoesNotDependOnPacketLengths)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    const std::vector<std::vector<int>> patterns = {
        pattern59(), pattern25(), { 1601, 1602 }, { 2002 }, { 1600 }, { 960 }, { 800 },
        { 801, 3, 1, 100, 513, 2047, 7, 4, 512, 5000 },
    };
    auto framesBefore = [](int firstPos, size_t fedBytes) {
        int frames = 0;
        for (size_t end = size_t(firstPos) + 2048; end < fedBytes; end += 2048)
            ++frames;
        return frames;
    };
    for (const char* file : { "dts_1509750_51_iec.s16le", "dts_768000_51_iec.s16le", "dts_dvd2013_51_iec.s16le",
                              "dts14le_1344_51_raw.s16le", "dts16be_1536_51_raw.s16le" }) {
        std::string stream = loadFixture(file);
        // The whole stream as one packet: every frame but the last decoded in place.
        DTSRun whole = runDTS(stream, { int(stream.size() / 4) });
        const int firstPos = firstFoundPos(whole.log);
        EXPECT_EQ(framesBefore(firstPos, stream.size()), whole.decodedFrames) << file;
        for (size_t p = 0; p < patterns.size(); ++p) {
            SCOPED_TRACE(std::string(file) + " pattern " + std::to_string(p));
            DTSRun run = runDTS(stream, patterns[p]);
            size_t fedBytes = 0;
            for (const Packet& packet : cutPackets(stream.size(), patterns[p]))
                fedBytes += size_t(packet.frameCount) * 4;
            EXPECT_EQ(framesBefore(firstPos, fedBytes), run.decodedFrames);
            EXPECT_EQ(0, run.pcmPackets);
            EXPECT_EQ(1, countOccurrences(run.log, FOUND));
            EXPECT_EQ(firstPos, firstFoundPos(run.log));
            size_t common = std::min(run.output.size(), whole.output.size());
            EXPECT_TRUE(std::equal(run.output.begin(), run.output.begin() + common, whole.output.begin()));
        }
    }
}

TEST(DTSDecoder, PlainPCMPlaysAsPCMWithoutAnyLine)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string noise = loadFixture("pcm_noise.s16le");
    RecordedOutput recorded;
    DTSDecoder decoder(recorded);
    testing::internal::CaptureStdout();
    for (const Packet& packet : cutPackets(noise.size(), pattern59()))
        EXPECT_FALSE(decoder.decodeDTS(packet.frameCount, reinterpret_cast<const unsigned char*>(noise.data()) + packet.offset));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, recorded.underrunChecks);
    EXPECT_EQ(0, recorded.pushes);
}

TEST(DTSDecoder, SyncWordOnlyAtOffsetZeroIsNotFound)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    // The raw stream's first frame starts at byte 0; the rest of the packet is zeroed.
    std::string packet = loadFixture("dts16le_1536_51_raw.s16le").substr(0, 3204);
    std::fill(packet.begin() + 16, packet.end(), '\0');
    RecordedOutput recorded;
    DTSDecoder decoder(recorded);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(decoder.decodeDTS(801, reinterpret_cast<const unsigned char*>(packet.data())));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(DTSDecoder, FrameCheckIsReportedOncePerStreamFound)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    std::string stereo = loadFixture("dts_20_iec.s16le");
    std::string noise = loadFixture("pcm_noise.s16le");
    RecordedOutput recorded;
    DTSDecoder decoder(recorded);
    auto play = [&](const std::string& stream, int packets) {
        int consumed = 0;
        for (const Packet& packet : cutPackets(stream.size(), pattern59())) {
            if (packets-- == 0)
                break;
            consumed += decoder.decodeDTS(packet.frameCount, reinterpret_cast<const unsigned char*>(stream.data()) + packet.offset);
        }
        return consumed;
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A stereo stream stays consumed, silent, with one report; losing it and
    // finding it again reports again.
    EXPECT_EQ(60, play(stereo, 60));
    EXPECT_EQ(0, play(noise, 10));
    EXPECT_EQ(60, play(stereo, 60));
    std::string errors = testing::internal::GetCapturedStderr();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, countOccurrences(errors, FRAME_CHECK));
    EXPECT_EQ(2, countOccurrences(log, FOUND));
    EXPECT_EQ(0, recorded.pushes);
    std::string report = readWholeFile("error.log");
    EXPECT_EQ(0u, report.find("Runtime assertion failed in DTSDecoder.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find(FRAME_CHECK));
}

TEST(DTSDecoder, RefusedPushIsARuntimeAssertion)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    std::string stream = loadFixture("dts_1509750_51_iec.s16le");
    RecordedOutput recorded;
    recorded.refuse = true;
    DTSDecoder decoder(recorded);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(decoder.decodeDTS(1920, reinterpret_cast<const unsigned char*>(stream.data())), RTAssertException);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find(
        "# Check: BASS_StreamPutData(dtsStream, bassBuffer, 256 * 4 * 6) != -1\n"
        "# Message: Failed to forward DTS audio to BASS\n"));
}

TEST(DTSDecoder, BoostMultipliesEveryFloatWithoutClamping)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string stream = loadFixture("dts_1509750_51_iec.s16le");
    DTSRun plain = runDTS(stream, pattern25());
    for (float boost : { 2.0f, 5.0f }) {
        SCOPED_TRACE(boost);
        DTSRun boosted = runDTS(stream, pattern25(), boost);
        ASSERT_EQ(plain.output.size(), boosted.output.size());
        float loudest = 0.0f;
        for (size_t i = 0; i < plain.output.size(); ++i) {
            ASSERT_EQ(plain.output[i] * boost, boosted.output[i]) << i;
            loudest = std::max(loudest, std::fabs(boosted.output[i]));
        }
        if (boost == 5.0f) {
            EXPECT_GT(loudest, 1.0f);
        }
    }
}

TEST(DTSDecoder, SurvivesArbitraryBytesInPacketsOfAnyLength)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    // Pieces of real streams at odd offsets, damaged and mixed with noise, so
    // that sync words, frames cut short and garbage meet the carry logic.
    std::string sources[] = { loadFixture("dts_1509750_51_iec.s16le"), loadFixture("dts14be_1344_51_raw.s16le"),
                              loadFixture("dts_20_iec.s16le"), loadFixture("pcm_noise.s16le") };
    std::mt19937 random(1);
    std::string packet;
    RecordedOutput recorded;
    DTSDecoder decoder(recorded);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decoder.decodeDTS(0, nullptr));
    for (int i = 0; i < 3000; ++i) {
        const std::string& source = sources[random() % 4];
        int frames = 1 + int(random() % (i % 3 == 0 ? 40 : 2500));
        size_t offset = random() % (source.size() - size_t(frames) * 4);
        packet.assign(source, offset, size_t(frames) * 4);
        for (int damage = int(random() % 4); damage > 0; --damage)
            packet[random() % packet.size()] = char(random());
        // A fresh copy of exactly the packet's length, so that reads past its end show.
        std::vector<unsigned char> exact(packet.begin(), packet.end());
        decoder.decodeDTS(frames, exact.data());
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, recorded.frames.size() % (256 * 6));
}

TEST(DTSDecoder, DamagedFrameIsNotDecodedInPlaceInThePacket)
{
    // A 5.1 frame header (1024-byte frame, 512 samples) over a damaged body:
    // libdca reads about 2 KB past the frame's end while decoding it.
    const unsigned char damagedFrame[] = {
        0xfe, 0x7f, 0x01, 0x80, 0x3c, 0xfc, 0xf2, 0x3f, 0xe0, 0x75, 0x38, 0x05, 0x09, 0x00, 0x7b, 0xef,
        0xff, 0xde, 0xff, 0xff, 0x00, 0x80, 0x36, 0x00, 0x6d, 0xdb, 0x00, 0xb6, 0xf3, 0x20, 0xb3, 0xea,
        0xff, 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
        0x10, 0x82, 0x21, 0x84, 0x42, 0x08, 0x84, 0x10, 0x08, 0x21, 0x10, 0x42, 0x21, 0x84, 0x43, 0x08,
        0x0c, 0x38, 0x20, 0xa5, 0x10, 0xc4, 0x21, 0x84, 0x42, 0x08, 0x84, 0x10, 0x08, 0x21, 0x10, 0x42,
        0x21, 0x84, 0x43, 0x08, 0x94, 0x1a, 0x20, 0xa5, 0x10, 0xc4, 0x21, 0x84, 0x42, 0x08, 0x84, 0x10,
        0x08, 0x01, 0x62, 0x21, 0x10, 0x42, 0x21, 0x84, 0x42, 0x08, 0xa4, 0x8a, 0x20, 0xa4, 0x10, 0x82,
        0x21, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98,
        0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98,
        0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98,
        0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98,
        0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98, 0x98,
    };
    const int frames = 514; // the frame at byte 4 and one frame period behind it
    const size_t bytes = size_t(frames) * 4;

    // The packet ends where a page nobody may read begins, as a card's buffer can.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t span = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mapping);
    unsigned char* base = static_cast<unsigned char*>(mapping);
    ASSERT_EQ(0, mprotect(base + span, page, PROT_NONE));
    unsigned char* packet = base + span - bytes;
    std::memset(packet, 0, bytes);
    std::memcpy(packet + 4, damagedFrame, sizeof damagedFrame);

    ScopedWorkingDirectory workingDirectory;
    RecordedOutput recorded;
    DTSDecoder decoder(recorded);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(decoder.decodeDTS(frames, packet));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, recorded.frames.size() % (256 * 6));
    munmap(mapping, span + page);
}
