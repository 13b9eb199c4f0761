#pragma once

#include <vector>

// One display mode of the primary monitor.
struct DisplayMode {
    int width, height;
    int bitsPerPixel;
    int refreshRate;     // whole hertz, see wholeHertz()
    unsigned flags;      // the platform's mode flags (XRandR: sync polarity, interlace, ...)
    unsigned long id;    // the platform's handle for switching (XRandR: the RRMode)
};

// A measured refresh rate in whole hertz, in the capture table's convention:
// 59.94 Hz is 59, 119.88 Hz is 119, 50 Hz is 50. A rate counts as N when it
// is closer to N than to N * 1000 / 1001, that is when it lies less than
// 0.05 % below N or above N (59.971 up to 60.969 give 60; 59.94 and 59.96 give 59).
int wholeHertz(double hertz);

// The mode to switch to for a capture rate: a 32-bit mode of the current size
// whose refresh rate is known and a whole multiple of rate. Prints each qualifying mode
// ("Found display mode:" and its line) and returns the index of the last one,
// or -1 when none qualifies.
int chooseDisplayMode(const std::vector<DisplayMode>& modes, const DisplayMode& current, int rate);

// Switches the primary display temporarily (XRandR, not stored anywhere) to
// the chosen mode; the warning "No suitable display mode found." when none
// qualifies. The display is never switched back by Vexa.
void setRefreshRate(int rate);
