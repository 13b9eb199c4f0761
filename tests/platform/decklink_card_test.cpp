// The software capture card behind the driver interfaces: its clock and audio
// cadence, its sources, its picture, and its delivery thread.
#include "platform/CaptureModes.h"
#include "capture/CaptureTestSupport.h"
#include "core/Assert.h"
#include "core/EndRequest.h"
#include "platform/decklink/CardSettings.h"
#include "platform/decklink/CardTiming.h"
#include "platform/decklink/DeckLinkAPI.h"
#include "platform/decklink/RawFileSource.h"
#include "platform/decklink/SoftwareCard.h"
#include "platform/decklink/TestPattern.h"
#include "platform/decklink/TestTone.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Searches captureModes linearly for an exact token match and throws std::logic_error carrying the
// token when none matches, so a mistyped token in a test fails that test instead of reading past
// the table.
const CaptureMode& modeByToken(const char* token)
{
    for (const CaptureMode& mode : captureModes)
        if (std::strcmp(mode.token, token) == 0)
            return mode;
    throw std::logic_error(token);
}

TEST(CardTiming, AudioPacketsFollowTheFrameRate)
{
    struct Case {
        const char* token;
        // Sizes of the packets for frames 0, 1, 2 and so on, each taken as the difference between
        // the sample starts of neighbouring frames.
        std::vector<int64_t> firstPackets;
    };
    // At 60000/1001 frames a second a frame holds 48000 * 1001 / 60000 = 800.8 samples, so sizes
    // cycle 801, 801, 801, 801, 800, which is 4004 samples for every five frames; whole rates give
    // constant packets, for example 48000 / 25 = 1920.
    const Case cases[] = {
        { "720p5994", { 801, 801, 801, 801, 800, 801, 801, 801, 801, 800 } },
        { "1080p5994", { 801, 801, 801, 801, 800 } },
        { "NTSC", { 801, 801, 801, 801, 800 } },
        { "720p60", { 800, 800, 800 } },
        { "PAL", { 960, 960, 960 } },
        { "1080p30", { 1600, 1600 } },
        { "1080p25", { 1920, 1920 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        FrameRate rate = frameRateOf(modeByToken(c.token));
        for (size_t n = 0; n < c.firstPackets.size(); ++n)
            EXPECT_EQ(c.firstPackets[n], audioSampleStart(rate, n + 1) - audioSampleStart(rate, n)) << "packet " << n;
        // Over a long run the packets add up to exactly 48000 per second.
        int64_t frames = rate.numerator * 3600;  // 3600 * denominator seconds
        EXPECT_EQ(48000 * 3600 * rate.denominator, audioSampleStart(rate, frames));
    }
}

TEST(CardTiming, FrameClockIsExactOverLongRuns)
{
    FrameRate ntsc = frameRateOf(modeByToken("NTSC"));
    EXPECT_EQ(60000, ntsc.numerator);
    EXPECT_EQ(1001, ntsc.denominator);
    // 1001 / 60000 s is 16683333.33 ns, and the clock gives the whole nanoseconds below it.
    EXPECT_EQ(16683333, frameStartNanoseconds(ntsc, 1));
    // Ten days of frames: 1001 s per 60000 frames, to the nanosecond.
    EXPECT_EQ(14400 * 1001 * 1000000000LL, frameStartNanoseconds(ntsc, 14400LL * 60000));
    // A frame counts as complete exactly at its end time; one nanosecond earlier it does not, and
    // a time before the clock's zero gives no frames.
    EXPECT_EQ(14400LL * 60000, framesCompleteAfter(ntsc, 14400 * 1001 * 1000000000LL));
    EXPECT_EQ(14400LL * 60000 - 1, framesCompleteAfter(ntsc, 14400 * 1001 * 1000000000LL - 1));
    EXPECT_EQ(0, framesCompleteAfter(ntsc, -5));
    EXPECT_EQ(40000000, frameStartNanoseconds(frameRateOf(modeByToken("1080p25")), 1));
}

TEST(CardSettings, ModeListGivesSupportPerMode)
{
    struct Case {
        const char* list;
        const char* token;
        BMDDisplayModeSupport expected;
    };
    // An unset list supports every mode checked here; a trailing '*' marks support with
    // conversion; empty entries between commas are skipped; an empty string supports nothing.
    const Case cases[] = {
        { nullptr, "720p60", bmdDisplayModeSupported },
        { nullptr, "NTSC", bmdDisplayModeSupported },
        { "720p5994", "720p5994", bmdDisplayModeSupported },
        { "720p5994", "720p60", bmdDisplayModeNotSupported },
        { "PAL,1080p25*", "1080p25", bmdDisplayModeSupportedWithConversion },
        { "PAL,1080p25*", "PAL", bmdDisplayModeSupported },
        { ",NTSC*,", "NTSC", bmdDisplayModeSupportedWithConversion },
        { "", "720p5994", bmdDisplayModeNotSupported },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list ? c.list : "(unset)") + " / " + c.token);
        BMDDisplayModeSupport support[CAPTURE_MODE_COUNT];
        parseCardModes(c.list, support);
        // The support array follows the order of captureModes, so a mode's slot is its pointer's
        // distance from the array's start.
        EXPECT_EQ(c.expected, support[&modeByToken(c.token) - captureModes]);
    }
}

