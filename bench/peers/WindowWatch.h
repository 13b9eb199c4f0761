#pragma once

// Watching a viewer's window from outside, for the benches that date what it
// shows: finds the viewer's window on the display in $DISPLAY (the largest
// mapped top-level one; the bench's display runs nothing else) and re-reads
// one small region of it after every change the X server reports (XDamage),
// so the watcher itself costs next to nothing.

#include "PeersCommon.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <unistd.h>

namespace peers {

// Set by SIGTERM: the watch ends and the caller writes its log whole.
inline volatile sig_atomic_t& watchStopRequested()
{
    static volatile sig_atomic_t requested = 0;
    return requested;
}

inline void requestWatchStop(int)
{
    watchStopRequested() = 1;
}

inline int& watchXErrors()
{
    static int errors = 0;
    return errors;
}

inline int countWatchXError(Display*, XErrorEvent*)
{
    ++watchXErrors();  // a read outside the screen while the window moves; the next read counts
    return 0;
}

inline Window largestTopLevel(Display* display, Window root, int minimumWidth)
{
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        long area = (long)attributes.width * attributes.height;
        if (attributes.width >= minimumWidth && area > bestArea) {
            best = children[i];
            bestArea = area;
        }
    }
    if (children)
        XFree(children);
    return best;
}

inline void windowOrigin(Display* display, Window root, Window window, int* x, int* y)
{
    Window child;
    XTranslateCoordinates(display, window, root, 0, 0, x, y, &child);
}

// The region of the window a watcher reads, in window pixels.
struct WatchRegion {
    int left, top, width, height;
};

// Waits for a window at least minimumWidth wide (a player may take a while
// to probe its input first), then, until `seconds` have passed or SIGTERM,
// calls onRead(image, seenNs) with the region after every change, seenNs
// being the moment the server's answer was back (so a picture is never
// dated before it was on the screen). The image is freed after the call.
// Returns false, having said why, when there is no display or no window.
inline bool watchWindow(const char* who, int minimumWidth, WatchRegion region, double seconds,
                        const std::function<void(XImage*, int64_t)>& onRead)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", who);
        return false;
    }
    XSetErrorHandler(countWatchXError);
    std::signal(SIGTERM, requestWatchStop);
    int damageEvent, damageError, fixesEvent, fixesError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
        std::fprintf(stderr, "%s: the display has no DAMAGE or XFIXES extension\n", who);
        XCloseDisplay(display);
        return false;
    }
    Window root = DefaultRootWindow(display);

    Window window = 0;
    for (int tries = 0; tries < 3000 && !window && !watchStopRequested(); tries++) {
        window = largestTopLevel(display, root, minimumWidth);
        if (!window)
            usleep(10000);
    }
    if (!window) {
        std::fprintf(stderr, "%s: no viewer window appeared\n", who);
        XCloseDisplay(display);
        return false;
    }
    XSelectInput(display, window, StructureNotifyMask);
    int originX = 0, originY = 0;
    windowOrigin(display, root, window, &originX, &originY);

    // Changes anywhere on the screen: a viewer may draw into a child window.
    Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    const int64_t end = nowNanoseconds() + (int64_t)(seconds * 1e9);
    pollfd connection = { ConnectionNumber(display), POLLIN, 0 };
    bool changed = true;  // the first picture may already be there
    while (nowNanoseconds() < end && !watchStopRequested()) {
        if (!changed && !XPending(display))
            poll(&connection, 1, 50);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify)
                changed = true;
            else if (event.type == ConfigureNotify)
                windowOrigin(display, root, window, &originX, &originY);
        }
        if (!changed)
            continue;
        changed = false;
        XDamageSubtract(display, damage, None, None);
        int errorsBefore = watchXErrors();
        XImage* image = XGetImage(display, root, originX + region.left, originY + region.top, region.width,
                                  region.height, AllPlanes, ZPixmap);
        int64_t seen = nowNanoseconds();
        if (image && watchXErrors() == errorsBefore)
            onRead(image, seen);
        if (image)
            XDestroyImage(image);
    }
    XCloseDisplay(display);
    return true;
}

// A pixel's brightness, 0 to 255 (the mean of red, green and blue).
inline unsigned pixelBrightness(XImage* image, int x, int y)
{
    unsigned long pixel = XGetPixel(image, x, y);
    unsigned long r = (pixel & image->red_mask) * 255 / image->red_mask;
    unsigned long g = (pixel & image->green_mask) * 255 / image->green_mask;
    unsigned long b = (pixel & image->blue_mask) * 255 / image->blue_mask;
    return (unsigned)((r + g + b) / 3);
}

}  // namespace peers
