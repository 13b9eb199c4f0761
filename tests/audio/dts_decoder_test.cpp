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


// A frame whole in one packet, a frame completed from the next packet or one
// collected across packets shorter than a frame must all give the frames in sequence, sample for sample: every frame
// from the first one found whose period ends before the last byte fed.
TEST(DTSDecoder, OutputDoesNotDependOnPacketLengths)
{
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

// A frame whose header claims fewer samples than its length allows (a period
// shorter than the frame) has no usable period: the next frame is looked for
// 17 bytes after its end. The 2031-byte frames of the gap17 stream sit
// exactly so; here each header claims 256 samples, a 1024-byte period.
TEST(DTSDecoder, FrameLongerThanItsPeriodIsFollowedSeventeenBytesOn)
{
    std::string stream = loadFixture("dts_gap17_51_iec.s16le");
    int frames = 0;
    for (size_t at = 8; at + 12 <= stream.size(); at += 2048, ++frames) {
        ASSERT_EQ(0, std::memcmp(stream.data() + at, "\xfe\x7f\x01\x80", 4)) << "frame at " << at;
        // The block count (7 bits, 32 samples each, less one) follows the sync
        // word and 7 bits of flags; bytes of the big-endian header sit swapped
        // in little-endian words.
        const int blocks = 256 / 32 - 1;
        unsigned char& byte4 = reinterpret_cast<unsigned char&>(stream[at + 5]);
        unsigned char& byte5 = reinterpret_cast<unsigned char&>(stream[at + 4]);
        byte4 = (unsigned char)((byte4 & 0xfe) | (blocks >> 6));
        byte5 = (unsigned char)((byte5 & 0x03) | (blocks & 0x3f) << 2);
    }
    ASSERT_EQ(375, frames);
    for (const auto& pattern : { pattern59(), pattern25(), std::vector<int>{ 700 } }) {
        DTSRun run = runDTS(stream, pattern);
        SCOPED_TRACE(run.log);
        EXPECT_EQ(1, countOccurrences(run.log, FOUND));
        EXPECT_EQ(8, firstFoundPos(run.log));
        EXPECT_EQ(0, run.pcmPackets);
        EXPECT_GE(run.decodedFrames, 372);
        // One 256-sample block from each.
        EXPECT_EQ(size_t(run.decodedFrames) * 256 * 6, run.output.size());
    }
}

TEST(DTSDecoder, PlainPCMPlaysAsPCMWithoutAnyLine)
{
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
