#pragma once

#include "capture/AudioListener.h"
#include "capture/CardTimingListener.h"
#include "capture/FrameListener.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <atomic>
#include <string>

// The first capture card, opened in one display mode for the whole run. The
// driver calls it on its own thread once per frame; it hands the frame to the
// frame listeners and the frame's audio to the audio listener.
class DeckLinkCapture : public IDeckLinkInputCallback {
public:
    // Opens the card and enables video (and audio) input; the streams start
    // with start(). Fails with std::runtime_error after releasing the card.
    // The timing listener, when given, outlives the capture.
    DeckLinkCapture(BMDDisplayMode mode, bool audioDisabled, CardTimingListener* timingListener = nullptr);
    virtual ~DeckLinkCapture();
    DeckLinkCapture(const DeckLinkCapture&) = delete;
    DeckLinkCapture& operator=(const DeckLinkCapture&) = delete;

    bool start();
    void stop();
    // The card's model name, as its driver gives it.
    std::string model() const;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* newDisplayMode,
                                    BMDDetectedVideoInputFormatFlags detectedSignalFlags) override;
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket) override;

    // Registration is assignment. Set before start(); the frame listener is
    // cleared just before stop(), while the driver may still be calling, hence atomic.
    std::atomic<FrameListener*> frameListener;
    std::atomic<FrameListener*> frameListener2;
    std::atomic<AudioListener*> audioListener;

private:
    IDeckLinkIterator* pDeckLinkIterator;
    IDeckLink* pDeckLink;
    BSTR modelName;
    IDeckLinkInput* pDeckLinkInput;
    bool running;
    bool audioDisabled;
    CardTimingListener* const timingListener;

    void initialize(BMDDisplayMode mode);
    void releaseInterfaces();
};
