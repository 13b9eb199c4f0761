#pragma once

// Main thread, once per loop step: an on-screen message for each screenshot
// or comparison file whose write has failed since the last call (the log has
// its warning line already).
void reportFailedScreenshots();
