// The audio output layer: the BASS calls' results and error codes, the queues,
// the mixing into 5.1 and the real device through SDL's disk driver.
#include "platform/bass/BassControl.h"
#include "platform/bass/PushStream.h"
#include "platform/bass/StreamMixer.h"
#include "platform/bass/bass.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Opens the layer on SDL's disk driver writing into the working directory,
// held so that nothing is drained unless a test lets it.
class BassOnDiskDriver {
public:
    // The disk driver reads both variables when the device opens, so they are set before
    // BASS_Init. Holding playback and clearing the refusal code also keeps a previous test's
    // settings from leaking in.
    BassOnDiskDriver()
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
        bassHoldPlayback(true);
        bassRefusePushes(BASS_OK);
        initialized = BASS_Init(-1, 48000, 0, 0, NULL) == TRUE;
    }
    // BASS_Free runs first, then the hold and refusal state are reset, because both persist across
    // tests.
    ~BassOnDiskDriver()
    {
        BASS_Free();
        bassHoldPlayback(false);
        bassRefusePushes(BASS_OK);
    }
    // Tests assert on this field rather than on BASS_Init directly, because a constructor cannot
    // fail an assertion.
    bool initialized = false;
};

// Interleaved left and right, so count frames are 2*count shorts and 4*count bytes.
std::vector<short> stereoFrames(int count, short left, short right)
{
    std::vector<short> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

}  // namespace

TEST(BassCalls, FailBeforeInitWithInitError)
{
    // Before any BASS_Init, both stream creation and Free fail and leave the init error code.
    EXPECT_EQ(0u, BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL));
    EXPECT_EQ(BASS_ERROR_INIT, BASS_ErrorGetCode());
    EXPECT_EQ(FALSE, BASS_Free());
    EXPECT_EQ(BASS_ERROR_INIT, BASS_ErrorGetCode());
}

TEST(BassCalls, InitFailsWithoutAUsableDevice)
{
    // The variable stays set after this test, which is why every later test sets its own driver
    // before BASS_Init.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(FALSE, BASS_Init(-1, 48000, 0, 0, NULL));
    EXPECT_EQ(BASS_ERROR_DEVICE, BASS_ErrorGetCode());
}

TEST(BassCalls, InitRefusesOtherDevicesRatesAndASecondInit)
{
    ScopedWorkingDirectory directory;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    // Only the default device (-1) and 48000 Hz are accepted. Each refusal leaves its own code.
    EXPECT_EQ(FALSE, BASS_Init(3, 48000, 0, 0, NULL));
    EXPECT_EQ(BASS_ERROR_DEVICE, BASS_ErrorGetCode());
    EXPECT_EQ(FALSE, BASS_Init(-1, 44100, 0, 0, NULL));
    EXPECT_EQ(BASS_ERROR_FORMAT, BASS_ErrorGetCode());
    ASSERT_EQ(TRUE, BASS_Init(-1, 48000, 0, 0, NULL));
    // A second init while one is active is refused, and the first stays usable until Free.
    EXPECT_EQ(FALSE, BASS_Init(-1, 48000, 0, 0, NULL));
    EXPECT_EQ(BASS_ERROR_ALREADY, BASS_ErrorGetCode());
    EXPECT_EQ(TRUE, BASS_Free());
    // Free ended the streams and the device; a new start works.
    ASSERT_EQ(TRUE, BASS_Init(-1, 48000, 0, 0, NULL));
    EXPECT_EQ(TRUE, BASS_Free());
}

