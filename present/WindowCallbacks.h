#pragma once

struct GLFWwindow;

// Registers the presenter's window callbacks in the order window close,
// framebuffer size, cursor position, key. They reach the presenter through
// GLPresenter::instance().
void registerWindowCallbacks(GLFWwindow* window);

// Milliseconds on the monotonic clock, the time base of the cursor deadline.
long long monotonicMilliseconds();
