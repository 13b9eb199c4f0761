/*
 * Implements the software card's input side. The Enable calls pick a mode and make a video source,
 * either a raw file or the test pattern, and an audio source, either a raw file or the test tone.
 * StartStreams then runs deliverFrames on its own thread. That thread waits on absolute deadlines
 * counted from the stream start, fills the one shared frame and audio packet, calls the callback,
 * and plays the settings' scripted faults as their times come. StopStreams wakes the thread
 * through stopMutex and stopSignal and joins it, and configuration calls fail while streaming is
 * set.
 */
#include "platform/decklink/SoftwareCard.h"

#include "core/Assert.h"
#include "core/EndRequest.h"

#include <chrono>

const wchar_t* const SoftwareCard::MODEL_NAME = L"Vexa Software Capture Card";

static int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int modeRow(BMDDisplayMode displayMode)
{
    const CaptureMode* mode = findCaptureMode(displayMode);
    // The row is the mode's index in captureModes, and the same index is used into
    // settings.modeSupport.
    return mode ? (int)(mode - captureModes) : -1;
}

SoftwareCard::SoftwareCard(const CardSettings& settings)
    : CardObject(MODEL_NAME), settings(settings), videoMode(nullptr), frameRate{ 1, 1 }, audioEnabled(false),
      callback(nullptr), stopRequested(false), streaming(false), streamStartNanoseconds(0), deliveringFrame(0)
{
}

SoftwareCard::~SoftwareCard()
{
    // Joins the delivery thread, if there is one, before the members it uses are destroyed.
    StopStreams();
}

HRESULT SoftwareCard::DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags,
                                           BMDDisplayModeSupport* support, IDeckLinkDisplayMode** resultDisplayMode)
{
    if (!support)
        return E_INVALIDARG;
    if (resultDisplayMode)
        *resultDisplayMode = nullptr;
    int row = modeRow(displayMode);
    *support = (row >= 0 && pixelFormat == bmdFormat8BitYUV) ? settings.modeSupport[row] : bmdDisplayModeNotSupported;
    return S_OK;
}

HRESULT SoftwareCard::EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags)
{
    int row = modeRow(displayMode);
    if (streaming || row < 0 || pixelFormat != bmdFormat8BitYUV || settings.modeSupport[row] == bmdDisplayModeNotSupported)
        return E_FAIL;

    const CaptureMode& mode = captureModes[row];
    // UYVY takes two bytes per pixel, so 1920 x 1080 gives 4,147,200 bytes.
    int64_t frameBytes = (int64_t)mode.width * mode.height * 2;
    // Both sources are dropped first so that only the one for the current settings is set, which
    // is what fillFrame tests.
    testPattern.reset();
    videoFile.reset();
    if (settings.videoFile.empty()) {
        testPattern.reset(new TestPattern(mode.width, mode.height));
    } else {
        std::string unitName = std::to_string(mode.width) + "x" + std::to_string(mode.height) + " UYVY frame";
        videoFile.reset(new RawFileSource(settings.videoFile, frameBytes, unitName));
    }
    videoFrame.bytes.assign((size_t)frameBytes, 0);
    videoMode = &mode;
    frameRate = frameRateOf(mode);
    return S_OK;
}

HRESULT SoftwareCard::DisableVideoInput()
{
    if (streaming)
        return E_FAIL;
    videoMode = nullptr;
    return S_OK;
}

HRESULT SoftwareCard::EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount)
{
    if (streaming)
        return E_FAIL;
    if (sampleRate != bmdAudioSampleRate48kHz || sampleType != bmdAudioSampleType16bitInteger || channelCount != 2)
        return E_INVALIDARG;

    testTone.reset();
    audioFile.reset();
    if (settings.audioFile.empty())
        testTone.reset(new TestTone());
    else
        audioFile.reset(new RawFileSource(settings.audioFile, 4, "stereo 16-bit sample frame"));
    // The longest packet of any mode: 1920 sample frames at 25 Hz.
    audioPacket.samples.assign(2 * (CARD_AUDIO_SAMPLE_RATE / 25 + 1), 0);
    audioEnabled = true;
    return S_OK;
}

HRESULT SoftwareCard::SetCallback(IDeckLinkInputCallback* newCallback)
{
    if (streaming)
        return E_FAIL;
    callback = newCallback;
    return S_OK;
}

HRESULT SoftwareCard::StartStreams()
{
    if (streaming || !videoMode)
        return E_FAIL;
    // These are reset, and the start time is taken, before the thread starts, because
    // deliverFrames counts every deadline from that time.
    stopRequested = false;
    deliveringFrame = 0;
    streamStartNanoseconds = monotonicNanoseconds();
    streaming = true;
    deliveryThread = std::thread(&SoftwareCard::deliverFrames, this);
    return S_OK;
}

