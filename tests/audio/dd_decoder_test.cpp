#include "audio/DDDecoder.h"
#include "core/Assert.h"
#include "decoder_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

struct DDRun {
    int decodedFrames = 0;
    int pushes = 0;
    std::vector<float> output;
};

DDRun runDD(const std::string& stream, const std::vector<int>& pattern, float boost = 1.0f)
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

struct StreamCase {
    const char* file;
    int framesP59;
    int framesP25;
};

const StreamCase streamCases[] = {
    { "ac3_192k_20_iec.s16le", 62, 62 },
    { "ac3_448k_51_iec.s16le", 124, 125 },
    { "ac3_640k_51_iec.s16le", 124, 125 },
    { "dts14be_1344_51_raw.s16le", 0, 0 },
    { "dts14le_1344_51_raw.s16le", 0, 0 },
    { "dts16be_1536_51_raw.s16le", 0, 0 },
    { "dts16le_1536_51_raw.s16le", 0, 0 },
    { "dts_1411200_51_iec.s16le", 0, 0 },
    { "dts_1509750_51_iec.s16le", 0, 0 },
    { "dts_20_iec.s16le", 0, 0 },
    { "dts_768000_51_iec.s16le", 0, 0 },
    { "dts_dvd2013_51_iec.s16le", 0, 0 },
    { "dts_gap17_51_iec.s16le", 0, 0 },
    { "pcm_ac3_pcm.s16le", 125, 125 },
    { "pcm_dts_pcm.s16le", 0, 0 },
    { "pcm_noise.s16le", 0, 0 },
};

const double tones[6] = { 300, 500, 700, 60, 900, 1100 }; // FL FR C LFE RL RR

} // namespace

TEST(DDDecoder, FramesDecodedPerStream)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::printf("%-28s %8s %8s\n", "file", "P59", "P25");
    for (const StreamCase& c : streamCases) {
        SCOPED_TRACE(c.file);
        std::string stream = loadFixture(c.file);
        DDRun p59 = runDD(stream, pattern59());
        DDRun p25 = runDD(stream, pattern25());
        std::printf("%-28s %8d %8d\n", c.file, p59.decodedFrames, p25.decodedFrames);
        EXPECT_EQ(c.framesP59, p59.decodedFrames);
        EXPECT_EQ(c.framesP25, p25.decodedFrames);
        EXPECT_EQ(6 * p59.decodedFrames, p59.pushes);
        EXPECT_EQ(6 * p25.decodedFrames, p25.pushes);
    }
}

TEST(DDDecoder, SixTonesLandInTheirSlots)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    for (const char* file : { "ac3_448k_51_iec.s16le", "ac3_640k_51_iec.s16le", "pcm_ac3_pcm.s16le" }) {
        for (bool at59 : { true, false }) {
            SCOPED_TRACE(std::string(file) + (at59 ? " P59" : " P25"));
            DDRun run = runDD(loadFixture(file), at59 ? pattern59() : pattern25());
            int frames = int(run.output.size() / 6);
            ASSERT_GT(frames, 48000);
            int first = (frames - 48000) / 2;
            for (int slot = 0; slot < 6; ++slot) {
                for (int tone = 0; tone < 6; ++tone) {
                    double amplitude = toneAmplitude(run.output, slot, tones[tone], first, 48000);
                    if (tone == slot)
                        EXPECT_NEAR(0.25, amplitude, 0.005) << "slot " << slot;
                    else
                        EXPECT_LT(amplitude, 0.005) << "slot " << slot << " carries " << tones[tone] << " Hz";
                }
            }
        }
    }
}

TEST(DDDecoder, StereoStreamPlaysOnTheFrontPair)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    for (bool at59 : { true, false }) {
        SCOPED_TRACE(at59 ? "P59" : "P25");
        DDRun run = runDD(loadFixture("ac3_192k_20_iec.s16le"), at59 ? pattern59() : pattern25());
        int frames = int(run.output.size() / 6);
        ASSERT_GT(frames, 48000);
        int first = (frames - 48000) / 2;
        EXPECT_NEAR(0.25, toneAmplitude(run.output, 0, 300, first, 48000), 0.005);
        EXPECT_NEAR(0.25, toneAmplitude(run.output, 1, 500, first, 48000), 0.005);
        EXPECT_LT(toneAmplitude(run.output, 0, 500, first, 48000), 0.005);
        EXPECT_LT(toneAmplitude(run.output, 1, 300, first, 48000), 0.005);
        for (int slot = 2; slot < 6; ++slot) {
            float loudest = 0.0f;
            for (int i = 0; i < frames; ++i)
                loudest = std::max(loudest, std::fabs(run.output[size_t(i) * 6 + slot]));
            EXPECT_EQ(0.0f, loudest) << "slot " << slot;
        }
    }
}

