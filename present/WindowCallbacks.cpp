#include "present/WindowCallbacks.h"

#include "core/Assert.h"
#include "core/EndRequest.h"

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

static WindowEvents& eventsOf(GLFWwindow* window)
{
    return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window));
}

// Closing the window asks to end; the loop returns after this poll.
static void windowCloseCallback(GLFWwindow*)
{
    requestEnd(0);
}

// Framebuffer pixels, so the viewport is right on a scaled (HiDPI) screen.
static void framebufferSizeCallback(GLFWwindow* window, int width, int height)
{
    runAtCallbackBoundary("window size handling", [&] { eventsOf(window).framebufferResized(width, height); });
}

static void cursorPositionCallback(GLFWwindow* window, double, double)
{
    eventsOf(window).cursorMoved();
}

static void focusCallback(GLFWwindow* window, int focused)
{
    eventsOf(window).focusChanged(focused != 0);
}

static void keyCallback(GLFWwindow* window, int key, int, int action, int)
{
    runAtCallbackBoundary("key action", [&] { eventsOf(window).keyEvent(key, action); });
}

void registerWindowCallbacks(GLFWwindow* window, WindowEvents& events)
{
    glfwSetWindowUserPointer(window, &events);
    glfwSetWindowCloseCallback(window, windowCloseCallback);
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetCursorPosCallback(window, cursorPositionCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetWindowFocusCallback(window, focusCallback);
}
