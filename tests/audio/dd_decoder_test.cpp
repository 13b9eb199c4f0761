/*
 * Tests of DDDecoder fed with AC-3 fixture streams as packets of 16-bit stereo frames, checked
 * against a RecordedOutput that counts the decoder's underrun checks and pushes, or refuses
 * pushes. runDD drives a whole stream through in a given pattern of packet lengths and gives back
 * six floats per output frame. The tests cover where a 2.0 stream lands, when decoding starts,
 * independence from packet lengths, a refused push, boost, and damaged input.
 */
#include "audio/DDDecoder.h"
#include "core/Assert.h"
#include "decoder_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

TEST(DDDecoder, StereoStreamPlaysOnTheFrontPair)
{
    for (bool at59 : { true, false }) {
        SCOPED_TRACE(at59 ? "P59" : "P25");
        DDRun run = runDD(loadFixture("ac3_192k_20_iec.s16le"), at59 ? pattern59() : pattern25());
        int frames = int(run.output.size() / 6);
        ASSERT_GT(frames, 48000);
        // Centres a one-second window in the output: with 60000 frames, first is 6000.
        int first = (frames - 48000) / 2;
        EXPECT_NEAR(0.25, toneAmplitude(run.output, 0, 300, first, 48000), 0.005);
        EXPECT_NEAR(0.25, toneAmplitude(run.output, 1, 500, first, 48000), 0.005);
        // Each tone must stay off the other front channel.
        EXPECT_LT(toneAmplitude(run.output, 0, 500, first, 48000), 0.005);
        EXPECT_LT(toneAmplitude(run.output, 1, 300, first, 48000), 0.005);
        // Slots 2 to 5 (centre, LFE, rears) must be exactly zero, not just quiet.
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
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    RecordedOutput recorded;
    DDDecoder decoder(recorded);
    const short* samples = reinterpret_cast<const short*>(stream.data());
    // 801 frames of two 16-bit samples are 3204 bytes, too few to decode.
    decoder.decodeDD(801, samples); // 3204 bytes
    EXPECT_EQ(0, recorded.pushes);
    // At 1601 frames one frame decodes, giving one underrun check and six pushes of 256 frames
    // each.
    decoder.decodeDD(800, samples + 801 * 2);
    EXPECT_EQ(1, recorded.underrunChecks);
    EXPECT_EQ(6, recorded.pushes);
}

// Packets longer than 1920 sample frames are queued piece by piece; whatever
// the packet lengths, the same frames come out in the same order.
TEST(DDDecoder, OutputDoesNotDependOnPacketLengths)
{
    std::string stream = loadFixture("pcm_ac3_pcm.s16le");
    // The reference run uses the 25 Hz cadence; the other patterns include packets above 1920
    // frames and the whole stream as one packet.
    DDRun reference = runDD(stream, pattern25());
    const std::vector<std::vector<int>> patterns = {
        pattern59(), { 1601, 1602 }, { 2002 }, { 960 }, { 1, 3, 100, 2047, 5000 }, { int(stream.size() / 4) },
    };
    for (size_t p = 0; p < patterns.size(); ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        DDRun run = runDD(stream, patterns[p]);
        EXPECT_GE(run.decodedFrames, 124);
        size_t common = std::min(run.output.size(), reference.output.size());
        // Runs may end with different amounts decoded, so only the shared prefix is compared.
        EXPECT_TRUE(std::equal(run.output.begin(), run.output.begin() + common, reference.output.begin()));
    }
}

TEST(DDDecoder, RefusedPushIsARuntimeAssertion)
{
    ScopedWorkingDirectory workingDirectory;
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    RecordedOutput recorded;
    recorded.refuse = true;
    DDDecoder decoder(recorded);
    // Stderr is caught so the assertion's output is discarded.
    testing::internal::CaptureStderr();
    // 1920 frames are enough to decode, so a push is attempted and refused.
    EXPECT_THROW(decoder.decodeDD(1920, reinterpret_cast<const short*>(stream.data())), RTAssertException);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find(
        "# Check: BASS_StreamPutData(dtsStream, bassBuffer, 256 * 4 * 6) != -1\n"
        "# Message: Failed to forward DD audio to BASS\n"));
}

TEST(DDDecoder, BoostMultipliesEveryFloatWithoutClamping)
{
    std::string stream = loadFixture("ac3_448k_51_iec.s16le");
    DDRun plain = runDD(stream, pattern25());
    for (float boost : { 2.0f, 5.0f }) {
        SCOPED_TRACE(boost);
        DDRun boosted = runDD(stream, pattern25(), boost);
        ASSERT_EQ(plain.output.size(), boosted.output.size());
        float loudest = 0.0f;
        for (size_t i = 0; i < plain.output.size(); ++i) {
            // Exact equality holds because each decoded float is multiplied by the boost and
            // nothing else changes.
            ASSERT_EQ(plain.output[i] * boost, boosted.output[i]) << i;
            loudest = std::max(loudest, std::fabs(boosted.output[i]));
        }
        if (boost == 5.0f) {
            // At five times, some value goes beyond 1.0, which shows nothing clamps it.
            EXPECT_GT(loudest, 1.0f);
        }
    }
}

TEST(DDDecoder, SurvivesArbitraryBytesInPacketsOfAnyLength)
{
    std::string sources[] = { loadFixture("ac3_448k_51_iec.s16le"), loadFixture("ac3_192k_20_iec.s16le"),
                              loadFixture("pcm_noise.s16le") };
    std::mt19937 random(1);
    RecordedOutput recorded;
    DDDecoder decoder(recorded);
    // Zero and negative frame counts with no data still return true.
    EXPECT_TRUE(decoder.decodeDD(0, nullptr));
    EXPECT_TRUE(decoder.decodeDD(-5, nullptr));
    for (int i = 0; i < 1500; ++i) {
        const std::string& source = sources[random() % 3];
        // Every third packet is 1 to 40 frames; the others reach 5000.
        int frames = 1 + int(random() % (i % 3 == 0 ? 40 : 5000));
        // An even byte offset keeps whole samples and the packet inside the source.
        size_t offset = 2 * (random() % ((source.size() - size_t(frames) * 4) / 2));
        std::vector<short> packet(size_t(frames) * 2);
        std::memcpy(packet.data(), source.data() + offset, packet.size() * 2);
        for (int damage = int(random() % 4); damage > 0; --damage)
            packet[random() % packet.size()] = short(random());
        EXPECT_TRUE(decoder.decodeDD(frames, packet.data()));
    }
    // However much was decoded, pushes come in groups of six per underrun check.
    EXPECT_EQ(6 * recorded.underrunChecks, recorded.pushes);
}