TEST(CardSettings, UnknownModeTokenIsAnAssertionNamingIt)
{
    ScopedWorkingDirectory workingDirectory;
    BMDDisplayModeSupport support[CAPTURE_MODE_COUNT];
    // An unknown token throws RTAssertException, and the report written to error.log must quote
    // the token and name the variable it came from.
    EXPECT_THROW(parseCardModes("PAL,1080i50", support), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("Unknown mode token \"1080i50\" in VEXA_CARD_MODES."));
}

TEST(CardSettings, ReadFromTheEnvironment)
{
    // VEXA_CARD set to none clears cardInstalled; an unset VEXA_CARD_AUDIO becomes an empty path;
    // modes missing from the list, such as the table's first entry here, are unsupported.
    ScopedEnvironment card("VEXA_CARD", "none");
    ScopedEnvironment video("VEXA_CARD_VIDEO", "/data/in.uyvy");
    ScopedEnvironment audio("VEXA_CARD_AUDIO", nullptr);
    ScopedEnvironment modes("VEXA_CARD_MODES", "PAL*");
    CardSettings settings = readCardSettings();
    EXPECT_FALSE(settings.cardInstalled);
    EXPECT_EQ("/data/in.uyvy", settings.videoFile);
    EXPECT_EQ("", settings.audioFile);
    EXPECT_EQ(bmdDisplayModeSupportedWithConversion, settings.modeSupport[&modeByToken("PAL") - captureModes]);
    EXPECT_EQ(bmdDisplayModeNotSupported, settings.modeSupport[0]);
}

TEST(RawFileSource, BadFilesAreAssertionsNamingTheFile)
{
    ScopedWorkingDirectory workingDirectory;
    writeWholeFile("short.uyvy", std::string(100, 'x'));
    // A directory and a FIFO given the source's file extension, to check that each is refused
    // rather than read.
    runCommand("mkdir folder.uyvy && mkfifo pipe.uyvy");
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        { "missing.uyvy", "Could not open capture source \"missing.uyvy\": No such file or directory." },
        { "short.uyvy", "Capture source \"short.uyvy\" is shorter than one 16x2 UYVY frame (100 of 128 bytes)." },
        { "folder.uyvy", "Capture source \"folder.uyvy\" is not a readable file." },
        // Without a writer, opening it once waited for ever (deaf to SIGTERM).
        { "pipe.uyvy", "Capture source \"pipe.uyvy\" is not a readable file." },
    };
    for (const Case& c : cases) {
        // 128 bytes is one 16x2 frame at 2 bytes a pixel (16 * 2 * 2); the third argument names
        // the unit in the messages.
        EXPECT_THROW(RawFileSource(c.path, 128, "16x2 UYVY frame"), RTAssertException);
        EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Message: " + std::string(c.message) + "\n"))
            << readWholeFile("error.log");
    }
}

TEST(RawFileSource, ReadsWholeUnitsInOrderAndLoops)
{
    ScopedWorkingDirectory workingDirectory;
    // With 2-byte units the trailing "d" is one byte short of a unit and is ignored, so only three
    // units count.
    writeWholeFile("units.raw", "aabbccd");  // three 2-byte units and a partial one never read
    RawFileSource source("units.raw", 2, "unit");
    EXPECT_EQ(3, source.unitCount());
    char buffer[17] = {};
    // Reads 8 units from unit 1, wrapping after the last: bb cc aa bb cc aa bb cc, 16 bytes; the
    // zeroed 17th byte ends the string for the comparison.
    source.read(1, 8, buffer);
    EXPECT_STREQ("bbccaabbccaabbcc", buffer);
    // Positions wrap modulo the unit count: 3000002 mod 3 = 2, the "cc" unit.
    source.read(3 * 1000000 + 2, 1, buffer);
    EXPECT_EQ(0, std::memcmp("cc", buffer, 2));
}