TEST(BassCalls, StreamCreationTakesOnlyPushStreamsOfTheOfferedFormats)
{
    ScopedWorkingDirectory directory;
    BassOnDiskDriver bass;
    ASSERT_TRUE(bass.initialized);
    // Each row is one BASS_StreamCreate call, either expected to give a handle (BASS_OK) or
    // expected to fail with error. Accepted are 48 kHz push streams of 2, 4 or 6 channels, as
    // 16-bit or float. Other rates, channel counts, the listed flag and a non-push procedure are
    // refused.
    struct Case {
        DWORD freq, chans, flags;
        bool push;
        int error;  // BASS_OK: a handle is expected
    } cases[] = {
        {48000, 2, 0, true, BASS_OK},
        {48000, 4, 0, true, BASS_OK},
        {48000, 6, BASS_SAMPLE_FLOAT, true, BASS_OK},
        {48000, 2, BASS_SAMPLE_FLOAT, true, BASS_OK},
        {48000, 6, 0, true, BASS_OK},
        {44100, 2, 0, true, BASS_ERROR_FORMAT},
        {48000, 1, 0, true, BASS_ERROR_FORMAT},
        {48000, 8, 0, true, BASS_ERROR_FORMAT},
        {48000, 2, 0x20000, true, BASS_ERROR_ILLPARAM},
        {48000, 2, 0, false, BASS_ERROR_ILLPARAM},
    };
    for (const Case& c : cases) {
        HSTREAM handle = BASS_StreamCreate(c.freq, c.chans, c.flags, c.push ? STREAMPROC_PUSH : nullptr, NULL);
        SCOPED_TRACE(testing::Message() << c.freq << " Hz, " << c.chans << " channels, flags " << c.flags);
        EXPECT_EQ(c.error, BASS_ErrorGetCode());
        // A handle is non-zero exactly when the call succeeded.
        EXPECT_EQ(c.error == BASS_OK, handle != 0);
    }
}

TEST(BassCalls, PushAndAvailableCountWithTheirErrors)
{
    ScopedWorkingDirectory directory;
    BassOnDiskDriver bass;
    ASSERT_TRUE(bass.initialized);
    HSTREAM stereo = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
    HSTREAM surround = BASS_StreamCreate(48000, 6, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, NULL);
    ASSERT_NE(0u, stereo);
    std::vector<short> frames = stereoFrames(800, 1, 2);

    // BASS_StreamPutData returns the bytes queued after the push: 800 frames * 4 bytes = 3200,
    // then 6400.
    EXPECT_EQ(3200, BASS_StreamPutData(stereo, frames.data(), 3200));
    EXPECT_EQ(6400, BASS_StreamPutData(stereo, frames.data(), 3200));  // queued behind
    EXPECT_EQ(6400u, BASS_ChannelGetData(stereo, NULL, BASS_DATA_AVAILABLE));
    // Each stream has its own queue, so the empty surround stream reports 0.
    EXPECT_EQ(0u, BASS_ChannelGetData(surround, NULL, BASS_DATA_AVAILABLE));
    // A zero-length push adds nothing and just reports the queue length.
    EXPECT_EQ(6400, BASS_StreamPutData(stereo, frames.data(), 0));

    struct Case {
        const char* what;
        HSTREAM handle;
        DWORD length;
        int error;
    } refused[] = {
        {"unknown handle", 999, 3200, BASS_ERROR_HANDLE},
        {"handle 0", 0, 3200, BASS_ERROR_HANDLE},
        {"no data", stereo, 3200, BASS_ERROR_ILLPARAM},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // The "no data" row passes NULL with a non-zero length. The other rows pass real data, so
        // only the handle is at fault.
        EXPECT_EQ(-1, BASS_StreamPutData(c.handle, c.error == BASS_ERROR_ILLPARAM ? NULL : frames.data(), c.length));
        EXPECT_EQ(c.error, BASS_ErrorGetCode());
    }
    // Refused pushes leave the queue as it was.
    EXPECT_EQ(6400u, BASS_ChannelGetData(stereo, NULL, BASS_DATA_AVAILABLE));
    // Any byte count is queued; the device waits for whole frames.
    EXPECT_EQ(6403, BASS_StreamPutData(stereo, frames.data(), 3));

    EXPECT_EQ((DWORD)-1, BASS_ChannelGetData(999, NULL, BASS_DATA_AVAILABLE));
    EXPECT_EQ(BASS_ERROR_HANDLE, BASS_ErrorGetCode());
    short buffer[4];
    // Reading sample data back from a push stream is refused with NOTAVAIL. Only the
    // BASS_DATA_AVAILABLE query works.
    EXPECT_EQ((DWORD)-1, BASS_ChannelGetData(stereo, buffer, sizeof buffer));
    EXPECT_EQ(BASS_ERROR_NOTAVAIL, BASS_ErrorGetCode());
    EXPECT_EQ(FALSE, BASS_ChannelPlay(999, TRUE));
    EXPECT_EQ(BASS_ERROR_HANDLE, BASS_ErrorGetCode());
}

