// DeckLinkCapture against a scripted driver: every check of the opening, the
// delivery rules, start and stop, and that a failed opening releases the card.
#include "capture/DeckLinkCapture.h"
#include "platform/CaptureModes.h"
#include "capture/CaptureTestSupport.h"
#include "core/Assert.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the scripted driver answers, and what it saw.
struct Script {
    // Every answer defaults to success, so a test sets only the one it wants to break. SetUp and
    // each failure case reset the whole script by assigning a fresh Script.
    bool driverInstalled = true;
    bool deviceFound = true;
    HRESULT modelNameResult = S_OK;
    HRESULT queryInputResult = S_OK;
    HRESULT supportQueryResult = S_OK;
    BMDDisplayModeSupport support = bmdDisplayModeSupported;
    HRESULT enableVideoResult = S_OK;
    HRESULT enableAudioResult = S_OK;
    HRESULT setCallbackResult = S_OK;
    HRESULT startResult = S_OK;
    HRESULT stopResult = S_OK;
    // Returned by GetAvailableVideoFrameCount. DeliveryRules sets it above zero so that an
    // arriving frame has newer frames queued behind it.
    uint32_t framesQueued = 0;

    // Each FakeObject constructor raises this and its destructor lowers it. TearDown and the
    // failure cases can then demand zero, meaning every interface the capture obtained was
    // released down to its last reference.
    int liveObjects = 0;
    int enableAudioCalls = 0;
    int stopCalls = 0;
    int disableVideoCalls = 0;
    // Holds the last pointer given to SetCallback. StartUpLines checks that it is the capture
    // object itself, registered during construction.
    IDeckLinkInputCallback* callback = nullptr;
};
// A single global, because the capture code creates the fakes through the installed factory and
// they have no other route to the test's answers and counters.
Script script;

// Holds the reference count shared by the fakes that the capture obtains from the driver. It
// starts at one, as a newly handed-out object does, and release deletes the object when the count
// reaches zero.
struct FakeObject {
    ULONG references = 1;
    FakeObject() { ++script.liveObjects; }
    // Virtual, so that the delete this in release runs the derived fake's destructor, not only
    // this base.
    virtual ~FakeObject() { --script.liveObjects; }
    ULONG addRef() { return ++references; }
    ULONG release()
    {
        ULONG left = --references;
        // For example, a count of 2 needs two releases: the first returns 1, and the second
        // returns 0 and frees the object.
        if (left == 0)
            delete this;
        return left;
    }
};

struct FakeInput : IDeckLinkInput, FakeObject {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    // The expectations pin the arguments the capture must pass when asking about support: this
    // exact pixel format, default flags and no display-mode out-pointer. The support value is
    // written even when the scripted result is a failure.
    HRESULT DoesSupportVideoMode(BMDDisplayMode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* support, IDeckLinkDisplayMode** displayMode) override
    {
        EXPECT_EQ((BMDPixelFormat)0x32767579, format);
        EXPECT_EQ(bmdVideoInputFlagDefault, flags);
        EXPECT_EQ(nullptr, displayMode);
        *support = script.support;
        return script.supportQueryResult;
    }
    HRESULT EnableVideoInput(BMDDisplayMode, BMDPixelFormat, BMDVideoInputFlags) override { return script.enableVideoResult; }
    HRESULT DisableVideoInput() override { ++script.disableVideoCalls; return S_OK; }
    // Always succeeds. The capture's stale-frame rule depends only on the count it reports.
    HRESULT GetAvailableVideoFrameCount(uint32_t* count) override { *count = script.framesQueued; return S_OK; }
    // Besides pinning 48 kHz, 16-bit and two channels, it counts calls. StartUpLines can then
    // confirm that audio is enabled only when the capture was not built with audio disabled.
    HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels) override
    {
        EXPECT_EQ(48000u, rate);
        EXPECT_EQ(16u, type);
        EXPECT_EQ(2u, channels);
        ++script.enableAudioCalls;
        return script.enableAudioResult;
    }
    HRESULT StartStreams() override { return script.startResult; }
    // Counted even when stopResult is a failure, so the tests can tell whether a stop reached the
    // card at all.
    HRESULT StopStreams() override { ++script.stopCalls; return script.stopResult; }
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override
    {
        script.callback = callback;
        return script.setCallbackResult;
    }
};

