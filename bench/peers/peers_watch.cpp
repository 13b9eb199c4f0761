// Watches a viewer's window on the display in $DISPLAY and logs when each
// frame number first appears in it.
//
//   peers_watch WIDTH HEIGHT SECONDS LOG
//
// Waits for the largest mapped top-level window (the viewer's, of the frame's
// size; the display runs nothing else), then, for SECONDS, re-reads the
// stamp row (PeersCommon.h) after every change the X server reports
// (XDamage): only the row, so the watcher itself costs next to nothing.
// LOG gets "seen N T_NS" for each new number, T_NS being the moment the
// server's answer with the new picture was back (so a frame is never dated
// before it was on the screen), and a last line "reads R invalid I" (reads
// whose stamp was not a number: a picture between two frames, or none yet),
// also when SIGTERM ends it early.
#include "PeersCommon.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

using namespace peers;

static Window largestTopLevel(Display* display, Window root, int minimumWidth)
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

static void windowOrigin(Display* display, Window root, Window window, int* x, int* y)
{
    Window child;
    XTranslateCoordinates(display, window, root, 0, 0, x, y, &child);
}

static volatile sig_atomic_t stopRequested = 0;
static void requestStop(int)
{
    stopRequested = 1;
}

static int xErrors = 0;
static int countXError(Display*, XErrorEvent*)
{
    ++xErrors;  // a read outside the screen while the window moves; the next read counts
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS LOG\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    FILE* log = std::fopen(argv[4], "w");
    Display* display = XOpenDisplay(nullptr);
    if (!log || !display) {
        std::fprintf(stderr, "peers_watch: cannot open %s\n", log ? "the display" : argv[4]);
        return 1;
    }
    XSetErrorHandler(countXError);
    std::signal(SIGTERM, requestStop);  // the log is written whole either way
    int damageEvent, damageError, fixesEvent, fixesError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
        std::fprintf(stderr, "peers_watch: the display has no DAMAGE or XFIXES extension\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);

    // The viewer may take a while to start (a player probes its input first).
    Window window = 0;
    for (int tries = 0; tries < 3000 && !window && !stopRequested; tries++) {
        window = largestTopLevel(display, root, width / 2);
        if (!window)
            usleep(10000);
    }
    if (!window) {
        std::fprintf(stderr, "peers_watch: no viewer window appeared\n");
        return 1;
    }
    XSelectInput(display, window, StructureNotifyMask);
    int originX = 0, originY = 0;
    windowOrigin(display, root, window, &originX, &originY);

    // Changes anywhere on the screen: a viewer may draw into a child window.
    Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    const int stripWidth = STAMP_BITS * STAMP_BLOCK_WIDTH;
    const int stripRow = stampTop(height) + STAMP_BLOCK_HEIGHT / 2;

    const int64_t end = nowNanoseconds() + (int64_t)(seconds * 1e9);
    int64_t lastNumber = -1;
    long reads = 0, invalid = 0;
    pollfd connection = { ConnectionNumber(display), POLLIN, 0 };
    bool changed = true;  // the first picture may already be there
    while (nowNanoseconds() < end && !stopRequested) {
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
        int errorsBefore = xErrors;
        XImage* strip = XGetImage(display, root, originX + STAMP_LEFT, originY + stripRow, stripWidth, 1,
                                  AllPlanes, ZPixmap);
        int64_t seen = nowNanoseconds();
        if (!strip || xErrors != errorsBefore) {
            if (strip)
                XDestroyImage(strip);
            continue;
        }
        ++reads;
        bool bits[STAMP_BITS];
        for (int i = 0; i < STAMP_BITS; i++) {
            unsigned long pixel = XGetPixel(strip, i * STAMP_BLOCK_WIDTH + STAMP_BLOCK_WIDTH / 2, 0);
            unsigned long r = (pixel & strip->red_mask) * 255 / strip->red_mask;
            unsigned long g = (pixel & strip->green_mask) * 255 / strip->green_mask;
            unsigned long b = (pixel & strip->blue_mask) * 255 / strip->blue_mask;
            bits[i] = r + g + b > 3 * 128;
        }
        XDestroyImage(strip);
        int64_t number = stampNumber(bits);
        if (number < 0) {
            ++invalid;
            continue;
        }
        if (number != lastNumber) {
            std::fprintf(log, "seen %lld %lld\n", (long long)number, (long long)seen);
            lastNumber = number;
        }
    }
    std::fprintf(log, "reads %ld invalid %ld\n", reads, invalid);
    std::fclose(log);
    XCloseDisplay(display);
    return 0;
}