TEST(BassCalls, AFullQueueRefusesTheWholePushWithMemError)
{
    ScopedWorkingDirectory directory;
    BassOnDiskDriver bass;
    ASSERT_TRUE(bass.initialized);
    HSTREAM stereo = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
    // 48000 frames * 4 bytes = 192000 bytes, one second of 16-bit stereo, which is the queue's
    // whole size. Queuing 192000 - 4 leaves room for one frame. An 8-byte push would overflow, so
    // it is refused entirely and the queue stays unchanged. A 4-byte push fills it exactly.
    std::vector<short> second = stereoFrames(48000, 7, 7);  // one second: the whole queue
    ASSERT_EQ(192000 - 4, BASS_StreamPutData(stereo, second.data(), 192000 - 4));
    EXPECT_EQ(-1, BASS_StreamPutData(stereo, second.data(), 8));
    EXPECT_EQ(BASS_ERROR_MEM, BASS_ErrorGetCode());
    EXPECT_EQ(192000u - 4, BASS_ChannelGetData(stereo, NULL, BASS_DATA_AVAILABLE));
    EXPECT_EQ(192000, BASS_StreamPutData(stereo, second.data(), 4));
}

TEST(BassCalls, RefusedPushesCarryTheChosenCodeUntilLifted)
{
    ScopedWorkingDirectory directory;
    BassOnDiskDriver bass;
    ASSERT_TRUE(bass.initialized);
    HSTREAM stereo = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
    short frame[2] = {1, 2};
    for (int code : {BASS_ERROR_MEM, BASS_ERROR_HANDLE, BASS_ERROR_ENDED, 99}) {
        // While a refusal code is set, every push fails with that code, even 99, which is not a
        // BASS error code.
        bassRefusePushes(code);
        EXPECT_EQ(-1, BASS_StreamPutData(stereo, frame, 4));
        EXPECT_EQ(code, BASS_ErrorGetCode());
    }
    bassRefusePushes(BASS_OK);
    EXPECT_EQ(4, BASS_StreamPutData(stereo, frame, 4));
    EXPECT_EQ(BASS_OK, BASS_ErrorGetCode());
}

TEST(BassCalls, GlobalStreamVolumeTakesZeroToTenThousand)
{
    // Accepted volumes are 0 to 10000. A refused value, or another option number, leaves the
    // volume unchanged.
    EXPECT_EQ(TRUE, BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 7500));
    EXPECT_EQ(7500, bassGlobalStreamVolume());
    EXPECT_EQ(TRUE, BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0));
    EXPECT_EQ(0, bassGlobalStreamVolume());
    EXPECT_EQ(FALSE, BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10001));
    EXPECT_EQ(BASS_ERROR_ILLPARAM, BASS_ErrorGetCode());
    EXPECT_EQ(FALSE, BASS_SetConfig(4, 100));
    EXPECT_EQ(0, bassGlobalStreamVolume());
    // The volume is process-wide, so it is put back to full for the tests that follow.
    EXPECT_EQ(TRUE, BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000));
}

