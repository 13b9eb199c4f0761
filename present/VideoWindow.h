#pragma once

#include "present/WindowCallbacks.h"

struct GLFWwindow;

// What the window passes on to its owner, on the main thread from inside
// pollEvents(): the size to lay the picture out in, and the keys.
class WindowListener {
public:
    virtual void framebufferResized(int width, int height) = 0;
    virtual void keyEvent(int key, int action) = 0;

protected:
    ~WindowListener() = default;
};

// The window the picture is shown in and its GL context: GLFW set-up and
// teardown, the window's callbacks, full screen, the swap interval and the
// mouse cursor. It knows nothing of frames or passes. Main thread only.
class VideoWindow : private WindowEvents {
public:
    // Opens a window of that client size at (10, 10) with a compatibility
    // context, makes the context current and initialises GLEW. The listener
    // outlives the window.
    VideoWindow(int width, int height, WindowListener& listener);
    ~VideoWindow();

    GLFWwindow* handle() const { return window; }

    // Handles the window's events; the listener hears of size and key events
    // from in here.
    void pollEvents();
    void swapBuffers();

    // Screen coordinates (the window system's), not framebuffer pixels.
    void clientSize(int& width, int& height) const;
    void resize(int width, int height);
    void framebufferSize(int& width, int& height) const;

    // Between a decorated window at its saved place and a borderless one over
    // the primary monitor (whose mode stays as it is). On success gives the
    // new framebuffer size, which the size event brings only with the next
    // poll. False, with a warning in the log, when the window system reports
    // no monitor mode: the window stays as it was.
    bool toggleFullscreen(int& framebufferWidth, int& framebufferHeight);
    bool isFullscreen() const { return fullscreen; }

    void setVSync(bool on);
    bool vsync() const { return swapsOnVSync; }

    // The cursor shows up to this monotonic millisecond (see
    // monotonicMilliseconds), then hides while the window has the keyboard.
    // Moving the mouse shows it for another five seconds.
    void showCursorUntil(long long deadline) { cursorDeadline = deadline; }
    long long cursorShownUntil() const { return cursorDeadline; }
    // Shows or hides the cursor by the deadline; once a loop step.
    void updateCursor();

private:
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // WindowEvents, from the GLFW callbacks.
    void framebufferResized(int width, int height) override { listener.framebufferResized(width, height); }
    void keyEvent(int key, int action) override { listener.keyEvent(key, action); }
    void cursorMoved() override;
    void focusChanged(bool focused) override { windowFocused = focused; }

    WindowListener& listener;
    GLFWwindow* window;
    bool fullscreen;
    bool swapsOnVSync;
    int savedWindowX, savedWindowY;           // position before going full screen
    int savedWindowWidth, savedWindowHeight;  // client size before going full screen
    long long cursorDeadline;
    bool windowFocused;                       // as the focus callback last reported
};