HRESULT SoftwareCard::StopStreams()
{
    // Without a running thread there is nothing to stop, so repeated calls and the destructor's
    // call return at once.
    if (!deliveryThread.joinable())
        return S_OK;
    {
        // The flag is set under the mutex the thread waits with, so it cannot change between the
        // thread's predicate check and its wait, and the notify is not missed.
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopSignal.notify_all();
    deliveryThread.join();
    streaming = false;
    return S_OK;
}

int64_t SoftwareCard::framesCompleteNow() const
{
    return framesCompleteAfter(frameRate, monotonicNanoseconds() - streamStartNanoseconds);
}

HRESULT SoftwareCard::GetAvailableVideoFrameCount(uint32_t* availableFrameCount)
{
    int64_t held = 0;
    if (streaming) {
        // Take the frames complete, less one for the latest, less the one being delivered: with 7
        // complete and frame 3 in delivery, frames 4 to 6 are held, so the count is 3.
        held = framesCompleteNow() - 1 - deliveringFrame;
        if (held < 0)
            held = 0;
        if (held > HELD_FRAME_LIMIT)
            held = HELD_FRAME_LIMIT;
    }
    *availableFrameCount = (uint32_t)held;
    return S_OK;
}

void SoftwareCard::fillFrame(int64_t frameIndex)
{
    if (videoFile)
        videoFile->read(frameIndex, 1, videoFrame.bytes.data());
    else
        testPattern->render(frameIndex, videoFrame.bytes.data());

    if (!audioEnabled)
        return;
    // The packet covers exactly the samples from this frame's start to the next frame's start, so
    // consecutive packets join with no gap or overlap.
    int64_t firstSample = audioSampleStart(frameRate, frameIndex);
    audioPacket.sampleFrameCount = (long)(audioSampleStart(frameRate, frameIndex + 1) - firstSample);
    if (audioFile)
        audioFile->read(firstSample, audioPacket.sampleFrameCount, audioPacket.samples.data());
    else
        testTone->read(firstSample, (int)audioPacket.sampleFrameCount, audioPacket.samples.data());
}

void SoftwareCard::deliverFrame(int64_t frameIndex)
{
    // This is set before the frame is filled, so GetAvailableVideoFrameCount on another thread
    // counts held frames from the one in delivery.
    deliveringFrame = frameIndex;
    fillFrame(frameIndex);
    if (callback)
        callback->VideoInputFrameArrived(&videoFrame, audioEnabled ? &audioPacket : nullptr);
}

bool SoftwareCard::stopping()
{
    std::lock_guard<std::mutex> lock(stopMutex);
    return stopRequested;
}

bool SoftwareCard::playFaults(size_t* nextFault, int64_t* nextFrame)
{
    // Faults are taken in list order; the first one not yet due ends the pass, and later entries
    // wait behind it.
    while (*nextFault < settings.faults.size()) {
        const CardFault& fault = settings.faults[*nextFault];
        int64_t faultTime = streamStartNanoseconds + (int64_t)(fault.atSeconds * 1e9);
        if (monotonicNanoseconds() < faultTime)
            return true;
        ++*nextFault;

        if (fault.kind == CardFault::FORMAT_CHANGE) {
            if (callback)
                callback->VideoInputFormatChanged(bmdVideoInputDisplayModeChanged, nullptr, bmdDetectedVideoInputYCbCr422);
        } else if (fault.kind == CardFault::BURST) {
            // Frames ahead of the clock: none is held behind them, so all are
            // handed on, unless the streams are being stopped meanwhile.
            for (int i = 0; i < (int)fault.amount; ++i) {
                if (stopping())
                    return false;
                // Moving nextFrame ahead of the clock puts the next deadline in deliverFrames in
                // the future, so delivery pauses until the clock catches up.
                deliverFrame((*nextFrame)++);
            }
        } else {
            // Like a lost signal: nothing arrives, then capture goes on with the newest frames.
            int64_t resumeTime = faultTime + (int64_t)(fault.amount * 1e9);
            std::unique_lock<std::mutex> lock(stopMutex);
            auto wakeTime = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(resumeTime));
            // The predicate rechecks the clock, so a spurious or early wake-up waits again. The
            // time point counts from steady_clock's epoch, the same one monotonicNanoseconds
            // counts from.
            stopSignal.wait_until(lock, wakeTime, [&] { return stopRequested || monotonicNanoseconds() >= resumeTime; });
            if (stopRequested)
                return false;
        }
    }
    return true;
}

void SoftwareCard::deliverFrames()
{
    // A failed assertion in a callback has written its report; nothing on this
    // thread can recover from it, so it asks Vexa to end, as the main thread would.
    try {
        int64_t nextFrame = 0;
        size_t nextFault = 0;
        for (;;) {
            // Frame n is complete, and delivered, when its period has ended.
            int64_t deadline = streamStartNanoseconds + frameStartNanoseconds(frameRate, nextFrame + 1);
            {
                std::unique_lock<std::mutex> lock(stopMutex);
                auto wakeTime = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
                stopSignal.wait_until(lock, wakeTime, [&] { return stopRequested || monotonicNanoseconds() >= deadline; });
                if (stopRequested)
                    return;
            }
            if (!playFaults(&nextFault, &nextFrame))
                return;
            // Frames older than the hold limit are skipped, as a card would have overwritten them:
            // with 20 frames complete, delivery resumes at frame 15, leaving frames 15 to 19, the
            // current one and four held.
            int64_t oldestHeld = framesCompleteNow() - 1 - HELD_FRAME_LIMIT;
            if (nextFrame < oldestHeld)
                nextFrame = oldestHeld;

            deliverFrame(nextFrame++);
        }
    } catch (const RTAssertException&) {
        // The report is written. Delivery stops here and Vexa ends the one
        // way, with a failure status.
        requestEnd(1);
    }
}