TEST(BassCalls, ErrorCodesBelongToTheCallingThread)
{
    // Sets an error on this thread only. A new thread then starts with BASS_OK while this thread
    // keeps its code.
    EXPECT_EQ(FALSE, BASS_SetConfig(4, 0));
    int otherThreadCode = -1;
    std::thread other([&] { otherThreadCode = BASS_ErrorGetCode(); });
    other.join();
    EXPECT_EQ(BASS_OK, otherThreadCode);
    EXPECT_EQ(BASS_ERROR_ILLPARAM, BASS_ErrorGetCode());
}

TEST(PushStreamQueue, KeepsOrderAcrossTheRingsEnd)
{
    // A 2-channel, 16-bit queue of 100 frames. mixInto writes into 6-float output frames and
    // returns how many frames it took, with samples scaled by 1/32768.
    PushStream stream(2, false, 100);
    std::vector<float> out(6 * 100);
    int next = 0, expected = 0;
    // 50 rounds of 37 frames push 1850 frames through the 100-frame ring. Because 37 does not
    // divide 100, each wrap falls at a different place inside a push.
    for (int round = 0; round < 50; ++round) {
        std::vector<short> samples;
        for (int i = 0; i < 37; ++i) {
            samples.push_back((short)next);
            samples.push_back((short)-next);
            ++next;
        }
        ASSERT_TRUE(stream.push(samples.data(), 37 * 4));
        // The output is zeroed each round because the mixer test shows streams adding into the
        // same buffer, so stale values would skew the check.
        std::fill(out.begin(), out.end(), 0.0f);
        ASSERT_EQ(37, stream.mixInto(out.data(), 37));
        for (int f = 0; f < 37; ++f, ++expected) {
            ASSERT_EQ(expected, (int)(out[f * 6] * 32768.0f));
            ASSERT_EQ(-expected, (int)(out[f * 6 + 1] * 32768.0f));
        }
    }
    EXPECT_EQ(0u, stream.queuedBytes());
}

TEST(PushStreamQueue, AFramePushedInPiecesIsTakenOnceWhole)
{
    // Capacity 3 makes the ring wrap inside the split frames as well.
    PushStream stream(2, false, 3);  // wraps every third frame
    std::vector<float> out(6);
    for (int frame = 0; frame < 20; ++frame) {
        short samples[2] = {(short)(1000 + frame), (short)(-1000 - frame)};
        const unsigned char* bytes = (const unsigned char*)samples;
        // Only the first of the frame's four bytes is pushed. mixInto must take nothing until the
        // other three arrive.
        ASSERT_TRUE(stream.push(bytes, 1));
        std::fill(out.begin(), out.end(), 0.0f);
        ASSERT_EQ(0, stream.mixInto(out.data(), 1));  // not a whole frame yet
        ASSERT_TRUE(stream.push(bytes + 1, 3));
        ASSERT_EQ(1, stream.mixInto(out.data(), 1));
        EXPECT_EQ(1000 + frame, (int)(out[0] * 32768.0f));
        EXPECT_EQ(-1000 - frame, (int)(out[1] * 32768.0f));
    }
}