// The pixel at (x, y) of a UYVY frame: luma and the pair's chroma.
struct Pixel {
    int y, cb, cr;
};
// UYVY keeps two pixels in four bytes, U Y0 V Y1; x & ~1 finds the pair's start, and odd x take
// the second luma. For x = 5 the pair begins at x = 4 and the luma is at offset 3.
Pixel pixelAt(const std::vector<uint8_t>& frame, int width, int x, int y)
{
    const uint8_t* pair = &frame[((size_t)y * width + (x & ~1)) * 2];
    return Pixel{ pair[(x & 1) ? 3 : 1], pair[0], pair[2] };
}

TEST(TestPattern, BarsHaveTheirStudioRangeValuesInEveryMode)
{
    for (const CaptureMode& mode : captureModes) {
        SCOPED_TRACE(mode.name);
        TestPattern pattern(mode.width, mode.height);
        std::vector<uint8_t> frame((size_t)mode.width * mode.height * 2);
        pattern.render(0, frame.data());
        // Eight bars of equal width across the top half, each checked at its left edge, middle and
        // right edge on three rows.
        for (int bar = 0; bar < 8; ++bar) {
            const TestPattern::BarColour& colour = TestPattern::bars[bar];
            for (int y : { 0, mode.height / 4, mode.height / 2 - 1 }) {
                for (int x : { bar * mode.width / 8, bar * mode.width / 8 + mode.width / 16, (bar + 1) * mode.width / 8 - 1 }) {
                    Pixel p = pixelAt(frame, mode.width, x, y);
                    EXPECT_EQ(colour.y, p.y) << "bar " << bar << " at " << x << "," << y;
                    EXPECT_EQ(colour.cb, p.cb) << "bar " << bar;
                    EXPECT_EQ(colour.cr, p.cr) << "bar " << bar;
                }
            }
        }
        // Nothing outside studio range anywhere.
        for (size_t i = 0; i < frame.size(); ++i) {
            // Odd bytes are luma, capped at 235; even bytes are chroma, capped at 240; both have a
            // floor of 16.
            bool luma = i % 2 == 1;
            ASSERT_GE(frame[i], 16) << "byte " << i;
            ASSERT_LE(frame[i], luma ? 235 : 240) << "byte " << i;
        }
    }
}

TEST(TestPattern, EdgesAreHardAndTheCounterAndBlockMove)
{
    const int width = 1280, height = 720;
    TestPattern pattern(width, height);
    std::vector<uint8_t> first(width * height * 2), second(width * height * 2);
    pattern.render(1, first.data());
    pattern.render(2, second.data());

    // The star panel: black next to white, nothing in between (no smoothing).
    int black = 0, white = 0, other = 0;
    // Rows from half to three quarters of the height in the left third: every luma must be black
    // 16 or white 235, with no level in between.
    for (int y = height / 2; y < height * 3 / 4; ++y) {
        for (int x = 0; x < width / 3; ++x) {
            int luma = pixelAt(first, width, x, y).y;
            (luma == 16 ? black : luma == 235 ? white : other)++;
        }
    }
    EXPECT_GT(black, 1000);
    EXPECT_GT(white, 1000);
    EXPECT_EQ(0, other);

    // One-pixel lines in the fan: a white pixel with black above and below.
    int thinLinePixels = 0;
    // A white pixel with black directly above and below lies on a line one pixel high; the loop
    // stops one row short of each edge so the neighbours exist.
    for (int y = height / 2 + 1; y < height * 3 / 4 - 1; ++y)
        for (int x = width / 3; x < width * 2 / 3; ++x)
            if (pixelAt(first, width, x, y).y == 235 && pixelAt(first, width, x, y - 1).y == 16 &&
                pixelAt(first, width, x, y + 1).y == 16)
                ++thinLinePixels;
    EXPECT_GT(thinLinePixels, 500);

    // The counter's rows and the block's rows differ between frames 1 and 2; the still parts do not.
    auto rowsDiffer = [&](int top, int bottom) {
        // Compares whole rows at 2 bytes a pixel between frames 1 and 2.
        return std::memcmp(&first[(size_t)top * width * 2], &second[(size_t)top * width * 2], (size_t)(bottom - top) * width * 2) != 0;
    };
    // The bottom quarter is split in two halves, and each half must change from frame to frame,
    // while everything above it stays fixed.
    int bandTop = height * 3 / 4, bandHeight = height - bandTop;
    EXPECT_FALSE(rowsDiffer(0, bandTop));
    EXPECT_TRUE(rowsDiffer(bandTop, bandTop + bandHeight / 2));
    EXPECT_TRUE(rowsDiffer(bandTop + bandHeight / 2, height));

    // The block steps width / 180 pixels per frame.
    auto blockLeft = [&](const std::vector<uint8_t>& frame) {
        // The block's left edge is the first white luma on a row 10 pixels above the bottom.
        for (int x = 0; x < width; ++x)
            if (pixelAt(frame, width, x, height - 10).y == 235)
                return x;
        return -1;
    };
    // Integer division: at 1280 pixels the step is 1280 / 180 = 7.
    EXPECT_EQ(width / 180, blockLeft(second) - blockLeft(first));
}

