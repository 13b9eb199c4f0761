#include "present/WindowCallbacks.h"

#include "core/ProcessExit.h"
#include "present/GLPresenter.h"

#include <GLFW/glfw3.h>
#include <chrono>

long long monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Closing the window ends the process here; it never returns to GLFW.
static void windowCloseCallback(GLFWwindow*)
{
    GLPresenter::instance()->shutdown();
    endProcess(0);
}

// Framebuffer pixels, so the viewport is right on a scaled (HiDPI) screen.
static void framebufferSizeCallback(GLFWwindow*, int width, int height)
{
    GLPresenter::instance()->updateViewport(width, height);
}

static void cursorPositionCallback(GLFWwindow*, double, double)
{
    GLPresenter::instance()->cursorDeadline = monotonicMilliseconds() + 5000;
}

static void keyCallback(GLFWwindow*, int key, int, int action, int)
{
    GLPresenter::instance()->keyEvent(key, action);
}

void registerWindowCallbacks(GLFWwindow* window)
{
    glfwSetWindowCloseCallback(window, windowCloseCallback);
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetCursorPosCallback(window, cursorPositionCallback);
    glfwSetKeyCallback(window, keyCallback);
}