TEST(PushStreamQueue, TakesNoMoreThanIsQueued)
{
    // 4 channels of 16-bit make 8 bytes a frame, so each push is 3 frames. After three pushes, 9
    // frames are queued. A fourth would make 12 frames, over the capacity of 10, so it is refused
    // whole, leaving 9*8 = 72 bytes.
    PushStream stream(4, false, 10);
    short frames[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(stream.push(frames, sizeof frames));
    EXPECT_TRUE(stream.push(frames, sizeof frames));
    EXPECT_TRUE(stream.push(frames, sizeof frames));
    EXPECT_FALSE(stream.push(frames, sizeof frames));  // 12 frames > 10
    EXPECT_EQ(9u * 8, stream.queuedBytes());
    float out[6 * 20] = {};
    // Asked for 20 frames, it returns the 9 queued, then 0 once empty.
    EXPECT_EQ(9, stream.mixInto(out, 20));
    EXPECT_EQ(0, stream.mixInto(out, 20));
}

// The writer and the reader on their own threads, as the capture thread and
// the device callback are: everything arrives once, in order.
TEST(PushStreamQueue, OneWriterAndOneReaderOnTwoThreads)
{
    PushStream stream(2, false, 256);
    // The test sends 200000 frames through a 256-frame ring, so the writer often finds the queue
    // full. A refused push is retried with the same frames after a yield.
    const int total = 200000;
    std::thread writer([&] {
        short samples[2 * 50];
        int next = 0;
        while (next < total) {
            int count = total - next < 50 ? total - next : 50;
            for (int i = 0; i < count; ++i) {
                // Left carries the frame index cut to 15 bits, so it stays a positive short. Right
                // carries the index modulo 1000, which catches a frame shifted by a multiple of
                // 32768.
                samples[i * 2] = (short)((next + i) & 0x7FFF);
                samples[i * 2 + 1] = (short)((next + i) % 1000);
            }
            if (stream.push(samples, count * 4))
                next += count;
            else
                std::this_thread::yield();
        }
    });
    int received = 0;
    bool inOrder = true;
    std::vector<float> out(6 * 64);
    while (received < total) {
        std::fill(out.begin(), out.end(), 0.0f);
        int taken = stream.mixInto(out.data(), 64);
        for (int f = 0; f < taken; ++f, ++received) {
            // inOrder stays true only if every frame so far matched its position. received counts
            // each frame exactly once.
            inOrder &= (int)(out[f * 6] * 32768.0f) == (received & 0x7FFF);
            inOrder &= (int)(out[f * 6 + 1] * 32768.0f) == received % 1000;
        }
        if (taken == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(total, received);
}

TEST(StreamMixer, PlacesEachLayoutInThe51FrameSumsAndAppliesTheGlobalVolume)
{
    StreamMixer mixer;
    // addStream takes the channel count, a float flag and a capacity in frames, and returns the
    // slot that stream() looks up.
    int stereo = mixer.addStream(2, false, 16);
    int quad = mixer.addStream(4, false, 16);
    int surround = mixer.addStream(6, true, 16);
    int idle = mixer.addStream(2, false, 16);  // not playing: keeps its queue
    short stereoFrame[2] = {16384, -16384};
    short quadFrame[4] = {8192, 8192, 4096, -4096};
    float surroundFrame[6] = {0.125f, 0.0f, 0.25f, 0.5f, 0.0f, 0.0625f};
    ASSERT_TRUE(mixer.stream(stereo)->push(stereoFrame, sizeof stereoFrame));
    ASSERT_TRUE(mixer.stream(quad)->push(quadFrame, sizeof quadFrame));
    ASSERT_TRUE(mixer.stream(surround)->push(surroundFrame, sizeof surroundFrame));
    ASSERT_TRUE(mixer.stream(idle)->push(stereoFrame, sizeof stereoFrame));
    for (int slot : {stereo, quad, surround})
        mixer.stream(slot)->playing = true;
    // A global volume of 5000 out of 10000 halves every mixed sample.
    mixer.globalVolume = 5000;

    float out[6 * 2];
    // The output is filled with non-zero bytes so the test proves mix writes every sample,
    // including the silent second frame, rather than adding onto what was there.
    std::memset(out, 0x7f, sizeof out);
    mixer.mix(out, 2);
    // Stereo 16384/32768 = 0.5 goes to indices 0 and 1. Quad 8192 → 0.25 goes to 0 and 1, and 4096
    // → 0.125 and -4096 → -0.125 go to 4 and 5. Surround floats go to their own indices. Index 0
    // sums to 0.5 + 0.25 + 0.125 = 0.875, halved to 0.4375.
    const float expected[6 * 2] = {
        (0.5f + 0.25f + 0.125f) / 2, (-0.5f + 0.25f) / 2, 0.25f / 2, 0.5f / 2, 0.125f / 2, (-0.125f + 0.0625f) / 2,
        0, 0, 0, 0, 0, 0,  // nothing queued: silence
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << "sample " << i;
    // A stream that is not playing is skipped, so its 4 queued bytes remain.
    EXPECT_EQ(4u, mixer.stream(idle)->queuedBytes());
}

TEST(StreamMixer, HeldPlaybackIsSilentAndDrainsNothing)
{
    StreamMixer mixer;
    int stereo = mixer.addStream(2, false, 16);
    short frame[2] = {1000, 1000};
    ASSERT_TRUE(mixer.stream(stereo)->push(frame, sizeof frame));
    mixer.stream(stereo)->playing = true;
    // While held, mix writes silence and takes nothing from the queues.
    mixer.holdPlayback = true;
    float out[6] = {1, 1, 1, 1, 1, 1};
    mixer.mix(out, 1);
    for (float sample : out)
        EXPECT_EQ(0.0f, sample);
    EXPECT_EQ(4u, mixer.stream(stereo)->queuedBytes());
}

// What was pushed reaches the device, in order, on the right channels, at the
// global volume: SDL's disk driver writes what the device plays (5.1 float).
TEST(BassDevice, DiskDriverRecordsThePushedSoundOnItsChannels)
{
    ScopedWorkingDirectory directory;
    {
        BassOnDiskDriver bass;
        ASSERT_TRUE(bass.initialized);
        HSTREAM stereo = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
        HSTREAM quad = BASS_StreamCreate(48000, 4, 0, STREAMPROC_PUSH, NULL);
        HSTREAM surround = BASS_StreamCreate(48000, 6, BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, NULL);
        // Halves every pushed value, as in the mixer test.
        ASSERT_EQ(TRUE, BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000));

        // 4800 frames each: a ramp on the stereo stream, constants elsewhere.
        std::vector<short> stereoSamples;
        for (int i = 0; i < 4800; ++i) {
            stereoSamples.push_back((short)(i * 4));
            stereoSamples.push_back((short)(-i * 4));
        }
        std::vector<short> quadSamples;
        for (int i = 0; i < 4800; ++i)
            quadSamples.insert(quadSamples.end(), {0, 0, 8192, -8192});
        std::vector<float> surroundSamples;
        for (int i = 0; i < 4800; ++i)
            surroundSamples.insert(surroundSamples.end(), {0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.0f});
        ASSERT_NE(-1, BASS_StreamPutData(stereo, stereoSamples.data(), 4800 * 4));
        ASSERT_NE(-1, BASS_StreamPutData(quad, quadSamples.data(), 4800 * 8));
        ASSERT_NE(-1, BASS_StreamPutData(surround, surroundSamples.data(), 4800 * 24));
        for (HSTREAM stream : {stereo, quad, surround})
            ASSERT_EQ(TRUE, BASS_ChannelPlay(stream, TRUE));
        // Playback is released only after all three streams are queued and playing, so they start
        // from the same device period.
        bassHoldPlayback(false);  // all three from the same device period on

        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The test waits up to five seconds for the stereo queue to drain, then 50 ms more for the
        // last period to be written. Leaving the block frees the layer before the file is read.
        while (BASS_ChannelGetData(stereo, NULL, BASS_DATA_AVAILABLE) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::string recording = readWholeFile("output.raw");
    // The recording must hold whole frames of 6 floats * 4 bytes = 24.
    ASSERT_EQ(0u, recording.size() % 24);
    size_t frameCount = recording.size() / 24;
    std::vector<float> frames(frameCount * 6);
    std::memcpy(frames.data(), recording.data(), recording.size());

    // The streams started together: the first frame with a centre starts all three.
    size_t first = 0;
    // Leading silence is skipped by finding the first frame with a non-zero index 2. The stereo
    // ramp starts at 0 and cannot mark the start, but index 2 is 0.25 from the first pushed frame.
    while (first < frameCount && frames[first * 6 + 2] == 0.0f)
        ++first;
    ASSERT_LE(first + 4800, frameCount) << "recording too short";
    int wrong = 0;
    for (int i = 0; i < 4800; ++i) {
        const float* frame = &frames[(first + i) * 6];
        // The ramp value i*4 divided by 32768 and halved is exact in float, so the comparison can
        // be exact. For i = 100: 400/32768*0.5 ≈ 0.0061.
        const float expected[6] = {i * 4 / 32768.0f * 0.5f, -i * 4 / 32768.0f * 0.5f, 0.25f, 0.125f,
                                   0.125f, -0.125f};
        for (int c = 0; c < 6; ++c)
            wrong += frame[c] != expected[c];
    }
    EXPECT_EQ(0, wrong);
    // Every frame after the 4800 pushed ones must be silence.
    for (size_t f = first + 4800; f < frameCount; ++f)
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(0.0f, frames[f * 6 + c]) << "frame " << f << " after the pushed sound";
}

namespace {

// How a test takes the device away: the layer's own control, or a real loss
// that SDL detects. The disk driver writes into output.raw, a link; a device
// opened on /dev/full fails its first write, which SDL reports as a lost device.
struct DeviceLoss {
    const char* what;
    const char* firstTarget;  // where output.raw points when BASS_Init opens it
    // When false, the loss comes only from the failed write to /dev/full, and
    // bassSimulateDeviceLoss(false) changes nothing.
    bool simulated;
};
const DeviceLoss DEVICE_LOSSES[] = {
    {"simulated loss", "before.raw", true},
    {"disk full", "/dev/full", false},
};

// Points output.raw somewhere else in one step; the device opened next writes there.
void linkOutputTo(const char* target)
{
    // The link is made under another name, then renamed over output.raw. The swap is atomic, so
    // output.raw never goes missing while the device might open it.
    unlink("output.link");
    ASSERT_EQ(0, symlink(target, "output.link"));
    ASSERT_EQ(0, rename("output.link", "output.raw"));
}

// The layer on SDL's disk driver, its file output.raw pointing at `target`,
// with one stereo stream playing.
void playStereoOnDisk(const char* target, HSTREAM* stereo)
{
    // The link must exist before BASS_Init, because the disk driver opens output.raw then.
    linkOutputTo(target);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    ASSERT_EQ(TRUE, BASS_Init(-1, 48000, 0, 0, NULL));
    *stereo = BASS_StreamCreate(48000, 2, 0, STREAMPROC_PUSH, NULL);
    ASSERT_EQ(TRUE, BASS_ChannelPlay(*stereo, TRUE));
}

long fileSize(const char* path)
{
    struct stat status;
    // A missing file gives -1, which is below any target size, so callers simply keep waiting.
    return stat(path, &status) == 0 ? (long)status.st_size : -1;
}

// Pushes a constant tone on a stereo stream at the sound's own pace, 10 ms a
// packet, as a capture card would, and counts the refused pushes.
class TonePusher {
public:
    // Members are initialized in declaration order, so stream and running are set before the
    // thread starts run.
    explicit TonePusher(HSTREAM stream) : stream(stream), thread([this] { run(); }) {}
    ~TonePusher() { stop(); }
    void stop()
    {
        running = false;
        // The joinable check lets stop run twice: once explicitly and once from the destructor.
        if (thread.joinable())
            thread.join();
    }
    std::atomic<int> refused{0};

private:
    void run()
    {
        // 480 frames at 48 kHz make 10 ms. 8192/32768 = 0.25, the value the loss test counts as
        // tone.
        std::vector<short> packet = stereoFrames(480, 8192, -8192);
        auto next = std::chrono::steady_clock::now();
        while (running) {
            if (BASS_StreamPutData(stream, packet.data(), 480 * 4) == -1)
                ++refused;
            // Deadlines advance by a fixed step from the start, so a slow push does not shift the
            // pace of later pushes.
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }
    HSTREAM stream;
    std::atomic<bool> running{true};
    std::thread thread;
};

}  // namespace

// The device goes away for two seconds while a stream is fed at the sound's
// pace: the layer drains the stream meanwhile, so nothing is refused, and a
// device opened again after the loss plays the tone (into the file output.raw
// points to by then).
TEST(BassDeviceLoss, StreamsDrainMeanwhileAndTheDeviceReturns)
{
    for (const DeviceLoss& loss : DEVICE_LOSSES) {
        SCOPED_TRACE(loss.what);
        ScopedWorkingDirectory directory;
        HSTREAM stereo = 0;
        ASSERT_NO_FATAL_FAILURE(playStereoOnDisk(loss.firstTarget, &stereo));
        {
            TonePusher pusher(stereo);
            bassSimulateDeviceLoss(loss.simulated);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            // Relinking happens before the loss is lifted, so the device opened afterwards writes
            // into after.raw.
            linkOutputTo("after.raw");
            bassSimulateDeviceLoss(false);
            // A quarter second played after the return, or the device did not come back.
            const long quarterSecond = 48000 / 4 * 24;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (fileSize("after.raw") < quarterSecond && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pusher.stop();
            EXPECT_EQ(0, pusher.refused.load());
        }
        EXPECT_EQ(TRUE, BASS_Free());

        std::string recording = readWholeFile("after.raw");
        std::vector<float> samples(recording.size() / 4);
        std::memcpy(samples.data(), recording.data(), samples.size() * 4);
        size_t toneFrames = 0;
        // The bound f + 6 <= size leaves out a trailing partial frame.
        for (size_t f = 0; f + 6 <= samples.size(); f += 6)
            toneFrames += samples[f] == 0.25f && samples[f + 1] == -0.25f;
        // The test requires at least 48000/5 = 9600 tone frames, a fifth of a second played after
        // the return.
        EXPECT_GE(toneFrames, 48000u / 5) << "of " << samples.size() / 6 << " frames after the return";
    }
}

// BASS_Free while the device is lost (the layer retrying and draining) ends
// at once, and the layer starts again afterwards.
TEST(BassDeviceLoss, FreeDuringALossEndsPromptly)
{
    for (const DeviceLoss& loss : DEVICE_LOSSES) {
        SCOPED_TRACE(loss.what);
        ScopedWorkingDirectory directory;
        HSTREAM stereo = 0;
        ASSERT_NO_FATAL_FAILURE(playStereoOnDisk(loss.firstTarget, &stereo));
        std::vector<short> second = stereoFrames(48000, 8192, -8192);
        ASSERT_NE(-1, BASS_StreamPutData(stereo, second.data(), 48000 * 4));
        bassSimulateDeviceLoss(loss.simulated);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the first attempt to open again

        // Free runs on another thread so that a hang shows up as a timeout in wait_for instead of
        // blocking the test.
        std::future<BOOL> freed = std::async(std::launch::async, [] { return BASS_Free(); });
        ASSERT_EQ(std::future_status::ready, freed.wait_for(std::chrono::seconds(5))) << "BASS_Free hangs";
        EXPECT_EQ(TRUE, freed.get());
        bassSimulateDeviceLoss(false);

        // The next init opens after.raw rather than /dev/full, so it starts cleanly in both cases.
        linkOutputTo("after.raw");
        ASSERT_EQ(TRUE, BASS_Init(-1, 48000, 0, 0, NULL));
        EXPECT_EQ(TRUE, BASS_Free());
    }
}

// While the device is gone there is none to start with either.
TEST(BassDeviceLoss, InitDuringASimulatedLossFindsNoDevice)
{
    ScopedWorkingDirectory directory;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
    // The simulated loss is set before BASS_Init, so init finds no device. Lifting it lets the
    // next init succeed.
    bassSimulateDeviceLoss(true);
    EXPECT_EQ(FALSE, BASS_Init(-1, 48000, 0, 0, NULL));
    EXPECT_EQ(BASS_ERROR_DEVICE, BASS_ErrorGetCode());
    bassSimulateDeviceLoss(false);
    ASSERT_EQ(TRUE, BASS_Init(-1, 48000, 0, 0, NULL));
    EXPECT_EQ(TRUE, BASS_Free());
}
