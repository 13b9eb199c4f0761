/*
 * Opens the first capture card through the DeckLink driver in one display mode, enables 8-bit YUV
 * video (and, unless disabled, stereo 16-bit audio at 48 kHz), and registers itself as the
 * driver's input callback. The constructor runs initialize() and turns any failed RT_ASSERT into a
 * std::runtime_error after releasing whatever interfaces it obtained. start() and stop() then open
 * and close the streams. Between them the driver calls VideoInputFrameArrived on its own thread,
 * which passes the newest frame to up to two frame listeners and each audio packet to the audio
 * listener. The destructor stops, waits, then releases the interfaces in reverse order of
 * acquisition.
 */
#include "capture/DeckLinkCapture.h"

#include "platform/CaptureModes.h"
#include "core/Assert.h"
#include "core/Log.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

DeckLinkCapture::DeckLinkCapture(BMDDisplayMode mode, bool audioDisabled, CardTimingListener* timingListener)
    : frameListener(NULL), frameListener2(NULL), audioListener(NULL), pDeckLinkIterator(NULL), pDeckLink(NULL),
      modelName(NULL), pDeckLinkInput(NULL), running(false), audioDisabled(audioDisabled),
      timingListener(timingListener)
{
    // initialize() reports failure only by throwing RTAssertException. Each interface pointer is
    // stored as soon as it is obtained, so releaseInterfaces() frees exactly those that were.
    try {
        initialize(mode);
    } catch (const RTAssertException&) {
        if (running)
            stop();
        releaseInterfaces();
        // The failed assertion has already written its report, so callers see only this generic
        // error.
        throw std::runtime_error("Error during DeckLinkCapture initialization.");
    }
}

void DeckLinkCapture::initialize(BMDDisplayMode mode)
{
    pDeckLinkIterator = createDeckLinkIterator();
    RT_ASSERT(pDeckLinkIterator != NULL, "Failed to create DeckLinkIterator instance.\nTry updating your Blackmagic software.");

    // Only the first card the iterator yields is used; with no card present, construction fails
    // here.
    RT_ASSERT((pDeckLinkIterator->Next(&pDeckLink) == S_OK) && (pDeckLink != NULL), "Failed to get DeckLink instance.");

    RT_ASSERT(pDeckLink->GetModelName(&modelName) == S_OK, "Failed to get model name.");
    logWide(L"Found ");
    logWide(modelName);
    logWide(L" capture hardware.\n");

    RT_ASSERT((pDeckLink->QueryInterface(IID_IDeckLinkInput, (void**)&pDeckLinkInput) == S_OK) && (pDeckLinkInput != NULL),
              "Failed to get DeckLink video input interface.");

    BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
    RT_ASSERT(pDeckLinkInput->DoesSupportVideoMode(mode, bmdFormat8BitYUV, bmdVideoInputFlagDefault, &support, NULL) == S_OK,
              "Failed querying display mode support.");
    // A mode the card takes only with conversion is accepted here, unlike in
    // nativeModeOfFirstCard, which wants native support.
    RT_ASSERT(support != bmdDisplayModeNotSupported, "Requested display mode not supported.");

    std::printf("Display mode %s, 8 bit YUV supported.", displayModeName(mode));
    if (support == bmdDisplayModeSupportedWithConversion)
        std::printf(" (with conversion)");
    std::printf(".\n");

    RT_ASSERT(pDeckLinkInput->EnableVideoInput(mode, bmdFormat8BitYUV, bmdVideoInputFlagDefault) == S_OK,
              "Failed to enable video input.");

    // With audio disabled, no audio input is enabled, and VideoInputFrameArrived returns before it
    // looks at any audio packet.
    if (!audioDisabled) {
        RT_ASSERT(pDeckLinkInput->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, 2) == S_OK,
                  "Failed to enable audio input.");
        std::printf("Enabled Audio, 16 bit @ 48KHz\n");
    }

    // The driver keeps this raw pointer, and AddRef and Release do not count. The object must
    // therefore stay alive while the streams run, which the destructor ensures by stopping first.
    RT_ASSERT(pDeckLinkInput->SetCallback(this) == S_OK, "Failed to register capturing callback function.");
}

