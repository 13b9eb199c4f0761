#pragma once

#include <cstdint>

// One row of the capture mode table.
struct CaptureMode {
    const char* token;     // what a -mode= argument must contain
    uint32_t displayMode;  // DeckLink BMDDisplayMode four-character code
    const char* name;
    int width;
    int height;
    int rate;              // whole hertz; the 59.94 Hz modes carry 59
};

enum { CAPTURE_MODE_COUNT = 10 };

// In row order: the command line tests the tokens in this order.
extern const CaptureMode captureModes[CAPTURE_MODE_COUNT];

// The row of "720p5994", used when the command line names no mode.
const CaptureMode& defaultCaptureMode();

// The row with this code, or nullptr.
const CaptureMode* findCaptureMode(uint32_t displayMode);

// The name column of the row with this code, or "UNKNOWN MODE".
const char* displayModeName(uint32_t displayMode);