TEST(TestTone, EachChannelHasItsOwnFrequency)
{
    TestTone tone;
    std::vector<int16_t> samples(48000 * 2);
    // Reads 48000 stereo sample frames from position 0, interleaved left then right.
    tone.read(0, 48000, samples.data());
    // Count rising zero crossings over one second on each channel.
    int crossings[2] = {};
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 1; n < 48000; ++n)
            if (samples[(n - 1) * 2 + channel] < 0 && samples[n * 2 + channel] >= 0)
                ++crossings[channel];
    // The window may start or end mid-cycle, so the count can differ from the frequency by one.
    EXPECT_NEAR(TestTone::LEFT_HZ, crossings[0], 1);
    EXPECT_NEAR(TestTone::RIGHT_HZ, crossings[1], 1);
    // Reading on from any position continues the same wave.
    std::vector<int16_t> later(10 * 2);
    // The test expects the samples at 7 s + 123 to equal those at 123, so the tone repeats each
    // whole second.
    tone.read(48000 * 7 + 123, 10, later.data());
    EXPECT_EQ(0, std::memcmp(&samples[123 * 2], later.data(), later.size() * 2));
}

TEST(SoftwareCardDriver, FindsOneCardOrNone)
{
    // Unset VEXA_CARD gives one card and "none" gives none.
    for (const char* card : { (const char*)nullptr, "none" }) {
        ScopedEnvironment environment("VEXA_CARD", card);
        IDeckLinkIterator* iterator = createDeckLinkIterator();
        ASSERT_NE(nullptr, iterator);
        // Starts non-null so the test can see that Next writes nullptr when there is no card.
        IDeckLink* device = reinterpret_cast<IDeckLink*>(1);
        if (card) {
            EXPECT_EQ(S_FALSE, iterator->Next(&device));
            EXPECT_EQ(nullptr, device);
        } else {
            ASSERT_EQ(S_OK, iterator->Next(&device));
            BSTR name = nullptr;
            EXPECT_EQ(S_OK, device->GetModelName(&name));
            EXPECT_STREQ(L"Vexa Software Capture Card", name);
            IDeckLinkInput* input = nullptr;
            EXPECT_EQ(S_OK, device->QueryInterface(IID_IDeckLinkInput, (void**)&input));
            EXPECT_NE(nullptr, input);
            input->Release();
            device->Release();
            IDeckLink* second = reinterpret_cast<IDeckLink*>(1);
            // A second Next finding nothing shows that the iterator yields exactly one card.
            EXPECT_EQ(S_FALSE, iterator->Next(&second));
            EXPECT_EQ(nullptr, second);
        }
        iterator->Release();
    }
}

// An installed card with no files, and every mode as an unset list leaves it.
CardSettings defaultSettings()
{
    CardSettings settings;
    settings.cardInstalled = true;
    parseCardModes(nullptr, settings.modeSupport);
    return settings;
}

// Collects what the card delivers; optionally stalls on one call.
struct RecordingCallback : IDeckLinkInputCallback {
    // Set by openCard; used to read the held frame count while a frame is being delivered.
    IDeckLinkInput* input = nullptr;
    int width = 0;
    // Index of the delivered call that sleeps for stall; -1 never matches.
    int stallOnCall = -1;
    std::chrono::milliseconds stall{ 0 };