struct FakeDevice : IDeckLink, FakeObject {
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // Only the input interface is answered. On a scripted failure no FakeInput is created, so
        // nothing extra is left for the capture to release.
        if (!(iid == IID_IDeckLinkInput) || script.queryInputResult != S_OK)
            return E_NOINTERFACE;
        *object = static_cast<IDeckLinkInput*>(new FakeInput());
        return S_OK;
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    HRESULT GetModelName(BSTR* name) override
    {
        *name = L"Fake Card 4K";
        return script.modelNameResult;
    }
};

struct FakeIterator : IDeckLinkIterator, FakeObject {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    // When deviceFound is false it returns S_FALSE with a null device. The capture's check needs
    // both S_OK and a non-null pointer.
    HRESULT Next(IDeckLink** device) override
    {
        *device = script.deviceFound ? new FakeDevice() : nullptr;
        return script.deviceFound ? S_OK : S_FALSE;
    }
};

// SetUp installs this factory as the driver. Returning null imitates a machine without the driver
// and fails the capture's first check.
IDeckLinkIterator* createFakeIterator()
{
    return script.driverInstalled ? new FakeIterator() : nullptr;
}

// Frames and packets live on the test's stack. AddRef and Release return fixed numbers and never
// delete, and these are not FakeObjects, so liveObjects ignores them.
struct FakeFrame : IDeckLinkVideoInputFrame {
    unsigned char bytes[8] = {};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Only the address matters. The listeners compare the pointer they receive with this array.
    HRESULT GetBytes(void** buffer) override { *buffer = bytes; return S_OK; }
};

struct FakePacket : IDeckLinkAudioInputPacket {
    // Room for 801 stereo 16-bit sample frames, matching GetSampleFrameCount.
    short samples[801 * 2] = {};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    long GetSampleFrameCount() override { return 801; }
    HRESULT GetBytes(void** buffer) override { *buffer = samples; return S_OK; }
};

// Counts what the statistics would count.
struct CountingTiming : CardTimingListener {
    int entered = 0;
    int dropped = 0;
    // Raised once per VideoInputFrameArrived call. DeliveryRules expects exactly 1 per case.
    void callbackEntered() override { ++entered; }
    // Raised once for each frame the capture skips because newer ones are queued, not once per
    // queued frame.
    void droppedInCardQueue() override { ++dropped; }
};

// Writes what reaches it, in order, to one shared list.
struct RecordingListeners {
    // A single list for all three listeners, so its order proves that both frame listeners run
    // before the audio listener.
    std::vector<std::string> calls;
    struct Frame : FrameListener {
        RecordingListeners* owner;
        const char* name;
        const void* expected;
        void frameArrived(const void* bytes) override
        {
            EXPECT_EQ(expected, bytes);
            owner->calls.push_back(name);
        }
    } first, second;
    struct Audio : AudioListener {
        RecordingListeners* owner;
        const short* expected;
        void audioArrived(int count, short* samples) override
        {
            EXPECT_EQ(801, count);
            EXPECT_EQ(expected, samples);
            owner->calls.push_back("audio");
        }
    } audio;

    // Both frame listeners expect the same bytes pointer, since the capture hands one frame first
    // to frameListener and then to frameListener2.
    RecordingListeners(const void* frameBytes, const short* samples)
    {
        first.owner = second.owner = audio.owner = this;
        first.name = "frame";
        second.name = "frame2";
        first.expected = second.expected = frameBytes;
        audio.expected = samples;
    }
};

class DeckLinkCaptureTest : public testing::Test {
protected:
    ScopedWorkingDirectory workingDirectory;
    void SetUp() override
    {
        // Reset before installing the factory, so that answers and counters from an earlier test
        // never leak into this one.
        script = Script();
        installDeckLinkDriver(createFakeIterator);
    }
    void TearDown() override
    {
        // Uninstalled before the leak check, so the check sees the count after the capture and all
        // its interfaces are gone.
        installDeckLinkDriver(nullptr);
        EXPECT_EQ(0, script.liveObjects) << "card interfaces left unreleased";
    }
};

