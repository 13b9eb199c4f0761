#pragma once

#include "capture/CaptureModes.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <string>

// What the software card is, read from the environment when the driver loads:
//   VEXA_CARD=none         no card installed
//   VEXA_CARD_VIDEO=file   raw UYVY frames of the mode's size, looped
//   VEXA_CARD_AUDIO=file   raw 16-bit little-endian stereo 48 kHz PCM, looped
//   VEXA_CARD_MODES=list   comma-separated mode tokens the card takes, a
//                          trailing '*' meaning "with conversion"
struct CardSettings {
    bool cardInstalled;
    std::string videoFile;  // empty: the built-in test pattern
    std::string audioFile;  // empty: the built-in tone
    BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT];  // by capture mode row
};

CardSettings readCardSettings();

// Parses a VEXA_CARD_MODES list; null (unset) means every mode natively.
// An unknown token fails a runtime assertion naming it.
void parseCardModes(const char* list, BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT]);
