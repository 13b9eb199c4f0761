#pragma once

#include <functional>

struct GLFWwindow;

// What the window tells its owner, on the main thread from inside
// glfwPollEvents. Closing the window goes straight to requestEnd.
class WindowEvents {
public:
    virtual void framebufferResized(int width, int height) = 0;
    virtual void cursorMoved() = 0;
    virtual void focusChanged(bool focused) = 0;
    virtual void keyEvent(int key, int action) = 0;

protected:
    ~WindowEvents() = default;
};

// Registers the window's callbacks in the order window close, framebuffer
// size, cursor position, key, focus; they report to events, which outlives
// the window.
void registerWindowCallbacks(GLFWwindow* window, WindowEvents& events);

// Milliseconds on the monotonic clock, the time base of the cursor deadline.
long long monotonicMilliseconds();

// GLFW calls back through C frames, which an exception must not cross. Runs
// work and stops every exception here: a failed check (RTAssertException,
// already reported) asks Vexa to end with status 1; anything else is reported
// as a warning and the program goes on.
void runAtCallbackBoundary(const char* callbackName, const std::function<void()>& work);