// Releases in reverse order of acquisition and nulls each pointer, so calling it again does
// nothing.
void DeckLinkCapture::releaseInterfaces()
{
    if (pDeckLinkInput) {
        pDeckLinkInput->Release();
        pDeckLinkInput = NULL;
    }
    if (pDeckLink) {
        pDeckLink->Release();
        pDeckLink = NULL;
    }
    if (pDeckLinkIterator) {
        pDeckLinkIterator->Release();
        pDeckLinkIterator = NULL;
    }
}

DeckLinkCapture::~DeckLinkCapture()
{
    // A card that refuses to stop is reported by the check in stop(); a
    // destructor must not throw (that would end the process), so the
    // interfaces are released all the same.
    try {
        stop();
    } catch (const RTAssertException&) {
    }
    // Waits 100 ms after stopping before releasing, which leaves time for a callback still running
    // on the driver's thread to return.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    releaseInterfaces();
}

bool DeckLinkCapture::start()
{
    // running is set before StartStreams, so after a failed start the destructor's stop() still
    // calls StopStreams.
    running = true;
    RT_ASSERT(pDeckLinkInput->StartStreams() == S_OK, "Error starting capture stream.");
    return true;
}

void DeckLinkCapture::stop()
{
    if (!running)
        return;
    // The flag is cleared before the calls, so a failing StopStreams is not tried again by the
    // destructor.
    running = false;
    RT_ASSERT(pDeckLinkInput->StopStreams() == S_OK, "Error stopping capture stream.");
    RT_ASSERT(pDeckLinkInput->DisableVideoInput() == S_OK, "Error disabling video input.");
}

HRESULT DeckLinkCapture::QueryInterface(REFIID, void**)
{
    RT_ASSERT(0, "Fatal.");
    return E_NOINTERFACE;
}

// The capture's lifetime belongs to its creator, not to reference counts.
ULONG DeckLinkCapture::AddRef()
{
    return 1;
}

ULONG DeckLinkCapture::Release()
{
    return 0;
}

std::string DeckLinkCapture::model() const
{
    std::string text;
    for (const wchar_t* c = modelName; c && *c; ++c)
        text += (*c >= 32 && *c < 127) ? (char)*c : '?';
    return text;
}

HRESULT DeckLinkCapture::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode*,
                                                 BMDDetectedVideoInputFormatFlags)
{
    writeWarning("Input Format changed! Not implemented.");
    return S_OK;
}

HRESULT DeckLinkCapture::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket)
{
    if (timingListener)
        timingListener->callbackEntered();

    // Only the newest frame is worth showing: one with newer frames queued
    // behind it is not shown. Its sound is still played: sound left out
    // would be heard as a click.
    uint32_t framesQueued = 0;
    // The result is ignored. If the query leaves the count unwritten, it stays 0 and the frame is
    // shown.
    pDeckLinkInput->GetAvailableVideoFrameCount(&framesQueued);
    bool showFrame = framesQueued == 0;
    if (videoFrame && !showFrame && timingListener)  // a packet of sound alone drops nothing
        timingListener->droppedInCardQueue();

    if (videoFrame && showFrame) {
        void* buffer = NULL;
        RT_ASSERT(videoFrame->GetBytes(&buffer) == S_OK, "Error getting frame buffer pointer.");
        // Each listener is loaded once into a local, so one cleared by another thread meanwhile is
        // either called for this frame or skipped, never checked and then called as null.
        if (FrameListener* listener = frameListener)
            listener->frameArrived(buffer);
        if (FrameListener* listener = frameListener2)
            listener->frameArrived(buffer);
    }

    if (audioDisabled)
        return S_OK;

    if (audioPacket) {
        // Each sample frame is an interleaved left/right pair, so e.g. 800 sample frames fill 1600
        // shorts (3200 bytes).
        long sampleFrameCount = audioPacket->GetSampleFrameCount();
        void* audioBuffer = NULL;
        RT_ASSERT(audioPacket->GetBytes(&audioBuffer) == S_OK, "Error getting audio data buffer.");
        if (AudioListener* listener = audioListener)
            listener->audioArrived((int)sampleFrameCount, (short*)audioBuffer);
    }
    return S_OK;
}
