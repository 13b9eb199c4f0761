#include "present/VideoWindow.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <string>

// GLFW's own description of its last error, for the report of a failed call.
static std::string glfwFailureReason()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? std::string(" GLFW: ") + description : std::string();
}

VideoWindow::VideoWindow(int width, int height, WindowListener& listener)
    : listener(listener)
    , window(nullptr)
    , fullscreen(false)
    , swapsOnVSync(false)
    , savedWindowX(10)
    , savedWindowY(10)
    , savedWindowWidth(width)
    , savedWindowHeight(height)
    , cursorDeadline(0)
    , windowFocused(false)
{
    RT_ASSERT(glfwInit() == GLFW_TRUE, "Failed to initalize GLFW." << glfwFailureReason());

    // The passes draw in immediate mode with fixed-function texturing, so
    // the context must keep the compatibility profile. No depth, stencil or
    // alpha in the window's framebuffer.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    window = glfwCreateWindow(width, height, "Vexa", nullptr, nullptr);
    if (!window) {
        std::string reason = glfwFailureReason();
        glfwTerminate();
        RT_ASSERT(window != nullptr, "Failed to open GLFW window." << reason);
    }
    glfwMakeContextCurrent(window);

    glfwSetWindowTitle(window, "Vexa version 5.1734 built on 2013/10/06 12:52:19");
    glfwSetWindowPos(window, 10, 10);

    glewInit();

    // GLFW 3 polls events only in glfwPollEvents, which only pollEvents() calls.
    glfwSwapInterval(0);

    // GLFW 3 does not report the first cursor position itself: the cursor's
    // first visible period starts here.
    registerWindowCallbacks(window, *this);
    cursorDeadline = monotonicMilliseconds() + 5000;
    windowFocused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
}

VideoWindow::~VideoWindow()
{
    glfwDestroyWindow(window);
    glfwTerminate();
}

void VideoWindow::pollEvents()
{
    glfwPollEvents();
}

void VideoWindow::swapBuffers()
{
    glfwSwapBuffers(window);
}

void VideoWindow::clientSize(int& width, int& height) const
{
    glfwGetWindowSize(window, &width, &height);
}

void VideoWindow::resize(int width, int height)
{
    glfwSetWindowSize(window, width, height);
}

void VideoWindow::framebufferSize(int& width, int& height) const
{
    glfwGetFramebufferSize(window, &width, &height);
}

void VideoWindow::setVSync(bool on)
{
    swapsOnVSync = on;
    glfwSwapInterval(on ? 1 : 0);
}

void VideoWindow::cursorMoved()
{
    cursorDeadline = monotonicMilliseconds() + 5000;
}

void VideoWindow::updateCursor()
{
    // Shown while the mouse moves; hidden after five still seconds, but only
    // while our window has the keyboard.
    if (monotonicMilliseconds() <= cursorDeadline)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    else if (windowFocused)  // kept by the focus callback: asking the X server costs a round trip a step
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

bool VideoWindow::toggleFullscreen(int& framebufferWidth, int& framebufferHeight)
{
    // Window sizes are in screen coordinates, the viewport in framebuffer pixels.
    int clientWidth = 0, clientHeight = 0, currentFramebufferWidth = 0, currentFramebufferHeight = 0;
    glfwGetWindowSize(window, &clientWidth, &clientHeight);
    glfwGetFramebufferSize(window, &currentFramebufferWidth, &currentFramebufferHeight);
    double scaleX = clientWidth > 0 ? (double)currentFramebufferWidth / clientWidth : 1.0;
    double scaleY = clientHeight > 0 ? (double)currentFramebufferHeight / clientHeight : 1.0;

    int newWidth, newHeight;
    if (fullscreen) {
        glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_TRUE);
        glfwSetWindowPos(window, savedWindowX, savedWindowY);
        glfwSetWindowSize(window, savedWindowWidth, savedWindowHeight);
        newWidth = savedWindowWidth;
        newHeight = savedWindowHeight;
    } else {
        savedWindowWidth = clientWidth;
        savedWindowHeight = clientHeight;
        glfwGetWindowPos(window, &savedWindowX, &savedWindowY);
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            writeWarning("Full screen is not available: the window system reports no monitor mode.");
            return false;
        }
        int monitorX = 0, monitorY = 0;
        glfwGetMonitorPos(monitor, &monitorX, &monitorY);
        glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_FALSE);
        glfwSetWindowPos(window, monitorX, monitorY);
        glfwSetWindowSize(window, mode->width, mode->height);
        newWidth = mode->width;
        newHeight = mode->height;
    }
    fullscreen = !fullscreen;
    framebufferWidth = (int)(newWidth * scaleX);
    framebufferHeight = (int)(newHeight * scaleY);
    return true;
}
