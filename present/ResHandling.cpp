/*
 * Finds the primary XRandR output and switches it to a mode whose refresh rate is a whole multiple
 * of a capture rate, keeping the current size. setRefreshRate drives the flow: readCurrentMode
 * opens the X connection and fills a PrimaryOutput with the output, its CRTC and the current mode.
 * listModes then turns every mode of that output into a DisplayMode, and chooseDisplayMode picks
 * one. The switch runs under a temporary Xlib error handler that reports failure through the
 * file-level switchErrorCode. The PrimaryOutput destructor frees everything on every return path,
 * so the early returns need no cleanup.
 */
#include "present/ResHandling.h"

#include "core/Assert.h"
#include "core/FormatString.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

int wholeHertz(double hertz)
{
    // Scaling by 1.0005 before flooring lifts rates just under a whole number to it and leaves the
    // 1000/1001 rates one below: 119.88 gives 119.94, which floors to 119, and 50.0 gives 50.025,
    // which floors to 50.
    return (int)std::floor(hertz * 1.0005);
}

int chooseDisplayMode(const std::vector<DisplayMode>& modes, const DisplayMode& current, int rate)
{
    // Each qualifying mode overwrites chosen, so the last match wins. listModes sorts by rate, so
    // for rate 30 with 60 Hz and 120 Hz modes of the current size, 120 Hz is chosen.
    int chosen = -1;
    for (size_t i = 0; i < modes.size(); i++) {
        const DisplayMode& mode = modes[i];
        // A rate of 0 means unknown (Xvfb gives its mode no timings), not a
        // multiple of everything.
        if (mode.bitsPerPixel == 32 && mode.width == current.width && mode.height == current.height
            && mode.refreshRate > 0 && (unsigned)mode.refreshRate % (unsigned)rate == 0) {
            // The 32 is printed as a literal because the condition has just required
            // mode.bitsPerPixel to be 32.
            std::printf("Found display mode:\n%5d x%5d @%4dHz, %2dbpp, %x\n",
                        mode.width, mode.height, mode.refreshRate, 32, mode.flags);
            chosen = (int)i;
        }
    }
    return chosen;
}

namespace {

// The X connection, the primary output and the CRTC that drives it.
struct PrimaryOutput {
    Display* display = nullptr;
    XRRScreenResources* resources = nullptr;
    XRROutputInfo* output = nullptr;
    RRCrtc crtcId = 0;
    XRRCrtcInfo* crtc = nullptr;

    // Frees in reverse order of acquisition and closes the display last. Fields still null after
    // an early failed step are skipped.
    ~PrimaryOutput()
    {
        if (crtc)
            XRRFreeCrtcInfo(crtc);
        if (output)
            XRRFreeOutputInfo(output);
        if (resources)
            XRRFreeScreenResources(resources);
        if (display)
            XCloseDisplay(display);
    }
};

} // namespace

static DisplayMode makeDisplayMode(const XRRModeInfo& info, int bitsPerPixel)
{
    double hertz = 0.0;
    if (info.hTotal != 0 && info.vTotal != 0) {
        // Pixel clock over pixels per frame: 148500000 / (2200 * 1125) is 60.0. Zero totals leave
        // hertz at 0, which becomes refreshRate 0 and is rejected by chooseDisplayMode.
        hertz = (double)info.dotClock / ((double)info.hTotal * (double)info.vTotal);
        // A double-scanned mode draws each line twice, which halves the frame rate. An interlaced
        // mode shows two fields per frame, which doubles the rate.
        if (info.modeFlags & RR_DoubleScan)
            hertz /= 2.0;
        if (info.modeFlags & RR_Interlace)
            hertz *= 2.0;
    }
    DisplayMode mode;
    mode.width = (int)info.width;
    mode.height = (int)info.height;
    mode.bitsPerPixel = bitsPerPixel;
    mode.refreshRate = wholeHertz(hertz);
    mode.flags = (unsigned)info.modeFlags;
    mode.id = info.id;
    return mode;
}

static const XRRModeInfo* findModeInfo(const XRRScreenResources* resources, RRMode id)
{
    // Linear search of the screen's mode table. It returns null when the id is not listed there.
    for (int i = 0; i < resources->nmode; i++) {
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    }
    return nullptr;
}

// Bits per pixel of the screen's pixmaps: 32 for the usual depth 24.
static int screenBitsPerPixel(Display* display)
{
    int depth = DefaultDepth(display, DefaultScreen(display));
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    // When no pixmap format matches the depth, the depth itself is returned. If several match, the
    // last one wins.
    int bits = depth;
    for (int i = 0; i < count; i++) {
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    }
    if (formats)
        XFree(formats);
    return bits;
}

