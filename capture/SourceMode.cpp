/*
 * Picks a capture mode by asking the first DeckLink card, in table order, whether it takes each
 * mode in 8-bit YUV without conversion; the first such mode wins. The card's interfaces are held
 * only for the query and released on every path. Any failure to reach the card falls back to the
 * default mode.
 */
#include "capture/SourceMode.h"

#include "platform/CaptureModes.h"
#include "platform/decklink/DeckLinkAPI.h"

const CaptureMode& nativeModeOfFirstCard()
{
    const CaptureMode* chosen = nullptr;
    IDeckLinkIterator* iterator = createDeckLinkIterator();
    IDeckLink* deckLink = nullptr;
    IDeckLinkInput* input = nullptr;
    if (iterator && iterator->Next(&deckLink) == S_OK && deckLink &&
        deckLink->QueryInterface(IID_IDeckLinkInput, (void**)&input) == S_OK && input) {
        for (const CaptureMode& mode : captureModes) {
            BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
            if (input->DoesSupportVideoMode(mode.displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault, &support,
                                            nullptr) == S_OK &&
                support == bmdDisplayModeSupported) {
                chosen = &mode;
                break;
            }
        }
    }
    if (input)
        input->Release();
    if (deckLink)
        deckLink->Release();
    if (iterator)
        iterator->Release();
    return chosen ? *chosen : defaultCaptureMode();
}