    std::mutex mutex;
    struct Call {
        int frameByte;       // the first byte of the frame
        long sampleFrames;   // -1 without a packet
        uint32_t firstSample;  // the packet's first sample frame, from the audio file's numbering
        // The card's count of available video frames, read inside the callback.
        uint32_t held;
    };
    std::vector<Call> calls;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The callback lives on the test's stack, so these counts are fixed at 1 and never free it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode*, BMDDetectedVideoInputFormatFlags) override
    {
        return S_OK;
    }
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* packet) override
    {
        // Starts with -1 for no packet; firstSample and held stay 0 unless filled in.
        Call call{ -1, -1, 0, 0 };
        void* bytes = nullptr;
        frame->GetBytes(&bytes);
        call.frameByte = *(uint8_t*)bytes;
        if (packet) {
            call.sampleFrames = packet->GetSampleFrameCount();
            void* samples = nullptr;
            packet->GetBytes(&samples);
            const uint16_t* s = (const uint16_t*)samples;
            // Rejoins the number SetUp split across the channels: the left sample is the low 16
            // bits and the right sample the high 16 bits.
            call.firstSample = s[0] | (uint32_t)s[1] << 16;
        }
        input->GetAvailableVideoFrameCount(&call.held);
        int index;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
            index = (int)calls.size() - 1;
        }
        // The sleep comes after the call is recorded, so held reflects the moment before the
        // stall.
        if (index == stallOnCall)
            std::this_thread::sleep_for(stall);
        return S_OK;
    }
};

// Frames of the NTSC size, each filled with its number; audio sample frames
// numbered from 0, the number split over the two channels.
class SoftwareCardStreams : public testing::Test {
protected:
    ScopedWorkingDirectory workingDirectory;
    // Seven frames, so the frame byte n % 7 ties each picture to the audio numbering.
    static const int FILE_FRAMES = 7;
    // Three seconds of audio; the card wraps to the file's start after sample 143999.
    static const int FILE_SAMPLES = 48000 * 3;
    const CaptureMode& ntsc = modeByToken("NTSC");
    FrameRate rate = frameRateOf(ntsc);

    void SetUp() override
    {
        size_t frameBytes = (size_t)ntsc.width * ntsc.height * 2;
        std::string video;
        for (int n = 0; n < FILE_FRAMES; ++n)
            video += std::string(frameBytes, (char)n);
        writeWholeFile("frames.uyvy", video);
        std::vector<uint16_t> audio(FILE_SAMPLES * 2);
        for (uint32_t n = 0; n < (uint32_t)FILE_SAMPLES; ++n) {
            // Sample frame n stores its low half on the left channel and its high half on the
            // right.
            audio[n * 2] = (uint16_t)(n & 0xFFFF);
            audio[n * 2 + 1] = (uint16_t)(n >> 16);
        }
        writeWholeFile("samples.pcm", std::string((const char*)audio.data(), audio.size() * 2));
    }

    // Enables NTSC video and 48 kHz 16-bit stereo audio over the two files; the caller must call
    // Release on the returned card.
    SoftwareCard* openCard(RecordingCallback& callback)
    {
        CardSettings settings = defaultSettings();
        settings.videoFile = "frames.uyvy";
        settings.audioFile = "samples.pcm";
        SoftwareCard* card = new SoftwareCard(settings);
        EXPECT_EQ(S_OK, card->EnableVideoInput(ntsc.displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault));
        EXPECT_EQ(S_OK, card->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2));
        EXPECT_EQ(S_OK, card->SetCallback(&callback));
        callback.input = card;
        return card;
    }

    // The frame number a packet belongs to, from its first sample's number.
    int64_t frameOfSample(uint32_t firstSample, int64_t near)
    {
        // Searches from 50 frames before near to 500 after for a frame whose sample start, wrapped
        // to the file's length, equals the packet's first sample; returns -1 when none matches.
        for (int64_t frame = near > 50 ? near - 50 : 0; frame < near + 500; ++frame)
            if (audioSampleStart(rate, frame) % FILE_SAMPLES == firstSample)
                return frame;
        return -1;
    }
};