const BMDDisplayMode hp59 = 0x68703539;
const BMDDisplayMode Hp25 = 0x48703235;

TEST_F(DeckLinkCaptureTest, DeliveryRules)
{
    struct Case {
        const char* name;
        uint32_t framesQueued;
        bool withFrame;
        bool withPacket;
        bool audioDisabled;
        std::vector<std::string> expected;
        int dropped;  // counted for the statistics
    };
    // Reading the cases: a frame with queued frames behind it is dropped, counted once whether 1
    // or 3 are queued, yet its packet is still delivered unless audio is disabled. Without a frame
    // the queue is ignored and nothing counts as dropped.
    const Case cases[] = {
        { "frame and packet: video first, then audio", 0, true, true, false, { "frame", "frame2", "audio" }, 0 },
        { "one newer frame queued behind: its sound only", 1, true, true, false, { "audio" }, 1 },
        { "several frames queued behind: its sound only", 3, true, true, false, { "audio" }, 1 },
        { "frames queued behind, audio disabled: nothing", 2, true, true, true, {}, 1 },
        { "video without audio", 0, true, false, false, { "frame", "frame2" }, 0 },
        { "audio without video", 0, false, true, false, { "audio" }, 0 },
        { "audio without video, frames queued: no frame dropped", 2, false, true, false, { "audio" }, 0 },
        { "audio disabled: packet not delivered", 0, true, true, true, { "frame", "frame2" }, 0 },
        { "audio disabled, packet only: nothing", 0, false, true, true, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStdout output;
        CountingTiming timing;
        // The timing listener goes in as the third constructor argument. The other tests build the
        // capture without it.
        DeckLinkCapture capture(hp59, c.audioDisabled, &timing);
        // Restored right after opening, so the start-up lines are swallowed and later failure
        // messages still reach the console.
        output.restore();
        FakeFrame frame;
        FakePacket packet;
        RecordingListeners listeners(frame.bytes, packet.samples);
        capture.frameListener = &listeners.first;
        capture.frameListener2 = &listeners.second;
        capture.audioListener = &listeners.audio;
        script.framesQueued = c.framesQueued;

        // Every case must return S_OK, whatever was delivered or dropped.
        EXPECT_EQ(S_OK, capture.VideoInputFrameArrived(c.withFrame ? &frame : nullptr, c.withPacket ? &packet : nullptr));
        EXPECT_EQ(c.expected, listeners.calls);
        EXPECT_EQ(1, timing.entered);
        EXPECT_EQ(c.dropped, timing.dropped);
    }
}

TEST_F(DeckLinkCaptureTest, DeliveryWithEmptyListenerSlotsDeliversNothingAndSucceeds)
{
    CapturedStdout output;
    DeckLinkCapture capture(hp59, false);
    output.restore();
    FakeFrame frame;
    FakePacket packet;
    // No listener is assigned here. The call must skip the empty slots and still return S_OK.
    EXPECT_EQ(S_OK, capture.VideoInputFrameArrived(&frame, &packet));
}

TEST_F(DeckLinkCaptureTest, StartUpLines)
{
    struct Case {
        BMDDisplayMode mode;
        BMDDisplayModeSupport support;
        bool audioDisabled;
        const char* expected;
        int enableAudioCalls;
    };
    // The mode line ends with the support suffix and then a period. Plain support therefore prints
    // two periods, and conversion prints " (with conversion).". A mode value the capture does not
    // know prints UNKNOWN MODE.
    const Case cases[] = {
        { hp59, bmdDisplayModeSupported, false,
          "Found Fake Card 4K capture hardware.\n"
          "Display mode 720p 59.94Hz, 8 bit YUV supported..\n"
          "Enabled Audio, 16 bit @ 48KHz\n", 1 },
        { Hp25, bmdDisplayModeSupportedWithConversion, false,
          "Found Fake Card 4K capture hardware.\n"
          "Display mode 1080p 25Hz, 8 bit YUV supported. (with conversion).\n"
          "Enabled Audio, 16 bit @ 48KHz\n", 1 },
        { hp59, bmdDisplayModeSupported, true,
          "Found Fake Card 4K capture hardware.\n"
          "Display mode 720p 59.94Hz, 8 bit YUV supported..\n", 0 },
        { 0x12345678, bmdDisplayModeSupported, true,
          "Found Fake Card 4K capture hardware.\n"
          "Display mode UNKNOWN MODE, 8 bit YUV supported..\n", 0 },
    };
    for (const Case& c : cases) {
        script.support = c.support;
        script.enableAudioCalls = 0;
        CapturedStdout output;
        {
            // The inner scope destroys the capture before the text is read. Any lines printed on
            // closing would have to appear in the expected text, and none do.
            DeckLinkCapture capture(c.mode, c.audioDisabled);
            EXPECT_EQ(&capture, script.callback);
        }
        output.restore();
        EXPECT_EQ(c.expected, output.text());
        EXPECT_EQ(c.enableAudioCalls, script.enableAudioCalls);
    }
}

TEST_F(DeckLinkCaptureTest, FailedOpeningReleasesTheCardAndThrowsTheInitializationError)
{
    struct Case {
        void (*breakIt)();
        const char* check;
        const char* message;
    };
    // One case per opening check, in the order the capture makes them. Each breaks exactly one
    // scripted answer.
    const Case cases[] = {
        { [] { script.driverInstalled = false; }, "pDeckLinkIterator != NULL",
          "Failed to create DeckLinkIterator instance.\nTry updating your Blackmagic software." },
        { [] { script.deviceFound = false; }, "(pDeckLinkIterator->Next(&pDeckLink) == S_OK) && (pDeckLink != NULL)",
          "Failed to get DeckLink instance." },
        { [] { script.modelNameResult = E_FAIL; }, "pDeckLink->GetModelName(&modelName) == S_OK", "Failed to get model name." },
        { [] { script.queryInputResult = E_NOINTERFACE; },
          "(pDeckLink->QueryInterface(IID_IDeckLinkInput, (void**)&pDeckLinkInput) == S_OK) && (pDeckLinkInput != NULL)",
          "Failed to get DeckLink video input interface." },
        { [] { script.supportQueryResult = E_FAIL; },
          "pDeckLinkInput->DoesSupportVideoMode(mode, bmdFormat8BitYUV, bmdVideoInputFlagDefault, &support, NULL) == S_OK",
          "Failed querying display mode support." },
        { [] { script.support = bmdDisplayModeNotSupported; }, "support != bmdDisplayModeNotSupported",
          "Requested display mode not supported." },
        { [] { script.enableVideoResult = E_FAIL; },
          "pDeckLinkInput->EnableVideoInput(mode, bmdFormat8BitYUV, bmdVideoInputFlagDefault) == S_OK",
          "Failed to enable video input." },
        { [] { script.enableAudioResult = E_FAIL; },
          "pDeckLinkInput->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2) == S_OK",
          "Failed to enable audio input." },
        { [] { script.setCallbackResult = E_FAIL; }, "pDeckLinkInput->SetCallback(this) == S_OK",
          "Failed to register capturing callback function." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Reset per case, because breakIt changes the global script and SetUp runs only once for
        // the whole loop.
        script = Script();
        c.breakIt();
        CapturedStdout output;
        try {
            DeckLinkCapture capture(hp59, false);
            output.restore();
            ADD_FAILURE() << "opened";
        } catch (const RTAssertException&) {
            output.restore();
            ADD_FAILURE() << "the assertion escaped the constructor";
        } catch (const std::runtime_error& error) {
            output.restore();
            EXPECT_STREQ("Error during DeckLinkCapture initialization.", error.what());
        }
        // The interfaces obtained before the failing check must all be released, even when the
        // failure comes late, after enabling audio.
        EXPECT_EQ(0, script.liveObjects);
        std::string report = readWholeFile("error.log");
        // The report must begin with the assertion header. The check line that follows quotes the
        // failing expression word for word.
        EXPECT_EQ(0u, report.find("Runtime assertion failed in DeckLinkCapture.cpp on line "));
        EXPECT_NE(std::string::npos, report.find(std::string("\n# Check: ") + c.check + "\n# Message: " + c.message + "\n"))
            << report;
    }
}

TEST_F(DeckLinkCaptureTest, StartRunsTheStreamsAndStopIsSafeTwice)
{
    CapturedStdout output;
    {
        DeckLinkCapture capture(hp59, false);
        output.restore();
        // Stopping a capture that never started must not reach the card.
        capture.stop();  // not running: nothing
        EXPECT_EQ(0, script.stopCalls);
        EXPECT_TRUE(capture.start());
        capture.stop();
        // The second stop finds nothing running, so the counts stay at one.
        capture.stop();
        EXPECT_EQ(1, script.stopCalls);
        EXPECT_EQ(1, script.disableVideoCalls);
    }
    // The destructor's stop found nothing running either.
    EXPECT_EQ(1, script.stopCalls);
    EXPECT_EQ(1, script.disableVideoCalls);
}

TEST_F(DeckLinkCaptureTest, DestructorStopsARunningCapture)
{
    CapturedStdout output;
    {
        DeckLinkCapture capture(hp59, false);
        output.restore();
        // No explicit stop here. Leaving the scope must stop the streams and disable video exactly
        // once.
        capture.start();
    }
    EXPECT_EQ(1, script.stopCalls);
    EXPECT_EQ(1, script.disableVideoCalls);
}

// A card that refuses to stop: the check reports it, and the destructor still
// releases the card instead of throwing (which would end the process).
TEST_F(DeckLinkCaptureTest, DestructorSurvivesACardThatRefusesToStop)
{
    CapturedStdout output;
    // StopStreams fails. The destructor must still release every interface, and the failed check
    // is recorded in error.log.
    script.stopResult = E_FAIL;
    {
        DeckLinkCapture capture(hp59, false);
        output.restore();
        capture.start();
    }
    EXPECT_EQ(1, script.stopCalls);
    EXPECT_EQ(0, script.liveObjects);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Check: pDeckLinkInput->StopStreams() == S_OK\n"
                                                                 "# Message: Error stopping capture stream.\n"));
}

