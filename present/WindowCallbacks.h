#pragma once

#include <functional>

struct GLFWwindow;

// Registers the presenter's window callbacks in the order window close,
// framebuffer size, cursor position, key. They reach the presenter through
// GLPresenter::instance().
void registerWindowCallbacks(GLFWwindow* window);

// Milliseconds on the monotonic clock, the time base of the cursor deadline.
long long monotonicMilliseconds();

// GLFW calls back through C frames, which an exception must not cross. Runs
// work and stops every exception here: a failed check (RTAssertException,
// already reported) asks Vexa to end with status 1; anything else is reported
// as a warning and the program goes on.
void runAtCallbackBoundary(const char* callbackName, const std::function<void()>& work);