TEST_F(SoftwareCardStreams, FramesAndTheirAudioArriveInOrderAtTheModesRate)
{
    RecordingCallback callback;
    SoftwareCard* card = openCard(callback);
    ASSERT_EQ(S_OK, card->StartStreams());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_EQ(S_OK, card->StopStreams());
    // Any call recorded after StopStreams returned would change this count during the next 50 ms.
    size_t callsAtStop = callback.calls.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(callsAtStop, callback.calls.size()) << "a call after StopStreams returned";
    card->Release();

    // About 36 frames in 600 ms; a loaded machine may lose a few, never gain.
    ASSERT_GE(callback.calls.size(), 20u);
    EXPECT_LE(callback.calls.size(), 37u);
    int64_t previous = -1;
    for (const RecordingCallback::Call& call : callback.calls) {
        // Frame numbers come from the audio and must rise strictly; gaps are allowed, since frames
        // may be lost.
        int64_t frame = frameOfSample(call.firstSample, previous + 1);
        ASSERT_GT(frame, previous) << "frames out of order";
        // The picture's byte must be that frame's number modulo 7, so picture and sound belong to
        // the same frame.
        EXPECT_EQ(frame % FILE_FRAMES, call.frameByte) << "the audio is not the frame's";
        EXPECT_EQ(audioSampleStart(rate, frame + 1) - audioSampleStart(rate, frame), call.sampleFrames);
        EXPECT_LE(call.held, (uint32_t)SoftwareCard::HELD_FRAME_LIMIT);
        previous = frame;
    }
    // The first delivery carries the file's first picture.
    EXPECT_EQ(0, callback.calls[0].frameByte);
}

TEST_F(SoftwareCardStreams, ASlowCallbackLeavesFramesHeldAndOverwritesTheOldest)
{
    RecordingCallback callback;
    callback.stallOnCall = 3;
    // 12 * 1001 / 60 = 200 ms in integer arithmetic, about twelve periods of 16.68 ms.
    callback.stall = std::chrono::milliseconds(12 * 1001 / 60);  // twelve frame periods
    SoftwareCard* card = openCard(callback);
    ASSERT_EQ(S_OK, card->StartStreams());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    card->StopStreams();
    card->Release();

    ASSERT_GE(callback.calls.size(), 6u);
    int64_t stalled = frameOfSample(callback.calls[3].firstSample, 3);
    int64_t next = frameOfSample(callback.calls[4].firstSample, stalled + 1);
    // Twelve frames were captured during the stall; only the newest few were kept.
    EXPECT_GE(next, stalled + 12 - SoftwareCard::HELD_FRAME_LIMIT - 1);
    // Frames piled up during the stall, so the call after it sees some still held.
    EXPECT_GT(callback.calls[4].held, 0u);
    uint32_t mostHeld = 0;
    for (const RecordingCallback::Call& call : callback.calls)
        mostHeld = std::max(mostHeld, call.held);
    EXPECT_LE(mostHeld, (uint32_t)SoftwareCard::HELD_FRAME_LIMIT);
}

TEST_F(SoftwareCardStreams, StreamsNeedVideoInputAndStopIsHarmlessWhenIdle)
{
    CardSettings settings = defaultSettings();
    SoftwareCard* card = new SoftwareCard(settings);
    // No video input has been enabled, so starting must fail.
    EXPECT_NE(S_OK, card->StartStreams());
    EXPECT_EQ(S_OK, card->StopStreams());
    // Rates other than 48 kHz are refused.
    EXPECT_NE(S_OK, card->EnableAudioInput(44100, bmdAudioSampleType16bitInteger, 2));
    EXPECT_NE(S_OK, card->EnableVideoInput(0x12345678, bmdFormat8BitYUV, bmdVideoInputFlagDefault));
    // 99 shows the count was overwritten rather than left as it was.
    uint32_t held = 99;
    EXPECT_EQ(S_OK, card->GetAvailableVideoFrameCount(&held));
    EXPECT_EQ(0u, held);
    card->Release();
}

// A failed check in a callback on the card's thread is reported and asks Vexa
// to end with status 1, the one way out; the card delivers nothing more.
TEST(SoftwareCardDeathTest, AnAssertionInTheCallbackAsksToEndWithStatusOne)
{
    // The threadsafe style runs the child afresh instead of forking, because the card runs its own
    // thread.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            struct FailingCallback : RecordingCallback {
                std::atomic<int> failures{ 0 };
                HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame*, IDeckLinkAudioInputPacket*) override
                {
                    ++failures;
                    // The failing check runs on the card's delivery thread.
                    RT_ASSERT(1 == 2, "Failed in the callback.");
                    return S_OK;
                }
            } callback;
            SoftwareCard* card = new SoftwareCard(defaultSettings());
            card->EnableVideoInput(modeByToken("PAL").displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault);
            card->SetCallback(&callback);
            card->StartStreams();
            for (int i = 0; i < 500 && !endRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int delivered = callback.failures;
            // Released before exit, so the leak check sees nothing of the card.
            card->StopStreams();
            card->Release();
            std::exit(endRequested() && delivered == 1 ? 10 + endStatus() : 0);
        },
        testing::ExitedWithCode(11), "# Message: Failed in the callback.");
}

}  // namespace
