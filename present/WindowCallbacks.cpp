#include "present/WindowCallbacks.h"

#include "core/Assert.h"
#include "core/EndRequest.h"
#include "present/GLPresenter.h"

#include <GLFW/glfw3.h>
#include <chrono>

long long monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void runAtCallbackBoundary(const char* callbackName, const std::function<void()>& work)
{
    try {
        work();
    } catch (const RTAssertException&) {
        // A failed check: its report is written, and it stays fatal. The loop
        // returns after this poll and main tears down.
        requestEnd(1);
    } catch (const std::exception& error) {
        writeWarning(std::string("The ") + callbackName + " failed: " + error.what());
    } catch (...) {
        writeWarning(std::string("The ") + callbackName + " failed.");
    }
}

// Closing the window asks to end; the loop returns after this poll.
static void windowCloseCallback(GLFWwindow*)
{
    requestEnd(0);
}

// Framebuffer pixels, so the viewport is right on a scaled (HiDPI) screen.
static void framebufferSizeCallback(GLFWwindow*, int width, int height)
{
    runAtCallbackBoundary("window size handling", [&] { GLPresenter::instance()->updateViewport(width, height); });
}

static void cursorPositionCallback(GLFWwindow*, double, double)
{
    GLPresenter::instance()->cursorDeadline = monotonicMilliseconds() + 5000;
}

static void focusCallback(GLFWwindow*, int focused)
{
    GLPresenter::instance()->windowFocused = focused != 0;
}

static void keyCallback(GLFWwindow*, int key, int, int action, int)
{
    runAtCallbackBoundary("key action", [&] { GLPresenter::instance()->keyEvent(key, action); });
}

void registerWindowCallbacks(GLFWwindow* window)
{
    glfwSetWindowCloseCallback(window, windowCloseCallback);
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetCursorPosCallback(window, cursorPositionCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetWindowFocusCallback(window, focusCallback);
}
