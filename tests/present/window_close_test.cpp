#include "support/PrivateXServer.h"
#include "support/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <gtest/gtest.h>
// After gtest: Xlib defines None.
#include <X11/Xlib.h>

// What a window manager sends when the user closes the window.
static void sendDeleteWindow(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

TEST(WindowClose, ShutsDownInOrderAndExitsWithStatusZero)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    std::string dist = distDirectory();
    runCommand("ln -s '" + dist + "/shaders' shaders && ln -s '" + dist + "/textures' textures && ln -s '" + dist +
               "/font.ttf' font.ttf && cp '" + dist + "/keys.ini' '" + dist + "/startup.ini' .");
    // No sound device on a test machine: SDL's silent driver stands in.
    runCommand("(SDL_AUDIODRIVER=dummy '" + dist + "/vexa' & echo $! > pid; wait $!; echo $? > status) >/dev/null 2>&1 &");
    for (int i = 0; i < 50 && readWholeFile("pid").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string pid = readWholeFile("pid");
    ASSERT_FALSE(pid.empty());
    pid.pop_back();

    // By process: other tests may have a Vexa window open at the same time.
    std::string window;
    runCommand("xdotool search --sync --pid " + pid + " --name '^Vexa version' 2>/dev/null | head -n1", &window);
    ASSERT_FALSE(window.empty()) << "the window did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some frames shown
    sendDeleteWindow(std::strtoul(window.c_str(), nullptr, 10));

    for (int i = 0; i < 100 && !fileExists("status"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fileExists("status")) << "Vexa did not end; its log:\n" << readWholeFile("vexa.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ("0\n", readWholeFile("status"));

    std::string log = readWholeFile("vexa.log");
    size_t first = log.find("Starting capture threads shutdown...\n");
    size_t second = log.find("Capture shutdown finished, OpenGL shutdown...\n");
    size_t third = log.find("OpenGL shutdown finished...\n");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(std::string::npos, third);
    // Then main's own teardown, as on every end.
    size_t last = log.find("Final Shutdown.\n");
    EXPECT_NE(std::string::npos, last) << log;
    EXPECT_LT(third, last);
}
