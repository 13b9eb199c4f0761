#include "support/PrivateXServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A folder like the program's own, with its shaders, tables and font, and the
// given key and start-up files.
static void prepareRunDirectory(const std::string& keys, const std::string& startup)
{
    std::string dist = distDirectory();
    runCommand("ln -s '" + dist + "/shaders' shaders && ln -s '" + dist + "/textures' textures && ln -s '" + dist +
               "/font.ttf' font.ttf && mkdir captures");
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

static int count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(KeysEndToEnd, HeldKeyActsOnceOnReleaseAndEscapeEnds)
{
    PrivateXServer xServer;  // no other test's window takes the focus or the keys
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory workingDirectory;
    prepareRunDirectory("toggleFullscreen=F\nunknownProbe=U\nexit=GLFW_KEY_ESC\n", "");
    runCommand("(" + vexaCommand() + " & echo $! > pid; wait $!; echo $? > status) >/dev/null 2>&1 &");
    for (int i = 0; i < 100 && readWholeFile("pid").empty(); ++i)
        sleepMilliseconds(50);
    std::string pid = readWholeFile("pid");
    pid.erase(pid.find_last_not_of("\n") + 1);
    ASSERT_FALSE(pid.empty());

    // Found by process, since other tests may show windows of the same title.
    std::string window;
    runCommand("xdotool search --sync --pid " + pid + " 2>/dev/null | head -n1", &window);
    ASSERT_FALSE(window.empty()) << "the window did not open";
    window.erase(window.find_last_not_of("\n") + 1);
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

    for (int i = 0; i < 100 && !fileExists("status"); ++i)
        sleepMilliseconds(100);
    if (!fileExists("status"))
        runCommand("kill " + pid);
    ASSERT_TRUE(fileExists("status")) << "Vexa did not end; its log:\n" << readWholeFile("vexa.log");
    sleepMilliseconds(100);
    EXPECT_EQ("0\n", readWholeFile("status"));
    std::string log = readWholeFile("vexa.log");
    EXPECT_EQ(1, count(log, "Warning: Unknown action: unknownProbe\n")) << log;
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