TEST_F(DeckLinkCaptureTest, FailedStartIsAnAssertionNotAnInitializationError)
{
    CapturedStdout output;
    script.startResult = E_FAIL;
    DeckLinkCapture capture(hp59, false);
    output.restore();
    // Unlike opening failures, which become runtime_error, a failed start escapes as the assertion
    // itself.
    EXPECT_THROW(capture.start(), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Check: pDeckLinkInput->StartStreams() == S_OK\n"
                                                                 "# Message: Error starting capture stream.\n"));
}

TEST_F(DeckLinkCaptureTest, FormatChangeIsOneWarningAndDeliveryGoesOn)
{
    CapturedStdout output;
    DeckLinkCapture capture(hp59, false);
    CountingFrameListener frames;
    capture.frameListener = &frames;
    output.restore();

    CapturedStdout afterOpening;
    // The format change returns S_OK after a single warning line. A frame delivered right after
    // still reaches its listener.
    HRESULT changed = capture.VideoInputFormatChanged(bmdVideoInputDisplayModeChanged, nullptr, bmdDetectedVideoInputYCbCr422);
    FakeFrame frame;
    HRESULT delivered = capture.VideoInputFrameArrived(&frame, nullptr);
    afterOpening.restore();
    EXPECT_EQ("Warning: Input Format changed! Not implemented.\n", afterOpening.text());
    EXPECT_EQ(S_OK, changed);
    EXPECT_EQ(S_OK, delivered);
    EXPECT_EQ(1, frames.frames);
}

TEST_F(DeckLinkCaptureTest, ReferenceCountsAreNotKeptAndQueryInterfaceIsFatal)
{
    CapturedStdout output;
    DeckLinkCapture capture(hp59, false);
    output.restore();
    // Fixed counts: Release returning 0 does not destroy the capture, which is still used below
    // and destroyed normally at scope end.
    EXPECT_EQ(1u, capture.AddRef());
    EXPECT_EQ(0u, capture.Release());
    void* object = nullptr;
    // Any interface request fails a constant check whose report reads "0" with the message
    // "Fatal.".
    EXPECT_THROW(capture.QueryInterface(IID_IDeckLinkInput, &object), RTAssertException);
    EXPECT_NE(std::string::npos, readWholeFile("error.log").find("# Check: 0\n# Message: Fatal.\n"));
}

}  // namespace
