/*
 * A fixed table of the capture modes, with lookups by display-mode code. Each row links a
 * command-line token, a display-mode code, a readable name, a frame size and a whole-hertz rate.
 */
#include "platform/CaptureModes.h"

const CaptureMode captureModes[CAPTURE_MODE_COUNT] = {
    { "720p60",    0x68703630, "720p 60Hz",                          1280,  720, 60 },
    { "720p5994",  0x68703539, "720p 59.94Hz",                       1280,  720, 59 },
    { "720p50",    0x68703530, "720p 50Hz",                          1280,  720, 50 },
    { "1080p60",   0x48703630, "1080p 60Hz",                         1920, 1080, 60 },
    { "1080p5994", 0x48703539, "1080p 59.94Hz",                      1920, 1080, 59 },
    { "1080p50",   0x48703530, "1080p 50Hz",                         1920, 1080, 50 },
    { "1080p30",   0x48703330, "1080p 30Hz",                         1920, 1080, 30 },
    { "1080p25",   0x48703235, "1080p 25Hz",                         1920, 1080, 25 },
    { "PAL",       0x70616c70, "PAL progressive (720x576@50Hz)",      720,  576, 50 },
    { "NTSC",      0x6e747370, "NTSC progressive (720x480@59.94Hz)",  720,  480, 59 },
};

const CaptureMode& defaultCaptureMode()
{
    // Row 1 is the "720p5994" row. Moving a row changes the default.
    return captureModes[1];
}

const CaptureMode* findCaptureMode(uint32_t displayMode)
{
    // Linear search: the first row with the code wins, and nullptr means no row matched.
    for (const CaptureMode& mode : captureModes)
        if (mode.displayMode == displayMode)
            return &mode;
    return nullptr;
}

const char* displayModeName(uint32_t displayMode)
{
    const CaptureMode* mode = findCaptureMode(displayMode);
    // Gives a fixed fallback text, so callers can print the result without checking for null.
    return mode ? mode->name : "UNKNOWN MODE";
}