TEST(DDDecoder, NothingIsDecodedUntilMoreThanTheLargestFrameIsQueued)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    RecordedOutput recorded;
    DDDecoder decoder(recorded);
    const short* samples = reinterpret_cast<const short*>(stream.data());
    decoder.decodeDD(801, samples); // 3204 bytes
    EXPECT_EQ(0, recorded.pushes);
    decoder.decodeDD(800, samples + 801 * 2);
    EXPECT_EQ(1, recorded.underrunChecks);
    EXPECT_EQ(6, recorded.pushes);
}

// Packets longer than 1920 sample frames are queued piece by piece; whatever
// the packet lengths, the same frames come out in the same order.
TEST(DDDecoder, OutputDoesNotDependOnPacketLengths)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string stream = loadFixture("pcm_ac3_pcm.s16le");
    DDRun reference = runDD(stream, pattern25());
    const std::vector<std::vector<int>> patterns = {
        pattern59(), { 1601, 1602 }, { 2002 }, { 960 }, { 1, 3, 100, 2047, 5000 }, { int(stream.size() / 4) },
    };
    for (size_t p = 0; p < patterns.size(); ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        DDRun run = runDD(stream, patterns[p]);
        EXPECT_GE(run.decodedFrames, 124);
        size_t common = std::min(run.output.size(), reference.output.size());
        EXPECT_TRUE(std::equal(run.output.begin(), run.output.begin() + common, reference.output.begin()));
    }
}

TEST(DDDecoder, RefusedPushIsARuntimeAssertion)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    ScopedWorkingDirectory workingDirectory;
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    RecordedOutput recorded;
    recorded.refuse = true;
    DDDecoder decoder(recorded);
    testing::internal::CaptureStderr();
    EXPECT_THROW(decoder.decodeDD(1920, reinterpret_cast<const short*>(stream.data())), RTAssertException);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find(
        "# Check: BASS_StreamPutData(dtsStream, bassBuffer, 256 * 4 * 6) != -1\n"
        "# Message: Failed to forward DD audio to BASS\n"));
}

TEST(DDDecoder, BoostMultipliesEveryFloatWithoutClamping)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    DDRun plain = runDD(stream, pattern25());
    for (float boost : { 2.0f, 5.0f }) {
        SCOPED_TRACE(boost);
        DDRun boosted = runDD(stream, pattern25(), boost);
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

TEST(DDDecoder, SurvivesArbitraryBytesInPacketsOfAnyLength)
{
    SKIP_WITHOUT_AUDIO_FIXTURES();
    std::string sources[] = { loadFixture("ac3_448k_51_iec.s16le"), loadFixture("ac3_192k_20_iec.s16le"),
                              loadFixture("pcm_noise.s16le") };
    std::mt19937 random(1);
    RecordedOutput recorded;
    DDDecoder decoder(recorded);
    EXPECT_TRUE(decoder.decodeDD(0, nullptr));
    EXPECT_TRUE(decoder.decodeDD(-5, nullptr));
    for (int i = 0; i < 1500; ++i) {
        const std::string& source = sources[random() % 3];
        int frames = 1 + int(random() % (i % 3 == 0 ? 40 : 5000));
        size_t offset = 2 * (random() % ((source.size() - size_t(frames) * 4) / 2));
        std::vector<short> packet(size_t(frames) * 2);
        std::memcpy(packet.data(), source.data() + offset, packet.size() * 2);
        for (int damage = int(random() % 4); damage > 0; --damage)
            packet[random() % packet.size()] = short(random());
        EXPECT_TRUE(decoder.decodeDD(frames, packet.data()));
    }
    EXPECT_EQ(6 * recorded.underrunChecks, recorded.pushes);
}
