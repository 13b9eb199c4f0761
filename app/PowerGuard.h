#pragma once

#include "platform/power/ScreenSaver.h"

// Keeps the machine and the display awake and the screen saver off while it
// lives; restores what was in force exactly once, at the first restore() or at
// destruction.
class PowerGuard {
public:
    PowerGuard();
    ~PowerGuard();
    void restore();

private:
    ScreenSaverState savedScreenSaver;
    bool restored;
};
