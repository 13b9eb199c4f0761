/*
 * Tests how a display mode is picked for a capture rate, and then setRefreshRate against real X
 * servers. wholeHertz turns a measured refresh rate into a whole number of hertz.
 * chooseDisplayMode looks only at modes of the current size at 32 bits, prints each one whose rate
 * is a multiple of the capture rate, and returns the index of the last of them, or -1. The
 * setRefreshRate tests each start a private Xvfb server and cover three outcomes: the warning when
 * nothing qualifies, the runtime assertion written to error.log when no display answers, and a
 * real switch after XRandR has added a 60 Hz mode.
 */
#include "core/Assert.h"
#include "core/FormatString.h"
#include "present/ResHandling.h"
#include "support/CaptureStdout.h"
#include "support/PrivateXServer.h"
#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Builds a mode from its size, depth, rate and flags, with the sixth field left at 0.
static DisplayMode mode(int width, int height, int bits, int hertz, unsigned flags = 0)
{
    return DisplayMode{ width, height, bits, hertz, flags, 0 };
}

TEST(DisplayModes, MeasuredRatesInWholeHertz)
{
    // The cases show that a rate a few hundredths below a whole number counts as that number, and
    // any other rate is cut down: 59.971 gives 60 but 59.96 gives 59, and 60.969 gives 60.
    struct Case { double hertz; int whole; };
    const Case cases[] = {
        { 60.0, 60 }, { 59.999, 60 }, { 59.971, 60 }, { 60.969, 60 }, { 60.5, 60 },
        { 60000.0 / 1001.0, 59 }, { 59.96, 59 }, { 59.0, 59 },
        { 120.0, 120 }, { 120000.0 / 1001.0, 119 },
        { 50.0, 50 }, { 49.99, 50 }, { 24000.0 / 1001.0, 23 }, { 75.02, 75 },
        { 0.0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.whole, wholeHertz(c.hertz)) << c.hertz;
}

// Only the last qualifying mode is chosen, but every qualifying mode is printed, with its flags in
// hex at the end. For rate 24, only 120 Hz qualifies (120 / 24 = 5), so index 3 is chosen. For
// rate 23, no rate is a multiple, so the result is -1 and nothing is printed.
TEST(DisplayModes, ChoosesLastMultipleOfTheCaptureRate)
{
    const std::vector<DisplayMode> modes = {
        mode(1920, 1080, 32, 50, 0x5), mode(1920, 1080, 32, 59, 0x5),
        mode(1920, 1080, 32, 60, 0x5), mode(1920, 1080, 32, 120, 0xa),
    };
    const DisplayMode current = mode(1920, 1080, 32, 60);
    struct Case { int rate; int chosen; const char* lines; };
    const Case cases[] = {
        { 60, 3, "Found display mode:\n 1920 x 1080 @  60Hz, 32bpp, 5\n"
                 "Found display mode:\n 1920 x 1080 @ 120Hz, 32bpp, a\n" },
        { 50, 0, "Found display mode:\n 1920 x 1080 @  50Hz, 32bpp, 5\n" },
        { 59, 1, "Found display mode:\n 1920 x 1080 @  59Hz, 32bpp, 5\n" },
        { 30, 3, "Found display mode:\n 1920 x 1080 @  60Hz, 32bpp, 5\n"
                 "Found display mode:\n 1920 x 1080 @ 120Hz, 32bpp, a\n" },
        { 25, 0, "Found display mode:\n 1920 x 1080 @  50Hz, 32bpp, 5\n" },
        { 24, 3, "Found display mode:\n 1920 x 1080 @ 120Hz, 32bpp, a\n" },
        { 23, -1, "" },
    };
    for (const Case& c : cases) {
        // -2 is outside every expected result, so the check fails if the lambda never ran.
        int chosen = -2;
        std::string output = captureStdout([&] { chosen = chooseDisplayMode(modes, current, c.rate); });
        EXPECT_EQ(c.chosen, chosen) << c.rate;
        EXPECT_EQ(c.lines, output) << c.rate;
    }
}

// Every mode is excluded for the 1920 x 1080 current mode: 16 or 24 bits, another size (including
// the swapped 1080 x 1920), or a 0 Hz rate. In the second call, the current 1280 x 720 mode runs
// at 50 Hz, and its 60 Hz mode is still chosen: the current rate plays no part.
TEST(DisplayModes, OnlyModesOfTheCurrentSizeAt32Bits)
{
    const std::vector<DisplayMode> modes = {
        mode(1920, 1080, 16, 60), mode(1280, 720, 32, 60), mode(1920, 1200, 32, 120),
        mode(1080, 1920, 32, 60), mode(1920, 1080, 24, 120), mode(1920, 1080, 32, 0),
    };
    std::string output = captureStdout([&] { EXPECT_EQ(-1, chooseDisplayMode(modes, mode(1920, 1080, 32, 60), 60)); });
    EXPECT_EQ("", output);
    output = captureStdout([&] { EXPECT_EQ(1, chooseDisplayMode(modes, mode(1280, 720, 32, 50), 60)); });
    EXPECT_EQ("Found display mode:\n 1280 x  720 @  60Hz, 32bpp, 0\n", output);
}

// Xvfb offers one mode whose timings give no refresh rate: nothing qualifies,
// so the warning comes and the display stays as it is. A server of its own:
// the test below adds a 60 Hz mode to its server for a while.
TEST(DisplayModes, SetRefreshRateOnTheTestServerWarnsWithoutSwitching)
{
    ScopedWorkingDirectory workingDirectory;
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    std::string output = captureStdout([] { setRefreshRate(60); });
    EXPECT_EQ("Warning: No suitable display mode found.\n", output);
}

TEST(DisplayModes, UnreadableCurrentModeIsARuntimeAssertion)
{
    ScopedWorkingDirectory workingDirectory;
    // getenv returns null when DISPLAY is unset, and a std::string cannot be built from null,
    // hence the fallback to an empty string.
    std::string previousDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    // No server answers on this display number, so the current mode cannot be read and the check
    // inside setRefreshRate throws.
    setenv("DISPLAY", ":9999", 1);
    EXPECT_THROW(setRefreshRate(60), RTAssertException);
    // EXPECT_THROW does not end the test on failure, so DISPLAY is always restored here.
    setenv("DISPLAY", previousDisplay.c_str(), 1);
    // The assertion report goes to error.log in the scoped working directory.
    std::string report = readWholeFile("error.log");
    EXPECT_NE(std::string::npos, report.find("Runtime assertion failed in ResHandling.cpp on line ")) << report;
    EXPECT_NE(std::string::npos, report.find("# Check: readCurrentMode(primary, &current)\n")) << report;
    EXPECT_NE(std::string::npos, report.find("# Message: Could not determine current display mode.")) << report;
}

// The switching path itself: the test server gets a 60 Hz mode of its own
// size, which a 60 Hz capture then finds and switches to (Xvfb allows it).
// The server is put back to its first mode afterwards; a server of its own
// keeps the switch from the windows of tests running alongside.
TEST(DisplayModes, SetRefreshRateSwitchesToAnAddedMode)
{
    ScopedWorkingDirectory workingDirectory;
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    Display* display = XOpenDisplay(NULL);
    ASSERT_NE(nullptr, display);
    Window root = DefaultRootWindow(display);
    // The CRTC of the first output gives the current size and mode, which are needed to build the
    // new mode and to restore the old one afterwards.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    ASSERT_NE(nullptr, resources);
    ASSERT_GT(resources->noutput, 0);
    RROutput outputId = resources->outputs[0];
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, outputId);
    ASSERT_NE(nullptr, output);
    ASSERT_NE(0u, output->crtc);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
    ASSERT_NE(nullptr, crtc);
    RRMode originalMode = crtc->mode;

    // 1920 x 1080 with CEA timings: 148.5 MHz / (2200 x 1125) = 60 Hz.
    char name[] = "vexa-test-60";
    XRRModeInfo info = {};
    info.width = crtc->width;
    info.height = crtc->height;
    info.dotClock = 148500000;
    // Sync pulses of 44 pixels and 5 lines sit inside the totals, after a front porch of 88 pixels
    // and 4 lines.
    info.hSyncStart = info.width + 88;
    info.hSyncEnd = info.width + 132;
    info.hTotal = 2200;
    info.vSyncStart = info.height + 4;
    info.vSyncEnd = info.height + 9;
    info.vTotal = 1125;
    info.name = name;
    // The terminating NUL is not part of the mode name.
    info.nameLength = sizeof(name) - 1;
    info.modeFlags = RR_HSyncPositive | RR_VSyncPositive;
    RRMode added = XRRCreateMode(display, root, &info);
    XRRAddOutputMode(display, outputId, added);
    // XSync makes the server hold the new mode before setRefreshRate reads the modes over its own
    // connection.
    XSync(display, False);

    std::string output60 = captureStdout([] { setRefreshRate(60); });
    // After the switch, 60 is not a multiple of 50, and the server's first mode has no rate, so
    // the second call only warns.
    std::string output50 = captureStdout([] { setRefreshRate(50); });
    // The trailing 5 is the two positive-sync flags set on the mode above, printed in hex.
    EXPECT_EQ(formatString("Found display mode:\n%5d x%5d @  60Hz, 32bpp, 5\n", crtc->width, crtc->height), output60);
    EXPECT_EQ("Warning: No suitable display mode found.\n", output50);

    XRRScreenResources* after = XRRGetScreenResourcesCurrent(display, root);
    XRRCrtcInfo* now = XRRGetCrtcInfo(display, after, output->crtc);
    // The switch is checked on the server itself, not only in the printed line.
    EXPECT_EQ(added, now->mode);
    // Restores the original mode while keeping the CRTC's position, rotation and outputs.
    XRRSetCrtcConfig(display, after, output->crtc, CurrentTime, now->x, now->y, originalMode, now->rotation,
                     now->outputs, now->noutput);
    // The mode is removed from the output before it is destroyed.
    XRRDeleteOutputMode(display, outputId, added);
    XRRDestroyMode(display, added);
    XSync(display, False);
    XRRFreeCrtcInfo(now);
    XRRFreeScreenResources(after);
    XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);
}
