#include "support/PrivateXServer.h"
#include "support/TestFiles.h"
#include "support/VexaProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A folder like the program's own, with its shaders, tables and font, and the
// given key and start-up files.
static void prepareRunDirectory(const std::string& keys, const std::string& startup)
{
    linkProgramData();
    runCommand("mkdir captures");
    writeWholeFile("keys.ini", keys);
    writeWholeFile("startup.ini", startup);
}

// No sound device on a test machine: SDL's silent driver stands in.
static std::string vexaCommand()
{
    return "env SDL_AUDIODRIVER=dummy '" + distDirectory() + "/vexa'";
}

static void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

static std::string windowGeometry(const std::string& window)
{
    std::string output;
    runCommand("xdotool getwindowgeometry " + window + " 2>/dev/null | grep Geometry", &output);
    return output;
}

TEST(KeysEndToEnd, HeldKeyActsOnceOnReleaseAndEscapeEnds)
{
    PrivateXServer xServer;  // no other test's window takes the focus or the keys
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    prepareRunDirectory("toggleFullscreen=F\nunknownProbe=U\nexit=GLFW_KEY_ESC\n", "");
    VexaProcess vexa(vexaCommand());
    ASSERT_TRUE(vexa.started());
    std::string window = vexa.window();
    ASSERT_FALSE(window.empty()) << "the window did not open";
    sleepMilliseconds(300);
    std::string windowed = windowGeometry(window);
    EXPECT_NE(std::string::npos, windowed.find("1280x720")) << windowed;

    // Held for a second, long enough for the key to repeat: nothing happens
    // until it comes up, then the action runs once.
    runCommand("xdotool windowfocus --sync " + window + " keydown f");
    sleepMilliseconds(1000);
    EXPECT_EQ(windowed, windowGeometry(window));
    runCommand("xdotool keyup f");
    sleepMilliseconds(500);
    std::string fullScreen = windowGeometry(window);
    EXPECT_NE(std::string::npos, fullScreen.find("1920x1080")) << fullScreen;

    runCommand("xdotool windowfocus --sync " + window + " keydown u");
    sleepMilliseconds(1000);
    runCommand("xdotool keyup u");
    sleepMilliseconds(300);
    runCommand("xdotool windowfocus --sync " + window + " key Escape");

    ASSERT_TRUE(vexa.waitForEnd(10)) << "Vexa did not end; its log:\n" << readWholeFile("vexa.log");
    EXPECT_EQ("0", vexa.status());
    std::string log = readWholeFile("vexa.log");
    EXPECT_EQ(1, countOccurrences(log, "Warning: Unknown action: unknownProbe\n")) << log;
    EXPECT_NE(std::string::npos, log.find("OpenGL shutdown finished...\n")) << log;
}

TEST(KeysEndToEnd, ExitInStartupEndsDuringSetUpWithStatusZero)
{
    ScopedWorkingDirectory workingDirectory;
    prepareRunDirectory("", "# ends before the loop\nexit\ntoggleFullscreen\n");
    std::string output;
    int status = runCommand("timeout 60 " + vexaCommand() + " 2>&1", &output);
    EXPECT_EQ(0, status) << output;
    std::string log = readWholeFile("vexa.log");
    EXPECT_NE(std::string::npos, log.find("Starting capture threads shutdown...\n")) << log;
    EXPECT_NE(std::string::npos, log.find("OpenGL shutdown finished...\n")) << log;
    // Main's teardown, as on every end.
    EXPECT_NE(std::string::npos, log.find("Final Shutdown.\n")) << log;
}
