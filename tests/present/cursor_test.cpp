#include "PresenterFixture.h"
#include "support/PrivateXServer.h"

#include "present/WindowCallbacks.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

static void settle()
{
    for (int i = 0; i < 10; ++i)
        glfwWaitEventsTimeout(0.02);
}

// Shown while the mouse has moved within five seconds; hidden after that, but
// only while the presenter's window has the keyboard; a movement shows it again.
TEST(Cursor, HiddenAfterFiveStillSecondsOnlyInTheFocusedWindow)
{
    PrivateXServer xServer;  // no other test's window takes the focus
    ASSERT_TRUE(xServer.started());
    PresenterFixture fixture(320, 180);
    GLPresenter& presenter = fixture.presenter();
    long long now = monotonicMilliseconds();
    EXPECT_GT(presenter.window().cursorShownUntil(), now + 4000) << "set-up starts the visible period";

    glfwFocusWindow(presenter.window().handle());
    settle();
    ASSERT_TRUE(glfwGetWindowAttrib(presenter.window().handle(), GLFW_FOCUSED));
    presenter.step();
    EXPECT_EQ(GLFW_CURSOR_NORMAL, glfwGetInputMode(presenter.window().handle(), GLFW_CURSOR));

    presenter.window().showCursorUntil(monotonicMilliseconds() - 1);
    presenter.step();
    EXPECT_EQ(GLFW_CURSOR_DISABLED, glfwGetInputMode(presenter.window().handle(), GLFW_CURSOR));

    // The mouse moves over the window: visible at once.
    int x = 0, y = 0;
    glfwGetWindowPos(presenter.window().handle(), &x, &y);
    runCommand("xdotool mousemove " + std::to_string(x + 100) + " " + std::to_string(y + 50) + " mousemove " +
               std::to_string(x + 140) + " " + std::to_string(y + 90));
    settle();
    presenter.step();
    EXPECT_GT(presenter.window().cursorShownUntil(), monotonicMilliseconds() + 4000);
    EXPECT_EQ(GLFW_CURSOR_NORMAL, glfwGetInputMode(presenter.window().handle(), GLFW_CURSOR));

    // Another window has the keyboard: the cursor stays as it is.
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    GLFWwindow* other = glfwCreateWindow(100, 100, "other", nullptr, nullptr);
    glfwSetWindowPos(other, 900, 600);
    glfwFocusWindow(other);
    settle();
    ASSERT_FALSE(glfwGetWindowAttrib(presenter.window().handle(), GLFW_FOCUSED));
    presenter.window().showCursorUntil(monotonicMilliseconds() - 1);
    presenter.step();
    EXPECT_EQ(GLFW_CURSOR_NORMAL, glfwGetInputMode(presenter.window().handle(), GLFW_CURSOR));
    glfwDestroyWindow(other);
    glfwMakeContextCurrent(presenter.window().handle());
}
