#pragma once

#include "platform/decklink/CardSettings.h"
#include "platform/decklink/CardTiming.h"
#include "platform/decklink/CardObject.h"
#include "platform/decklink/DeckLinkAPI.h"
#include "platform/decklink/RawFileSource.h"
#include "platform/decklink/SoftwareCardFrame.h"
#include "platform/decklink/TestPattern.h"
#include "platform/decklink/TestTone.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A capture card made of software. Between StartStreams and StopStreams its own
// thread captures one frame per period of the mode's exact rate, on absolute
// deadlines, and calls the input callback with the frame and, when audio input
// is enabled, the audio of the frame's span.
//
// Like a hardware card it keeps capturing while the callback runs: frames whose
// period has ended while an earlier one was being delivered are held, at most
// HELD_FRAME_LIMIT of them (older ones are overwritten, with their audio), and
// GetAvailableVideoFrameCount reports how many are held behind the current one.
class SoftwareCard : public CardObject {
public:
    enum { HELD_FRAME_LIMIT = 4 };
    static const wchar_t* const MODEL_NAME;

    explicit SoftwareCard(const CardSettings& settings);
    ~SoftwareCard() override;



    HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* support, IDeckLinkDisplayMode** resultDisplayMode) override;
    HRESULT EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags) override;
    HRESULT DisableVideoInput() override;
    HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) override;
    HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount) override;
    HRESULT StartStreams() override;
    HRESULT StopStreams() override;
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override;

private:
    CardSettings settings;

    const CaptureMode* videoMode;  // null while video input is disabled
    FrameRate frameRate;
    bool audioEnabled;
    IDeckLinkInputCallback* callback;

    std::unique_ptr<TestPattern> testPattern;
    std::unique_ptr<RawFileSource> videoFile;
    std::unique_ptr<TestTone> testTone;
    std::unique_ptr<RawFileSource> audioFile;
    SoftwareVideoFrame videoFrame;
    SoftwareAudioPacket audioPacket;

    std::thread deliveryThread;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopRequested;
    std::atomic<bool> streaming;
    int64_t streamStartNanoseconds;
    std::atomic<int64_t> deliveringFrame;

    void deliverFrames();
    void deliverFrame(int64_t frameIndex);
    // Plays the faults due by now; false when stopped during a pause.
    bool playFaults(size_t* nextFault, int64_t* nextFrame);
    bool stopping();
    void fillFrame(int64_t frameIndex);
    int64_t framesCompleteNow() const;
};
