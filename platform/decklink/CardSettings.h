#pragma once

#include "platform/CaptureModes.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <string>
#include <vector>

// What the software card is, read from the environment when the driver loads:
//   VEXA_CARD=none         no card installed
//   VEXA_CARD_VIDEO=file   raw UYVY frames of the mode's size, looped
//   VEXA_CARD_AUDIO=file   raw 16-bit little-endian stereo 48 kHz PCM, looped
//   VEXA_CARD_MODES=list   comma-separated mode tokens the card takes, a
//                          trailing '*' meaning "with conversion"
//   VEXA_CARD_FAULTS=list  faults played once each, at seconds after the
//                          streams start (see CardFault)
//
// A fault: pause@3:2 stops delivering at 3 s for 2 s; burst@5:30 delivers the
// next 30 frames back to back at 5 s; format@7 raises VideoInputFormatChanged
// at 7 s. Times and durations are seconds, an 's' after them is allowed.
struct CardFault {
    enum Kind { PAUSE, BURST, FORMAT_CHANGE };
    Kind kind;
    double atSeconds;
    double amount;  // pause: seconds; burst: frames
};

struct CardSettings {
    bool cardInstalled;
    std::string videoFile;  // empty: the built-in test pattern
    std::string audioFile;  // empty: the built-in tone
    BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT];  // by capture mode row
    std::vector<CardFault> faults;  // in time order
};

CardSettings readCardSettings();

// Parses a VEXA_CARD_MODES list; null (unset) means every mode natively.
// An unknown token fails a runtime assertion naming it.
void parseCardModes(const char* list, BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT]);

// Parses a VEXA_CARD_FAULTS list (null: none) into faults in time order.
// A malformed entry fails a runtime assertion naming it.
std::vector<CardFault> parseCardFaults(const char* list);