// Finds the primary output (or, with none set, the first connected output
// that shows a picture) and reads its current mode.
static bool readCurrentMode(PrimaryOutput& primary, DisplayMode* current)
{
    primary.display = XOpenDisplay(NULL);
    if (!primary.display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Needs RandR 1.2 or later: version 1.6 gives 106 and passes, 1.1 gives 101 and fails.
    if (!XRRQueryExtension(primary.display, &eventBase, &errorBase)
        || !XRRQueryVersion(primary.display, &major, &minor) || major * 100 + minor < 102)
        return false;

    Window root = DefaultRootWindow(primary.display);
    primary.resources = XRRGetScreenResourcesCurrent(primary.display, root);
    if (!primary.resources)
        return false;

    RROutput primaryId = XRRGetOutputPrimary(primary.display, root);
    if (primaryId != None) {
        primary.output = XRRGetOutputInfo(primary.display, primary.resources, primaryId);
        // A primary output without a CRTC is switched off, so it is dropped and the
        // connected-output search below takes over.
        if (primary.output && primary.output->crtc == None) {
            XRRFreeOutputInfo(primary.output);
            primary.output = nullptr;
        }
    }
    // The !primary.output test stops the loop at the first connected output that has a CRTC. Every
    // other queried info is freed at once.
    for (int i = 0; !primary.output && i < primary.resources->noutput; i++) {
        XRROutputInfo* output = XRRGetOutputInfo(primary.display, primary.resources, primary.resources->outputs[i]);
        if (output && output->connection == RR_Connected && output->crtc != None)
            primary.output = output;
        else if (output)
            XRRFreeOutputInfo(output);
    }
    // Each false return leaves partial allocations in primary for its destructor to release.
    if (!primary.output)
        return false;

    primary.crtcId = primary.output->crtc;
    primary.crtc = XRRGetCrtcInfo(primary.display, primary.resources, primary.crtcId);
    // A CRTC whose mode is None shows no picture, so there is no current mode to read.
    if (!primary.crtc || primary.crtc->mode == None)
        return false;
    const XRRModeInfo* info = findModeInfo(primary.resources, primary.crtc->mode);
    if (!info)
        return false;
    *current = makeDisplayMode(*info, screenBitsPerPixel(primary.display));
    return true;
}

// The output's modes in ascending refresh rate, so that the last qualifying
// mode is the highest multiple of the capture rate.
static std::vector<DisplayMode> listModes(const PrimaryOutput& primary)
{
    // Every listed mode gets the screen's bits per pixel, since XRandR modes carry no depth of
    // their own.
    int bitsPerPixel = screenBitsPerPixel(primary.display);
    std::vector<DisplayMode> modes;
    for (int i = 0; i < primary.output->nmode; i++) {
        const XRRModeInfo* info = findModeInfo(primary.resources, primary.output->modes[i]);
        if (info)
            modes.push_back(makeDisplayMode(*info, bitsPerPixel));
    }
    // The stable sort keeps the server's order among equal rates, so of several equal-rate matches
    // the one listed last is chosen.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const DisplayMode& a, const DisplayMode& b) { return a.refreshRate < b.refreshRate; });
    return modes;
}

// A file-level variable because an Xlib error handler is a plain function pointer with no user
// data; recordSwitchError writes it and setRefreshRate reads it.
static int switchErrorCode = 0;

static int recordSwitchError(Display*, XErrorEvent* event)
{
    switchErrorCode = event->error_code;
    // Returning normally instead of exiting lets the program go on after a refused request.
    return 0;
}

void setRefreshRate(int rate)
{
    PrimaryOutput primary;
    DisplayMode current;
    // Failing to read the current mode is fatal here, unlike a missing or refused mode, which only
    // warns.
    RT_ASSERT(readCurrentMode(primary, &current), "Could not determine current display mode.");

    std::vector<DisplayMode> modes = listModes(primary);
    int chosen = chooseDisplayMode(modes, current, rate);
    if (chosen < 0) {
        writeWarning("No suitable display mode found.");
        return;
    }

    // Xlib's default handler ends the process on a refused request; a server
    // that cannot switch gets a warning line instead.
    const DisplayMode& mode = modes[chosen];
    // This first sync delivers errors from earlier requests to the old handler, so they are not
    // blamed on the switch.
    XSync(primary.display, False);
    switchErrorCode = 0;
    XErrorHandler previousHandler = XSetErrorHandler(recordSwitchError);
    // Position, rotation and the CRTC's output list are taken from the current configuration, so
    // only the mode changes.
    Status status = XRRSetCrtcConfig(primary.display, primary.resources, primary.crtcId, CurrentTime,
                                     primary.crtc->x, primary.crtc->y, (RRMode)mode.id, primary.crtc->rotation,
                                     primary.crtc->outputs, primary.crtc->noutput);
    // The second sync forces any error from the switch to arrive while recordSwitchError is still
    // installed.
    XSync(primary.display, False);
    XSetErrorHandler(previousHandler);
    if (status != RRSetConfigSuccess || switchErrorCode != 0)
        writeWarning(formatString("Could not switch the display to %d x %d @ %d Hz.", mode.width, mode.height, mode.refreshRate));
}
