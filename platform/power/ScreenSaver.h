#pragma once

// Keeps the display awake and the screen saver off on an X server, through the
// X screen-saver extension (suspend) and the core screen-saver time-out.
struct ScreenSaverState {
    void* display = nullptr;  // the connection that holds the suspension
    int timeout = 0, interval = 0, preferBlanking = 0, allowExposures = 0;
};

// Suspends the screen saver and sets its time-out to 0; records what was in force.
// Without an X display nothing changes.
ScreenSaverState suspendScreenSaver();

// Puts back what suspendScreenSaver changed and closes its connection.
void restoreScreenSaver(ScreenSaverState& saved);
